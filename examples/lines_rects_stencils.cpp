// Lines, rectangles and stencils, all drawn into an off-screen buffer and shown with
// one copy to the screen. Top left: a fan of lines cut at a clip rectangle (outlined).
// Top right: filled rectangles given by their corners in any order, the last one
// running off the buffer's edge. Below, on stripes: a shape whose colour-0 pixels are
// holes, copied as a stencil (the stripes show through) and as a plain copy (the
// holes come out black), and once more as a stencil half off the bottom edge.
// A character key ends the program.
#include <cstdio>

#include "zeq/zeq.h"

namespace {

constexpr int kOutline = 7, kBlack = 0, kWhite = 15;

void draw_fan(buffer_rec* b) {
  const int cx1 = 20, cy1 = 12, cx2 = 139, cy2 = 87;
  buff_set_clip_region(b, cx1, cy1, cx2, cy2);
  int colour = 32;
  auto ray = [&](int x, int y) {
    buff_draw_line(b, 80, 50, x, y, colour);
    colour = colour == 55 ? 32 : colour + 1;
  };
  for (int x = 0; x < 160; x += 8) ray(x, 0);
  for (int y = 0; y < 100; y += 8) ray(159, y);
  for (int x = 159; x > 0; x -= 8) ray(x, 99);
  for (int y = 99; y > 0; y -= 8) ray(0, y);
  buff_reset_clip_region(b);
  // The clip rectangle, just outside it.
  buff_draw_h_line(b, cx1 - 1, cy1 - 1, cx2 + 1, kOutline);
  buff_draw_h_line(b, cx1 - 1, cy2 + 1, cx2 + 1, kOutline);
  buff_draw_v_line(b, cx1 - 1, cy1 - 1, cy2 + 1, kOutline);
  buff_draw_v_line(b, cx2 + 1, cy1 - 1, cy2 + 1, kOutline);
}

void draw_rectangles(buffer_rec* b) {
  buff_draw_rect(b, 172, 10, 231, 59, 40);
  buff_draw_rect(b, 260, 30, 200, 80, 112);  // corners in the other order
  buff_draw_rect(b, 215, 45, 190, 20, 184);
  buff_draw_rect(b, 286, 8, 340, 52, 64);     // past the right edge: cut there
  buff_draw_rectNC(b, 250, 70, 300, 92, 14);  // trusted to lie inside
}

// A 64 x 48 shape: a red block with a frame-shaped hole and diagonal slits, which
// are colour 0.
buffer_rec* make_shape() {
  buffer_rec* shape = buff_init(64, 48);
  buff_fillNC(shape, 40);
  buff_draw_rect(shape, 12, 10, 51, 37, kBlack);
  buff_draw_rect(shape, 20, 17, 43, 30, 44);
  for (int k = 0; k < 64; k += 12)
    for (int w = 0; w < 3; ++w) buff_draw_line(shape, k + w, 0, k + w + 16, 47, kBlack);
  buff_draw_rect(shape, 28, 21, 35, 26, kWhite);
  return shape;
}

void draw_stencils(buffer_rec* b) {
  for (int y = 100; y < 200; ++y) buff_draw_h_line(b, 0, y, 319, (y / 4) % 2 ? 78 : 150);
  buffer_rec* shape = make_shape();
  buff_stencil_buff_to(b, 24, 112, shape, 0, 0, 63, 47);
  buff_blit_buff_to(b, 128, 112, shape, 0, 0, 63, 47);
  buff_stencil_buff_to(b, 232, 176, shape, 63, 47, 0, 0);  // half below the buffer
  buff_free(shape);
}

}  // namespace

int main() {
  if (!screen_set_video_mode()) {
    std::puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  kb_init();
  buffer_rec* picture = buff_init(320, 200);
  buff_clear(picture);
  draw_fan(picture);
  draw_rectangles(picture);
  draw_stencils(picture);
  screen_blit_fs_buffer(picture);
  kb_get_next_key();
  kb_closedown();
  screen_restore_video_mode();
  buff_free(picture);
  return 0;
}
