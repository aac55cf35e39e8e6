// Filled rectangles, clipped and unclipped.
#include "zeq/brect.h"

#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <utility>

#include "zeq/bline_private.h"  // __zeq_fill_span
#include "zeq/jerror_private.h"

void buff_draw_rectNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c) {
  ZEQ_TRACE("buff_draw_rectNC");
  if (!__zeq_buffer_passes(buff)) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const uint8_t colour = static_cast<uint8_t>(c);
  const int32_t span = x2 - x1 + 1;
  // Full-width rows follow one another with no gap, so the rectangle is one span.
  if (span == buff->width) {
    __zeq_fill_span(buff->offset[y1], span * (y2 - y1 + 1), colour);
    return;
  }
#ifdef __SSE2__
  if (span >= 16) {
    // Each row as 16-byte stores from its start, and one more that ends where it ends:
    // the colour, the stores' places and their count are the same for every row.
    const __m128i fill = _mm_set1_epi8(static_cast<char>(colour));
    const int32_t last = span - 16;
    for (int y = y1; y <= y2; ++y) {
      uint8_t* const row = buff->offset[y] + x1;
      for (int32_t x = 0; x < last; x += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), fill);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + last), fill);
    }
    return;
  }
#endif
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
