// Palettes and timed fades. One picture of every colour of the default palette, and
// the palette changed under it: faded in from black, faded to its grey and its red
// versions, to a palette whose colours are turned round, back, and out to black.
// Each fade takes a set time, measured by the library's microsecond clock, however
// fast the PC is. When a fade is over, its marker in the row along the bottom
// lights up. A character key starts the next fade; Escape ends the program at any
// pause.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "zeq/zeq.h"

namespace {

constexpr uint32_t kFadeMicroseconds = 600000;
constexpr signed char kEscape = 27;
constexpr int kFades = 6;  // in, then five from one palette to the next

// Sixteen rows of sixteen colour squares, colour 16 x row + column, on black.
void draw_colours(buffer_rec* b) {
  buff_clear(b);
  for (int c = 0; c < 256; ++c) {
    const int x = 8 + (c % 16) * 19, y = 4 + (c / 16) * 12;
    buff_draw_rect(b, x, y, x + 16, y + 9, c);
  }
}

// The row of markers, one a fade, the first `done` of them lit, shown at once.
void show_markers(buffer_rec* b, int done) {
  for (int i = 0; i < kFades; ++i) {
    const int x = 100 + 20 * i;
    buff_draw_rect(b, x, 196, x + 14, 198, i < done ? 15 : 8);
  }
  screen_blit_fs_buffer(b);
}

// Every colour's red, green and blue turned round: red takes green's value, green
// blue's, blue red's.
uint8_t* turned_round(const uint8_t* pal) {
  uint8_t* out = pal_init();
  for (int i = 0; i < 256; ++i) {
    out[3 * i] = pal[3 * i + 1];
    out[3 * i + 1] = pal[3 * i + 2];
    out[3 * i + 2] = pal[3 * i];
  }
  return out;
}

}  // namespace

int main() {
  if (!screen_set_video_mode()) {
    std::puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  kb_init();

  uint8_t* colours = pal_get_default();
  uint8_t* grey = pal_get_default();
  pal_to_grey(grey);
  uint8_t* red = pal_get_default();
  pal_to_red(red);
  uint8_t* round = turned_round(colours);

  buffer_rec* picture = buff_init(320, 200);
  draw_colours(picture);
  screen_blank_pal();  // black first: the picture appears with the fade
  show_markers(picture, 0);

  // After the fade in, each key press starts one of these; none (the last) is black.
  struct Fade {
    const uint8_t *from, *to;
  };
  const Fade fades[] = {{colours, grey}, {grey, red}, {red, round}, {round, colours}, {colours, nullptr}};
  screen_fade_in_pal(colours, kFadeMicroseconds);
  int done = 1;
  show_markers(picture, done);
  bool escaped = false;
  for (const Fade& f : fades) {
    if ((escaped = kb_get_next_key() == kEscape)) break;
    if (f.to) screen_fade_to_pal(f.from, f.to, kFadeMicroseconds);
    else screen_fade_out_pal(f.from, kFadeMicroseconds);
    show_markers(picture, ++done);
  }
  if (!escaped) kb_get_next_key();  // the black screen waits for a last key

  kb_closedown();
  screen_restore_video_mode();
  buff_free(picture);
  for (uint8_t* p : {colours, grey, red, round}) std::free(p);
  return 0;
}
