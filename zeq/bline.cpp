// Lines: the midpoint line, the clipped line, horizontal and vertical lines, and the
// horizontal span that the rectangle fill shares.
#include "zeq/bline_private.h"

#include <cstring>  // memcpy: the UB-free way to store words into byte memory
#ifdef __SSE2__
#include <immintrin.h>  // 16- and 32-byte stores of a span
#endif
#include <utility>

#include "zeq/jerror_private.h"

namespace {

// a x b / c rounded down, for 0 <= a, 0 <= b <= c, 0 < c. The product of two
// differences of 32-bit values can need 64 bits, so it is formed unsigned; the
// quotient is at most a.
int64_t scale_down(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b) /
                              static_cast<uint64_t>(c));
}

}  // namespace

namespace {

// A span's pixels are all set to the colour and no neighbour is touched. Spans of more
// than 16 pixels are written as 16-byte stores of the colour, all aligned but the first
// and the last, which may overlap their neighbours: overlapping stores write the same
// colour again, so the picture is the same and no loop is needed for a remainder. Spans of
// 64 pixels or more go the same way in 32-byte stores where the processor has them. Shorter
// spans are two stores of 8, 4 or 2 bytes that meet or overlap in the middle.
template <class T>
inline void fill_pair(uint8_t* p, int32_t length, uint8_t c) {  // length from sizeof(T) to 2 sizeof(T)
  T word;
  std::memset(&word, c, sizeof word);
  std::memcpy(p, &word, sizeof word);
  std::memcpy(p + length - sizeof word, &word, sizeof word);
}

constexpr int32_t kLongSpan = 64;

#if defined(__x86_64__) && defined(__GNUC__)
// Asked while the program starts, so the processor's features are read here first.
const bool have_avx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
[[gnu::target("avx2"), gnu::noinline]] void fill_long_span_avx2(uint8_t* p, int32_t length, uint8_t c) {
  uint8_t* const end = p + length;
  const __m256i colour = _mm256_set1_epi8(static_cast<char>(c));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), colour);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 32), colour);
  uint8_t* q = p + 32 - (reinterpret_cast<uintptr_t>(p) & 31u);
  for (; end - q >= 64; q += 64) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(q), colour);
    _mm256_store_si256(reinterpret_cast<__m256i*>(q + 32), colour);
  }
  if (end - q > 32) _mm256_store_si256(reinterpret_cast<__m256i*>(q), colour);
}
#else
constexpr bool have_avx2 = false;
void fill_long_span_avx2(uint8_t*, int32_t, uint8_t) {}
#endif

inline void fill_span(uint8_t* p, int32_t length, uint8_t c) {
  if (length <= 16) {
    if (length >= 8) fill_pair<uint64_t>(p, length, c);
    else if (length >= 4) fill_pair<uint32_t>(p, length, c);
    else if (length >= 2) fill_pair<uint16_t>(p, length, c);
    else if (length == 1) *p = c;
    return;
  }
  if (length >= kLongSpan && have_avx2) {
    fill_long_span_avx2(p, length, c);
    return;
  }
  uint8_t* const end = p + length;
#ifdef __SSE2__
  const __m128i colour = _mm_set1_epi8(static_cast<char>(c));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), colour);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), colour);
  // From the first 16-byte boundary after the start, which the first store reaches.
  uint8_t* q = p + 16 - (reinterpret_cast<uintptr_t>(p) & 15u);
  for (; end - q >= 32; q += 32) {
    _mm_store_si128(reinterpret_cast<__m128i*>(q), colour);
    _mm_store_si128(reinterpret_cast<__m128i*>(q + 16), colour);
  }
  if (end - q > 16) _mm_store_si128(reinterpret_cast<__m128i*>(q), colour);
#else
  const uint64_t word8 = 0x0101010101010101ull * c;
  for (uint8_t* q = p; q < end - 8; q += 8) std::memcpy(q, &word8, 8);
  std::memcpy(end - 8, &word8, 8);
