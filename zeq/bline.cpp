// Lines: the midpoint line, the clipped line, horizontal and vertical lines, and the
// horizontal span that the rectangle fill shares.
#include "zeq/bline.h"

#include <cstring>  // memcpy: the UB-free way to store a 32-bit word into byte memory
#include <utility>

#include "zeq/jerror.h"

namespace {

// The validator ends the program on a bad record; should a custom exit function
// return instead, the operation stops rather than read the missing fields.
bool checked(const buffer_rec* b) {
  zeq_check_buffer(b);
  return b && b->buffer && b->offset;
}

// a x b / c rounded down, for 0 <= a, 0 <= b <= c, 0 < c. The product of two
// differences of 32-bit values can need 64 bits, so it is formed unsigned; the
// quotient is at most a.
int64_t scale_down(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b) /
                              static_cast<uint64_t>(c));
}

}  // namespace

// Spans of more than 16 pixels are written as aligned 32-bit words holding the colour
// four times; a short span, an unaligned start and the last one to three bytes go
// byte by byte.
void __zeq_fill_span(uint8_t* start, int32_t length, uint8_t c) {
  uint8_t* p = start;
  if (length <= 16) {
    for (int32_t i = 0; i < length; ++i) p[i] = c;
    return;
  }
  while (reinterpret_cast<uintptr_t>(p) & 3u) {
    *p++ = c;
    --length;
  }
  const uint32_t word = 0x01010101u * c;
  uint8_t* const words_end = p + (length & ~int32_t{3});
  for (; p != words_end; p += 4) std::memcpy(p, &word, 4);
  for (int32_t i = 0; i < (length & 3); ++i) p[i] = c;
}

void buff_draw_lineNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c) {
  ZEQ_TRACE("buff_draw_lineNC");
  if (!checked(buff)) return;
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const uint8_t colour = static_cast<uint8_t>(c);
  const int32_t dx = x2 - x1;  // never negative after the exchange
  const int32_t dy = y2 - y1;
  const int32_t ax = 2 * dx;
  const int32_t ay = 2 * (dy < 0 ? -dy : dy);
  const intptr_t row_step = dy < 0 ? -intptr_t{buff->width} : intptr_t{buff->width};
  uint8_t* p = buff->offset[y1] + x1;

  // The decision value steps the minor axis when it is 0 or more (d = 0 steps too).
  // The minor step is made branch-free: the sign of d selects a step of 0 or 1.
  if (ay < ax) {
    int32_t d = ay - ax / 2;
    for (int32_t n = dx; n > 0; --n) {
      *p = colour;
      const int32_t step = d >= 0;
      p += row_step * step;
      d -= ax * step;
      p += 1;
      d += ay;
    }
  } else {
    int32_t d = ax - ay / 2;
    for (int32_t n = ay / 2; n > 0; --n) {
      *p = colour;
      const int32_t step = d >= 0;
      p += step;
      d -= ay * step;
      p += row_step;
      d += ax;
    }
  }
  *p = colour;
}

// The ends are moved onto the clip rectangle by integer interpolation, then the
// unclipped line is drawn between the moved ends, so inside the clip rectangle the
// pixels may differ from the unclipped line's. Differences are taken in 64 bits:
// ends far outside the buffer would overflow 32.
void buff_draw_line(buffer_rec* buff, int x1_in, int y1_in, int x2_in, int y2_in, int c) {
  ZEQ_TRACE("buff_draw_line");
  if (!checked(buff)) return;
  int64_t x1 = x1_in, y1 = y1_in, x2 = x2_in, y2 = y2_in;
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int64_t cx1 = buff->cx1, cy1 = buff->cy1, cx2 = buff->cx2, cy2 = buff->cy2;
  if (x2 < cx1 || x1 > cx2) return;
  if (y2 > y1) {  // downwards
    if (y2 < cy1 || y1 > cy2) return;
    if (y1 < cy1) {
      x1 += scale_down(x2 - x1, cy1 - y1, y2 - y1);
      if (x1 > cx2) return;
      y1 = cy1;
    }
    if (y2 > cy2) {
      x2 -= scale_down(x2 - x1, y2 - cy2, y2 - y1);
      if (x2 < cx1) return;
      y2 = cy2;
    }
    if (x1 < cx1) {
      y1 += scale_down(y2 - y1, cx1 - x1, x2 - x1);
      x1 = cx1;
    }
    if (x2 > cx2) {
      y2 -= scale_down(y2 - y1, x2 - cx2, x2 - x1);
      x2 = cx2;
    }
  } else {  // upwards or level
    if (y1 < cy1 || y2 > cy2) return;
    if (y1 > cy2) {
      x1 += scale_down(x2 - x1, y1 - cy2, y1 - y2);
      if (x1 > cx2) return;
      y1 = cy2;
    }
    if (y2 < cy1) {
      x2 -= scale_down(x2 - x1, cy1 - y2, y1 - y2);
      if (x2 < cx1) return;
      y2 = cy1;
    }
    if (x1 < cx1) {
      y1 -= scale_down(y1 - y2, cx1 - x1, x2 - x1);
      x1 = cx1;
    }
    if (x2 > cx2) {
      y2 += scale_down(y1 - y2, x2 - cx2, x2 - x1);
      x2 = cx2;
    }
  }
  buff_draw_lineNC(buff, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                   static_cast<int>(y2), c);
}

void buff_draw_h_lineNC(buffer_rec* buff, int x1, int y1, int x2, int c) {
  ZEQ_TRACE("buff_draw_h_lineNC");
  if (!checked(buff)) return;
  if (x2 < x1) std::swap(x1, x2);
  __zeq_fill_span(buff->offset[y1] + x1, x2 - x1 + 1, static_cast<uint8_t>(c));
}

void buff_draw_h_line(buffer_rec* buff, int x1, int y1, int x2, int c) {
  ZEQ_TRACE("buff_draw_h_line");
  if (!checked(buff)) return;
  if (y1 < buff->cy1 || y1 > buff->cy2) return;
  if (x2 < x1) std::swap(x1, x2);
  if (x2 > buff->cx2) x2 = buff->cx2;
  else if (x2 < buff->cx1) return;
  if (x1 < buff->cx1) x1 = buff->cx1;
  else if (x1 > buff->cx2) return;
  buff_draw_h_lineNC(buff, x1, y1, x2, c);
}

void buff_draw_v_lineNC(buffer_rec* buff, int x1, int y1, int y2, int c) {
  ZEQ_TRACE("buff_draw_v_lineNC");
  if (!checked(buff)) return;
  if (y2 < y1) std::swap(y1, y2);
  const uint8_t colour = static_cast<uint8_t>(c);
  const intptr_t width = buff->width;
  uint8_t* p = buff->offset[y1] + x1;
  for (int32_t n = y2 - y1; n > 0; --n, p += width) *p = colour;
  *p = colour;
}

void buff_draw_v_line(buffer_rec* buff, int x1, int y1, int y2, int c) {
  ZEQ_TRACE("buff_draw_v_line");
  if (!checked(buff)) return;
  if (x1 < buff->cx1 || x1 > buff->cx2) return;
  if (y2 < y1) std::swap(y1, y2);
  if (y2 > buff->cy2) y2 = buff->cy2;
  else if (y2 < buff->cy1) return;
  if (y1 < buff->cy1) y1 = buff->cy1;
  else if (y1 > buff->cy2) return;
  buff_draw_v_lineNC(buff, x1, y1, y2, c);
}
