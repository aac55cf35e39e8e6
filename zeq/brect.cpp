// Filled rectangles, clipped and unclipped.
#include "zeq/brect.h"

#include <cstdint>
#include <utility>

#include "zeq/bline_private.h"  // __zeq_fill_span
#include "zeq/jerror_private.h"

void buff_draw_rectNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c) {
  ZEQ_TRACE("buff_draw_rectNC");
  if (!__zeq_buffer_passes(buff)) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const uint8_t colour = static_cast<uint8_t>(c);
  // Both corners are included: columns 2 to 5 give a span of 4.
  const int32_t span = x2 - x1 + 1;
  // Full-width rows follow one another with no gap, so the rectangle is one span.
  if (span == buff->width) {
    // With a width of 320, rows 10 to 12 become one span of 960 bytes from the start of row 10.
    __zeq_fill_span(buff->offset[y1], span * (y2 - y1 + 1), colour);
    return;
  }
  for (int y = y1; y <= y2; ++y) __zeq_fill_span(buff->offset[y] + x1, span, colour);
}

void buff_draw_rect(buffer_rec* buff, int x1, int y1, int x2, int y2, int c) {
  ZEQ_TRACE("buff_draw_rect");
  if (!__zeq_buffer_passes(buff)) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Relies on the sorted corners: each edge is either pulled in to the clip rectangle or shows
  // that the rectangle misses it. The early returns matter because buff_draw_rectNC() swaps
  // reversed corners: columns 330 to 400 cut at 319 would otherwise be filled as 319 to 330.
  if (x2 > buff->cx2) x2 = buff->cx2;
  else if (x2 < buff->cx1) return;
  if (y2 > buff->cy2) y2 = buff->cy2;
  else if (y2 < buff->cy1) return;
  if (x1 < buff->cx1) x1 = buff->cx1;
  else if (x1 > buff->cx2) return;
  if (y1 < buff->cy1) y1 = buff->cy1;
  else if (y1 > buff->cy2) return;
  buff_draw_rectNC(buff, x1, y1, x2, y2, c);
}
