/* Held keys and the key queue, in C. The two ways a program reads the keyboard, side by
 * side: the held-key table, polled by scan code once a picture (kb_keydown(SCAN_LEFT)),
 * which moves the square in the field and lights the keys drawn at the top; and the key
 * queue, read by key code until it is empty (kb_get_next_code() == KEY_LEFT), whose last
 * codes are listed on the right. A key held down repeats (typematic repeat): each repeat
 * is queued as a new press, counted at the bottom, while the held-key table just stays at
 * 1. Escape ends the program; it is looked for in the queue, where a short press is never
 * missed. The line under the keys shows the trap of mixing the two: KEY_LEFT is a key
 * code, no scan code, so kb_keydown(KEY_LEFT) is 0 while Left is held.
 *
 * Its text is in the library's built-in 8 x 8 font: it reads no file. */
#include <stdio.h>
#include <string.h>

#include "zeq/zeq.h"

enum { BLACK = 0, DARK_GREY = 8, LIGHT_GREY = 7, GREEN = 2, WHITE = 15, YELLOW = 14, FIELD = 17 };
enum { QUEUE_LINES = 10 };

/* The keys drawn at the top, by scan code. */
static const struct {
  int scan;
  const char* label;
  int x, y, width;
} keys[] = {
    {SCAN_ESC, "ESC", 4, 16, 32},        {SCAN_LEFT_SHIFT, "SHIFT", 40, 16, 48},
    {SCAN_CTRL, "CTRL", 92, 16, 40},     {SCAN_ALT, "ALT", 136, 16, 32},
    {SCAN_SPACE, "SPACE", 172, 16, 48},  {SCAN_A, "A", 224, 16, 16},
    {SCAN_UP, "^", 272, 16, 16},         {SCAN_LEFT, "<", 252, 32, 16},
    {SCAN_DOWN, "v", 272, 32, 16},       {SCAN_RIGHT, ">", 292, 32, 16},
};

/* The last codes taken from the queue, oldest first, and the Right arrow's presses. */
static uint16_t recent[QUEUE_LINES];
static int recent_count = 0;
static int right_presses = 0;

static void remember(uint16_t code) {
  if (recent_count == QUEUE_LINES) {
    memmove(recent, recent + 1, sizeof recent - sizeof recent[0]);
    --recent_count;
  }
  recent[recent_count++] = code;
  if (code == KEY_RIGHT) ++right_presses;
}

/* A key code as its number and name: "216 KEY_RIGHT", "32865 'a'+REL". */
static void code_text(uint16_t code, char* out, size_t size) {
  static const char* const specials[] = {"KEY_LEFT_SHIFT", "KEY_RIGHT_SHIFT", "KEY_CTRL", "KEY_ALT",
                                         "KEY_LEFT",       "KEY_RIGHT",       "KEY_DOWN", "KEY_UP"};
  const unsigned press = code & ~(unsigned)KEY_RELEASED;
  const char* released = (code & KEY_RELEASED) ? "+REL" : "";
  if (press >= KEY_LEFT_SHIFT && press <= KEY_UP)
    snprintf(out, size, "%u %s%s", (unsigned)code, specials[press - KEY_LEFT_SHIFT], released);
  else if (press >= KEY_F1 && press <= KEY_F10)
    snprintf(out, size, "%u KEY_F%u%s", (unsigned)code, press - KEY_F1 + 1, released);
  else if (press == KEY_ESC)
    snprintf(out, size, "%u KEY_ESC%s", (unsigned)code, released);
  else if (press == KEY_ENTER)
    snprintf(out, size, "%u KEY_ENTER%s", (unsigned)code, released);
  else if (press > 32 && press < 127)
    snprintf(out, size, "%u '%c'%s", (unsigned)code, (char)press, released);
  else
    snprintf(out, size, "%u%s", (unsigned)code, released);
}

static void draw(buffer_rec* b, int x, int y) {
  char line[40];
  int i;
  buff_clear(b);
  text_draw(b, 52, 2, "HELD KEYS AND THE KEY QUEUE", YELLOW, BLACK, 0);
  for (i = 0; i < (int)(sizeof keys / sizeof keys[0]); ++i) {
    const int held = kb_keydown(keys[i].scan);
    const int text_x = keys[i].x + (keys[i].width - 8 * (int)strlen(keys[i].label)) / 2;
    buff_draw_rect(b, keys[i].x, keys[i].y, keys[i].x + keys[i].width - 1, keys[i].y + 13, held ? GREEN : DARK_GREY);
    text_draw(b, text_x, keys[i].y + 3, keys[i].label, WHITE, BLACK, 0);
  }
  snprintf(line, sizeof line, "kb_keydown(SCAN_LEFT) = %d", kb_keydown(SCAN_LEFT));
  text_draw(b, 4, 52, line, WHITE, BLACK, 0);
  snprintf(line, sizeof line, "kb_keydown(KEY_LEFT)  = %d", kb_keydown(KEY_LEFT));
  text_draw(b, 4, 62, line, LIGHT_GREY, BLACK, 0);

  box_draw(b, 4, 76, 116, 195, LIGHT_GREY);
  buff_draw_rect(b, 5, 77, 115, 194, FIELD);
  buff_draw_rect(b, x, y, x + 7, y + 7, YELLOW);

  text_draw(b, 124, 76, "QUEUE, NEWEST LAST", YELLOW, BLACK, 0);
  for (i = 0; i < recent_count; ++i) {
    code_text(recent[i], line, sizeof line);
    text_draw(b, 124, 88 + 9 * i, line, WHITE, BLACK, 0);
  }
  snprintf(line, sizeof line, "KEY_RIGHT PRESSES: %d", right_presses);
  text_draw(b, 124, 187, line, LIGHT_GREY, BLACK, 0);
}

int main(void) {
  buffer_rec* picture;
  int x = 56, y = 132;
  int escape = 0;
  if (!screen_set_video_mode()) {
    puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  kb_init();
  picture = buff_init(320, 200);

  while (!escape) {
    uint16_t code;
    /* The held-key table: a pixel a picture along each arrow held. */
    if (kb_keydown(SCAN_LEFT) && x > 6) --x;
    if (kb_keydown(SCAN_RIGHT) && x < 106) ++x;
    if (kb_keydown(SCAN_UP) && y > 78) --y;
    if (kb_keydown(SCAN_DOWN) && y < 186) ++y;
    /* The key queue: every code since the last picture, presses and releases. */
    while ((code = kb_get_next_code()) != KEY_QUEUE_EMPTY) {
      remember(code);
      if (code == KEY_ESC) escape = 1;
    }
    draw(picture, x, y);
    screen_blit_fs_buffer(picture);
  }

  kb_closedown();
  screen_restore_video_mode();
  buff_free(picture);
  return 0;
}
