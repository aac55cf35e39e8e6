// A palette file, faded in and out with a stated delay. pal.qlx (768 bytes: red, green,
// blue of each colour, made by qlxpic from the character's frames at the build) is loaded
// with pal_load and its 256 colours are shown as squares. The delay of a fade is in
// microseconds and is the whole fade's length: each of its 63 steps (64 out) writes the
// DAC and then waits delay / 64 microseconds. The program fades in with 1000000 (a
// second), then at each character key out with 500000 and in again with 250000, and
// prints for each fade the delay it asked for and the time the clock measured. Escape ends
// it at any pause.
//
// It reads pal.qlx from its own folder (zeq_program_folder(): build/examples, where the
// build makes it), whatever the working directory; its text is in the built-in font.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zeq/zeq.h"

namespace {

constexpr int kBlack = 0, kWhite = 10, kGrey = 244;  // in pal.qlx

void draw_colours(buffer_rec* b) {
  buff_clear(b);
  text_draw(b, 100, 2, "PAL.QLX, FADED", kWhite, kBlack, 0);
  for (int c = 0; c < 256; ++c) {
    const int x = 8 + (c % 32) * 9, y = 14 + (c / 32) * 13;
    buff_draw_rect(b, x, y, x + 7, y + 11, c);
  }
}

// One line under the colours: what a fade asked for and took.
void show_fade(buffer_rec* b, int line, const char* what, uint32_t asked, uint32_t took) {
  char text[41];
  std::snprintf(text, sizeof text, "%-4s ASKED %7u US, TOOK %7u", what, static_cast<unsigned>(asked),
                static_cast<unsigned>(took));
  text_draw(b, 8, 128 + 12 * line, text, kWhite, kBlack, 1);
}

// A fade, timed by the library's clock.
uint32_t timed(void (*fade)(const uint8_t*, uint32_t), const uint8_t* pal, uint32_t delay) {
  const uint32_t start = uclock_read();
  fade(pal, delay);
  return uclock_read() - start;
}

}  // namespace

int main() {
  if (!screen_set_video_mode()) {
    std::puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  const std::string pal_file = std::string(zeq_program_folder()) + "pal.qlx";
  uint8_t* pal = pal_load(pal_file.c_str());  // null when missing or shorter than 768 bytes
  if (!pal) {
    screen_restore_video_mode();
    std::printf("%s is missing: the build makes it beside the program.\n", pal_file.c_str());
    return 1;
  }
  kb_init();
  uclock_init();
  buffer_rec* picture = buff_init(320, 200);
  draw_colours(picture);

  screen_blank_pal();  // black first: the picture appears with the fade
  screen_blit_fs_buffer(picture);
  show_fade(picture, 0, "IN", 1000000, timed(screen_fade_in_pal, pal, 1000000));
  text_draw(picture, 8, 176, "A KEY: OUT AND IN AGAIN", kGrey, kBlack, 0);
  screen_blit_fs_buffer(picture);

  if (kb_get_next_key() != KEY_ESC) {
    const uint32_t out = timed(screen_fade_out_pal, pal, 500000);
    show_fade(picture, 1, "OUT", 500000, out);
    screen_blit_fs_buffer(picture);  // shown black: the DAC is black after a fade out
    show_fade(picture, 2, "IN", 250000, timed(screen_fade_in_pal, pal, 250000));
    buff_draw_rect(picture, 8, 176, 311, 183, kBlack);
    text_draw(picture, 8, 176, "A KEY ENDS IT", kGrey, kBlack, 0);
    screen_blit_fs_buffer(picture);
    kb_get_next_key();
  }

  kb_closedown();
  screen_restore_video_mode();
  buff_free(picture);
  std::free(pal);
  return 0;
}