#endif
}

}  // namespace

void __zeq_fill_span(uint8_t* start, int32_t length, uint8_t c) { fill_span(start, length, c); }

// The midpoint line with doubled deltas. For a line of major length M >= 1 and minor
// length m (m <= M; an exact diagonal counts as y-major), the decision value starts
// at 2m - M and the minor axis steps after a pixel when it is 0 or more. Unrolled, the
// minor offset of pixel i (i = 0 to M) is then exactly
//     k(i) = floor((2 m i + M) / (2 M))
// so the tie (a numerator that divides exactly) steps, as the decision value's d = 0
// does. From (0, 0) to (4, 1): k = floor((2i + 4) / 8) = 0, 0, 1, 1, 1.
//
// The lines are drawn from that closed form, which has no chain from one pixel's
// decision to the next: k(i) is the top half of a 32.32 fixed-point sum that starts
// at 1/2 and adds m / M rounded up. The rounding makes the sum run ahead of the
// true value by less than i / 2^32, and the true value's fraction is a multiple of
// 1 / (2M) below 1, so the floor is exact while M x M < 2^31. Longer lines take the
// decision-value loop itself.
namespace {

constexpr int32_t kLongestFixedPointLine = 46340;

uint64_t fixed_point_slope(int32_t minor, int32_t major) {
  return ((static_cast<uint64_t>(minor) << 32) + static_cast<uint64_t>(major) - 1) /
         static_cast<uint64_t>(major);
}

// x-major, left to right; the row is found in the row-address table.
template <bool kDown>
void draw_x_major(uint8_t* const* rows, int32_t x1, int32_t major, int32_t minor, uint8_t colour) {
  const uint64_t slope = fixed_point_slope(minor, major);
  uint64_t sum = uint64_t{1} << 31;
  for (int32_t i = 0; i <= major; ++i, sum += slope) {
    const intptr_t k = static_cast<intptr_t>(sum >> 32);
    rows[kDown ? k : -k][x1 + i] = colour;
  }
}

// y-major, one row step per pixel; the column offset grows from 0 to `minor`. The
// last pixel is drawn after the loop, so that the pointer never steps past the last
// row and out of the pixel memory.
void draw_y_major(uint8_t* p, intptr_t row_step, int32_t major, int32_t minor, uint8_t colour) {
  const uint64_t slope = fixed_point_slope(minor, major);
  uint64_t sum = uint64_t{1} << 31;
  for (int32_t i = 0; i < major; ++i, sum += slope, p += row_step) p[sum >> 32] = colour;
  p[sum >> 32] = colour;
}

// The decision-value loop, for lines too long for the fixed-point sum.
void draw_by_decision(uint8_t* p, intptr_t major_step, intptr_t minor_step, int32_t major,
                      int32_t minor, uint8_t colour) {
  const int32_t a_major = 2 * major, a_minor = 2 * minor;
  int32_t d = a_minor - major;
  for (int32_t n = major; n > 0; --n) {
    *p = colour;
    if (d >= 0) {
      p += minor_step;
      d -= a_major;
    }
    p += major_step;
    d += a_minor;
  }
  *p = colour;
}

}  // namespace

void buff_draw_lineNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c) {
  ZEQ_TRACE("buff_draw_lineNC");
  if (!__zeq_buffer_passes(buff)) return;
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const uint8_t colour = static_cast<uint8_t>(c);
  const int32_t dx = x2 - x1;  // never negative after the exchange
  const bool down = y2 >= y1;
  const int32_t dy = down ? y2 - y1 : y1 - y2;
  const intptr_t row_step = down ? intptr_t{buff->width} : -intptr_t{buff->width};
  if (dy < dx) {
    if (dx > kLongestFixedPointLine) {
      draw_by_decision(buff->offset[y1] + x1, 1, row_step, dx, dy, colour);
    } else if (down) {
      draw_x_major<true>(buff->offset + y1, x1, dx, dy, colour);
    } else {
      draw_x_major<false>(buff->offset + y1, x1, dx, dy, colour);
    }
  } else if (dy == 0) {
    buff->offset[y1][x1] = colour;
  } else if (dy > kLongestFixedPointLine) {
    draw_by_decision(buff->offset[y1] + x1, row_step, 1, dy, dx, colour);
  } else {
    draw_y_major(buff->offset[y1] + x1, row_step, dy, dx, colour);
  }
}

