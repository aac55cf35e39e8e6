// Painting with the mouse. A picture at the top left, a canvas, and sixteen colour
// swatches along the bottom: click a swatch to take its colour, hold the left button
// on the canvas to draw, the right button clears it, Escape ends the program.
//
// The same program runs in both of the library's modes. In the linear mode the
// library draws the pointer itself, from the driver's movement callback; in mode 13h
// (a PC without VBE 2.0) the mouse driver draws it. Either way the pointer is hidden
// while the program changes what is under it, and shown again after.
#include <algorithm>
#include <cstdio>

#include "zeq/zeq.h"

namespace {

constexpr int kEscape = 27;
constexpr int kLeftButton = 1, kRightButton = 2;
constexpr int kSwatchTop = 184, kSwatchWidth = 20;
constexpr int kCanvasColour = 19;  // a dark grey of the default palette
constexpr int kFrameColour = 7;
// The swatches' colours: the default palette's bright hues, then white, grey and black.
constexpr int kSwatches[16] = {40, 41, 42, 44, 46, 48, 50, 52, 54, 32, 34, 36, 38, 15, 7, 0};

// A picture for the pointer to pass over: nested frames in the default palette's
// colour ramps, with a diagonal cross.
void draw_picture(buffer_rec* b) {
  for (int i = 0; i < 8; ++i) buff_draw_rect(b, 10 + 5 * i, 10 + 4 * i, 109 - 5 * i, 79 - 4 * i, 32 + 9 * i);
  buff_draw_line(b, 10, 10, 109, 79, 15);
  buff_draw_line(b, 10, 79, 109, 10, 15);
}

void draw_swatches(buffer_rec* b, int chosen) {
  for (int i = 0; i < 16; ++i) {
    const int x = i * kSwatchWidth;
    buff_draw_rect(b, x, kSwatchTop, x + kSwatchWidth - 1, 199, i == chosen ? 15 : 0);
    buff_draw_rect(b, x + 2, kSwatchTop + 2, x + kSwatchWidth - 3, 197, kSwatches[i]);
  }
}

void clear_canvas(buffer_rec* b) {
  buff_draw_rect(b, 0, 0, 319, kSwatchTop - 1, kCanvasColour);
  buff_draw_rect(b, 4, 4, 115, 85, kFrameColour);
  draw_picture(b);
}

// Shows a rectangle of the composed picture on the screen, with the pointer out of
// the way while it is copied.
void show(buffer_rec* b, int x1, int y1, int x2, int y2) {
  mouse_hide_pointer();
  screen_blit_buff_to(x1, y1, b, x1, y1, x2, y2);
  mouse_show_pointer();
}

// Takes the codes waiting in the key queue, without waiting for one: true when
// Escape was among them.
bool escape_pressed() {
  bool escape = false;
  while (kb_ext_key_hit()) escape |= kb_get_next_code() == kEscape;
  return escape;
}

}  // namespace

int main() {
  if (!screen_set_video_mode()) {
    std::puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  kb_init();
  screen_block_set_pal(__zeq_pal);

  buffer_rec* picture = buff_init(320, 200);
  int colour = kSwatches[0];
  clear_canvas(picture);
  draw_swatches(picture, 0);
  screen_blit_fs_buffer(picture);
  const bool have_mouse = mouse_present();  // shows the pointer at the centre

  int last_x = 0, last_y = 0, last_buttons = 0;
  while (!escape_pressed()) {
    int x = 0, y = 0, buttons = 0;
    if (have_mouse) mouse_get_status(&x, &y, &buttons);
    const bool pressed = (buttons & kLeftButton) && !(last_buttons & kLeftButton);
    if ((buttons & kLeftButton) && y >= kSwatchTop) {
      if (pressed) {
        colour = kSwatches[x / kSwatchWidth];
        draw_swatches(picture, x / kSwatchWidth);
        show(picture, 0, kSwatchTop, 319, 199);
      }
    } else if ((buttons & kLeftButton) && !pressed && last_y < kSwatchTop) {
      // A stroke: the line from where the pointer was on the last pass, with a brush
      // of 2 x 2 pixels.
      buff_set_clip_region(picture, 0, 0, 319, kSwatchTop - 1);
      for (int d = 0; d < 4; ++d) buff_draw_line(picture, last_x + d % 2, last_y + d / 2, x + d % 2, y + d / 2, colour);
      buff_reset_clip_region(picture);
      show(picture, std::min(last_x, x), std::min(last_y, y), std::max(last_x, x) + 1,
           std::min(std::max(last_y, y) + 1, kSwatchTop - 1));
    } else if ((buttons & kRightButton) && !(last_buttons & kRightButton)) {
      clear_canvas(picture);
      show(picture, 0, 0, 319, kSwatchTop - 1);
    }
    last_x = x, last_y = y, last_buttons = buttons;
    screen_wait_vsync();  // a pass per picture the monitor shows
  }

  mouse_closedown();
  kb_closedown();
  screen_restore_video_mode();
  buff_free(picture);
  return 0;
}
