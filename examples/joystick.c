/* The joystick on the game port, in C, read as a DOS game read it. Until a joystick is
 * found the program looks for one on every picture (joy_detect(): the game port's
 * one-shots, and whether they end); the reading at that moment is the sticks' centre.
 * Then each picture reads it once (joy_get_status()): the two fields show where the first
 * stick (X1, Y1) and the second (X2, Y2) point, -128 to 127 each way, the squares which of
 * the four buttons are pressed, and the lines below each axis's position and its count,
 * the reads of port 201h its one-shot took (574 at the centre of a 100 kOhm stick).
 *
 * C records the centre anew (joy_calibrate_centre(), the sticks let go); E records an end
 * of the travel (joy_calibrate_extreme(), the sticks held in a corner: press it in one
 * corner, then in the opposite one). Escape ends the program.
 *
 * In a window or on a page the gamepad is the joystick: its left stick X1 and Y1, its right
 * stick X2 and Y2, A, B, X and Y the buttons 1 to 4 (a page sees a gamepad once the player
 * has pressed a key or clicked on it). Headless, the script's `joystick` lines set it.
 *
 * Its text is in the library's built-in 8 x 8 font: it reads no file. */
#include <stdio.h>

#include "zeq/zeq.h"

enum { BLACK = 0, GREEN = 2, LIGHT_GREY = 7, DARK_GREY = 8, YELLOW = 14, WHITE = 15, FIELD = 17 };
enum { FIELD_SIZE = 97, FIELD_TOP = 16, HALF = FIELD_SIZE / 2, REACH = 44 };

/* A stick's field at (left, FIELD_TOP) with a cross where its two axes point. */
static void draw_stick(buffer_rec* b, int left, const char* name, int x_axis, int y_axis) {
  const int x = left + HALF + x_axis * REACH / 128;
  const int y = FIELD_TOP + HALF + y_axis * REACH / 128;
  box_draw(b, left - 1, FIELD_TOP - 1, left + FIELD_SIZE, FIELD_TOP + FIELD_SIZE, LIGHT_GREY);
  buff_draw_rect(b, left, FIELD_TOP, left + FIELD_SIZE - 1, FIELD_TOP + FIELD_SIZE - 1, FIELD);
  buff_draw_h_line(b, left, FIELD_TOP + HALF, left + FIELD_SIZE - 1, DARK_GREY);
  buff_draw_v_line(b, left + HALF, FIELD_TOP, FIELD_TOP + FIELD_SIZE - 1, DARK_GREY);
  buff_draw_rect(b, x - 2, y - 2, x + 2, y + 2, YELLOW);
  text_draw(b, left + HALF - text_width(name) / 2, FIELD_TOP + FIELD_SIZE + 4, name, WHITE, BLACK, 0);
}

static void draw(buffer_rec* b, int found, const joy_status* joy) {
  static const char* const axis_names[4] = {"X1", "Y1", "X2", "Y2"};
  char line[40];
  int i;
  buff_clear(b);
  text_draw(b, 44, 2, "THE JOYSTICK ON THE GAME PORT", YELLOW, BLACK, 0);
  if (!found) {
    text_draw(b, 160 - text_width("NO JOYSTICK YET: PLUG ONE IN") / 2, 80, "NO JOYSTICK YET: PLUG ONE IN", WHITE, BLACK, 0);
    text_draw(b, 160 - text_width("ON A PAGE, PRESS A KEY FIRST") / 2, 92, "ON A PAGE, PRESS A KEY FIRST", LIGHT_GREY,
              BLACK, 0);
  } else {
    draw_stick(b, 8, "STICK 1", joy->axis[JOY_X1], joy->axis[JOY_Y1]);
    draw_stick(b, 120, "STICK 2", joy->axis[JOY_X2], joy->axis[JOY_Y2]);
    for (i = 0; i < 4; ++i) {
      const int top = 16 + 24 * i;
      const int pressed = (joy->buttons & (1 << i)) != 0;
      snprintf(line, sizeof line, "%d", i + 1);
      buff_draw_rect(b, 236, top, 255, top + 17, pressed ? GREEN : DARK_GREY);
      text_draw(b, 242, top + 5, line, WHITE, BLACK, 0);
      text_draw(b, 262, top + 5, pressed ? "DOWN" : "UP", pressed ? WHITE : LIGHT_GREY, BLACK, 0);
    }
    for (i = 0; i < 4; ++i) {
      snprintf(line, sizeof line, "%s %4d  COUNT %4d", axis_names[i], joy->axis[i], joy->raw[i]);
      text_draw(b, 8, 134 + 10 * i, line, WHITE, BLACK, 0);
    }
  }
  text_draw(b, 8, 188, "C: CENTRE  E: END  ESC: QUIT", LIGHT_GREY, BLACK, 0);
}

int main(void) {
  buffer_rec* picture;
  joy_status joy = {{0}, {0}, 0};
  int found = 0;
  int escape = 0;
  if (!screen_set_video_mode()) {
    puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  kb_init();
  picture = buff_init(320, 200);

  while (!escape) {
    uint16_t code;
    if (!found) found = joy_detect();  /* 4 ms of waiting for one-shots that never end */
    else joy_get_status(&joy);
    while ((code = kb_get_next_code()) != KEY_QUEUE_EMPTY) {
      if (code == KEY_ESC) escape = 1;
      if (code == 'c' || code == 'C') joy_calibrate_centre();
      if (code == 'e' || code == 'E') joy_calibrate_extreme();
    }
    draw(picture, found, &joy);
    screen_blit_fs_buffer(picture);
  }

  kb_closedown();
  screen_restore_video_mode();
  buff_free(picture);
  return 0;
}