// The ends are moved onto the clip rectangle by integer interpolation, then the
// unclipped line is drawn between the moved ends, so inside the clip rectangle the
// pixels may differ from the unclipped line's. Differences are taken in 64 bits:
// ends far outside the buffer would overflow 32.
void buff_draw_line(buffer_rec* buff, int x1_in, int y1_in, int x2_in, int y2_in, int c) {
  ZEQ_TRACE("buff_draw_line");
  if (!__zeq_buffer_passes(buff)) return;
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

namespace {

// Cuts the span to the clip rectangle; false when nothing of it is left.
bool clip_h_span(const buffer_rec* buff, int& x1, int y1, int& x2) {
  if (y1 < buff->cy1 || y1 > buff->cy2) return false;
  if (x2 < x1) std::swap(x1, x2);
  if (x2 > buff->cx2) x2 = buff->cx2;
  else if (x2 < buff->cx1) return false;
  if (x1 < buff->cx1) x1 = buff->cx1;
  else if (x1 > buff->cx2) return false;
  return true;
}

// The unclipped span with its own trace entry and check, inline so that the clipped
// form, which draws through it, pays no second call.
[[gnu::always_inline]] inline void draw_h_lineNC(buffer_rec* buff, int x1, int y1, int x2, int c) {
  ZEQ_TRACE("buff_draw_h_lineNC");
  if (!__zeq_buffer_passes(buff)) return;
  if (x2 < x1) std::swap(x1, x2);
  fill_span(buff->offset[y1] + x1, x2 - x1 + 1, static_cast<uint8_t>(c));
}

}  // namespace

void buff_draw_h_lineNC(buffer_rec* buff, int x1, int y1, int x2, int c) {
  draw_h_lineNC(buff, x1, y1, x2, c);
}

void buff_draw_h_line(buffer_rec* buff, int x1, int y1, int x2, int c) {
  ZEQ_TRACE("buff_draw_h_line");
  if (!__zeq_buffer_passes(buff)) return;
  if (!clip_h_span(buff, x1, y1, x2)) return;
  draw_h_lineNC(buff, x1, y1, x2, c);
}

void buff_draw_v_lineNC(buffer_rec* buff, int x1, int y1, int y2, int c) {
  ZEQ_TRACE("buff_draw_v_lineNC");
  if (!__zeq_buffer_passes(buff)) return;
  if (y2 < y1) std::swap(y1, y2);
  const uint8_t colour = static_cast<uint8_t>(c);
  const intptr_t width = buff->width;
  uint8_t* p = buff->offset[y1] + x1;
  for (int32_t n = y2 - y1; n > 0; --n, p += width) *p = colour;
  *p = colour;
}

void buff_draw_v_line(buffer_rec* buff, int x1, int y1, int y2, int c) {
  ZEQ_TRACE("buff_draw_v_line");
  if (!__zeq_buffer_passes(buff)) return;
  if (x1 < buff->cx1 || x1 > buff->cx2) return;
  if (y2 < y1) std::swap(y1, y2);
  if (y2 > buff->cy2) y2 = buff->cy2;
  else if (y2 < buff->cy1) return;
  if (y1 < buff->cy1) y1 = buff->cy1;
  else if (y1 > buff->cy2) return;
  buff_draw_v_lineNC(buff, x1, y1, y2, c);
}
