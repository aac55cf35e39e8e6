// Filled rectangles. Placeholder until the drawing units land.
#include "zeq/brect.h"

#include <utility>

void buff_draw_rectNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) buff->offset[y][x] = static_cast<uint8_t>(c);
}
