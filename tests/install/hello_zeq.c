/* A program outside the project's tree, in C99, built against the installed package alone:
 * a ball that the arrow keys move (held keys, by scan code), over a sky and a field;
 * Escape ends it (the key queue). A fatal error ends it with status 1. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "zeq/zeq.h"

/* The library's own end after a fatal error gives status 0: this one gives 1. */
static void fail(const char* message) {
  zeq_exit_details(message);
  exit(1);
}

int main(void) {
  buffer_rec *painting, *frame;
  sprite_system* sprites;
  int x = 152, y = 92, running = 1;

  zeq_set_exit_function(fail);
  if (screen_set_video_mode() != 1) return 1;
  kb_init();

  /* The sprite: a ball painted into a 16 x 16 buffer (colour 0 is transparent) and cut
   * into frame 0 of a system of one sprite. */
  painting = buff_init(16, 16);
  buff_draw_rect(painting, 4, 0, 11, 15, 44);  /* yellow in the default palette */
  buff_draw_rect(painting, 0, 4, 15, 11, 44);
  buff_draw_rect(painting, 2, 2, 13, 13, 44);
  buff_draw_rect(painting, 4, 4, 6, 6, 15);    /* a white shine */
  sprites = sprite_init(1, 1);
  sprite_build_from_buff(sprites, 0, painting, 0, 0, 15, 15);
  sprite_turn_on(sprites, 0);

  frame = buff_init(320, 200);
  while (running) {
    uint16_t code;
    if (kb_keydown(SCAN_LEFT) && x > 0) x -= 2;
    if (kb_keydown(SCAN_RIGHT) && x < 304) x += 2;
    if (kb_keydown(SCAN_UP) && y > 0) y -= 2;
    if (kb_keydown(SCAN_DOWN) && y < 184) y += 2;
    while ((code = kb_get_next_code()) != KEY_QUEUE_EMPTY)
      if (code == KEY_ESC) running = 0;

    buff_fill(frame, 1);                           /* the sky, blue */
    buff_draw_rect(frame, 0, 150, 319, 199, 2);    /* the field, green */
    sprite_set_xy(sprites, 0, x, y);
    buff_draw_all_sprites(sprites, frame);
    screen_blit_fs_buffer(frame);
  }

  kb_closedown();
  screen_restore_video_mode();
  printf("zeq %.1f: the ball ended at (%d, %d)\n", zeq_return_version_number(), x, y);
  buff_free(frame);
  buff_free(painting);
  sprite_free(sprites);
  return 0;
}
