// A program outside the project's tree, in C++, built against the installed package alone:
// the C program hello_zeq.c as a C++ program writes it, with the same pictures.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zeq/zeq.h"

namespace {

constexpr int kYellow = 44, kWhite = 15, kSky = 1, kField = 2;

// The library's own end after a fatal error gives status 0: this one gives 1.
void fail(const char* message) {
  zeq_exit_details(message);
  std::exit(1);
}

// The ball painted into a 16 x 16 buffer and cut into frame 0 of a system of one sprite.
sprite_system* make_ball() {
  buffer_rec* painting = buff_init(16, 16);
  buff_draw_rect(painting, 4, 0, 11, 15, kYellow);
  buff_draw_rect(painting, 0, 4, 15, 11, kYellow);
  buff_draw_rect(painting, 2, 2, 13, 13, kYellow);
  buff_draw_rect(painting, 4, 4, 6, 6, kWhite);
  sprite_system* sprites = sprite_init(1, 1);
  sprite_build_from_buff(sprites, 0, painting, 0, 0, 15, 15);
  sprite_turn_on(sprites, 0);
  buff_free(painting);
  return sprites;
}

}  // namespace

int main() {
  zeq_set_exit_function(fail);
  if (screen_set_video_mode() != 1) return 1;
  kb_init();
  sprite_system* sprites = make_ball();
  buffer_rec* frame = buff_init(320, 200);

  int x = 152, y = 92;
  for (bool running = true; running;) {
    if (kb_keydown(SCAN_LEFT) && x > 0) x -= 2;
    if (kb_keydown(SCAN_RIGHT) && x < 304) x += 2;
    if (kb_keydown(SCAN_UP) && y > 0) y -= 2;
    if (kb_keydown(SCAN_DOWN) && y < 184) y += 2;
    for (uint16_t code = kb_get_next_code(); code != KEY_QUEUE_EMPTY; code = kb_get_next_code())
      if (code == KEY_ESC) running = false;

    buff_fill(frame, kSky);
    buff_draw_rect(frame, 0, 150, 319, 199, kField);
    sprite_set_xy(sprites, 0, x, y);
    buff_draw_all_sprites(sprites, frame);
    screen_blit_fs_buffer(frame);
  }

  kb_closedown();
  screen_restore_video_mode();
  std::printf("zeq %.1f: the ball ended at (%d, %d)\n", zeq_return_version_number(), x, y);
  buff_free(frame);
  sprite_free(sprites);
  return 0;
}
