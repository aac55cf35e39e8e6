// Points: set and read single pixels, clipped and unclipped.
#include "zeq/bpoint.h"

#include "zeq/jerror_private.h"

namespace {

// The clip rectangle lies within the buffer, so a point that passes is also a valid index into the
// row table and its row.
bool inside_clip(const buffer_rec* buff, int x, int y) {
  return x >= buff->cx1 && x <= buff->cx2 && y >= buff->cy1 && y <= buff->cy2;
}

}  // namespace

void buff_draw_point(buffer_rec* buff, int x, int y, int c) {
  ZEQ_TRACE("buff_draw_point");
  if (!__zeq_buffer_passes(buff)) return;
  if (inside_clip(buff, x, y)) buff->offset[y][x] = static_cast<uint8_t>(c);
}

void buff_draw_pointNC(buffer_rec* buff, int x, int y, int c) {
  ZEQ_TRACE("buff_draw_pointNC");
  buff->offset[y][x] = static_cast<uint8_t>(c);
}

uint8_t buff_get_point(const buffer_rec* buff, int x, int y) {
  ZEQ_TRACE("buff_get_point");
  // An outside point never reaches the row table; its 0 looks the same as a pixel of colour 0.
  return inside_clip(buff, x, y) ? buff->offset[y][x] : 0;
}
