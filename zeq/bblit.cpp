// Buffer blits and stencils: clipped and unclipped copies of rectangles between
// image buffers, with colour 0 of the source transparent or not, and the copies
// that take their source from an image.
#include "zeq/bblit_private.h"

#include <cstring>  // memcpy for 8-byte loads and stores, memmove for the blit rows
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>  // 16-byte compares for the stencil
#endif

#include "zeq/jerror_private.h"

namespace {

enum class row_copy { blit, stencil };

// One row of `length` bytes, 16 <= length <= 256, in 16-byte pieces, the last of
// which may overlap the one before: short rows are where a call of memmove per row
// costs more than the copy. Each piece is loaded whole before it is stored, so
// overlapping rows within one buffer give a muddled picture, not undefined behaviour.
inline void copy_short_row(uint8_t* d, const uint8_t* s, int64_t length) {
  struct piece {
    uint8_t bytes[16];
  };
  const auto copy16 = [d, s](int64_t at) {
    piece p;
    std::memcpy(&p, s + at, 16);
    std::memcpy(d + at, &p, 16);
  };
  for (int64_t at = 0; at < length - 16; at += 16) copy16(at);
  copy16(length - 16);
}

// Copies `rows` rows of `length` bytes, top row first. Rows that follow one another
// with no gap on both sides are one block. memmove rather than memcpy: a caller
// that overlaps source and destination within one buffer gets a muddled picture,
// not undefined behaviour.
void copy_rows(row_copy how, uint8_t* d, intptr_t d_width, const uint8_t* s, intptr_t s_width,
               int64_t length, int64_t rows) {
  if (length <= 0 || rows <= 0) return;
  // The rows advance between copies, not after the last: a step past the bottom row
  // would take the pointers out of the pixel memory.
  const auto each_row = [&](auto copy_row) {
    for (;;) {
      copy_row(d, s);
      if (--rows == 0) return;
      d += d_width;
      s += s_width;
    }
  };
  if (how == row_copy::blit) {
    if (length == d_width && length == s_width) {
      std::memmove(d, s, static_cast<size_t>(length * rows));
    } else if (length >= 16 && length <= 256) {
      each_row([length](uint8_t* to, const uint8_t* from) { copy_short_row(to, from, length); });
    } else {
      each_row([length](uint8_t* to, const uint8_t* from) {
        std::memmove(to, from, static_cast<size_t>(length));
      });
    }
  } else {
    each_row([length](uint8_t* to, const uint8_t* from) {
      masked_copy(from, to, static_cast<int32_t>(length));
    });
  }
}

void copy_unclipped(row_copy how, buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1,
                    int x2, int y2) {
  if (!__zeq_buffer_passes(s) || !__zeq_buffer_passes(d)) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  copy_rows(how, d->offset[y] + x, d->width, s->offset[y1] + x1, s->width, int64_t{x2} - x1 + 1,
            int64_t{y2} - y1 + 1);
}

// The rectangle is clipped to the source's and then the destination's clip rectangle.
[[gnu::always_inline]] inline void copy_clipped(row_copy how, buffer_rec* d, int x, int y, const buffer_rec* s, int x1,
                                                int y1, int x2, int y2) {
  if (!__zeq_buffer_passes(s) || !__zeq_buffer_passes(d)) return;
  __zeq_copy_area a;
  if (!__zeq_clip_copy(s, x, y, x1, y1, x2, y2, d->cx1, d->cy1, d->cx2, d->cy2, a)) return;
  copy_rows(how, d->offset[a.y] + a.x, d->width, s->offset[a.y1] + a.x1, s->width, a.length, a.rows);
}

}  // namespace

// Sixteen bytes at a time where the processor has 16-byte compares: each byte of the piece is
// the source's where that is not 0 and the destination's where it is, and the piece is stored
// whole. A row's last piece ends at its end and may overlap the one before; the merge gives
// the same bytes when it is done twice. Elsewhere eight bytes at a time: a word with no 0 byte
// is stored whole, a word of 0 bytes is skipped, and a mixed word is merged through a mask of
// its non-zero bytes. Adding 7Fh to the low seven bits of a byte carries into its top bit
// exactly when those bits are not all 0, and never into the next byte.
void masked_copy(const uint8_t* s, uint8_t* d, int32_t len) {
  int32_t i = 0;
#ifdef __SSE2__
  if (len >= 16) {
    const __m128i zero = _mm_setzero_si128();
    const auto merge16 = [s, d, zero](int32_t at) {
      const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
      const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
      const __m128i clear = _mm_cmpeq_epi8(src, zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at),
                       _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, src)));
    };
    for (; i + 16 < len; i += 16) merge16(i);
    merge16(len - 16);
    return;
  }
#endif
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t top = 0x8080808080808080ull;
  for (; i + 8 <= len; i += 8) {
    uint64_t src;
    std::memcpy(&src, s + i, 8);
    const uint64_t non_zero_tops = (((src & low7) + low7) | src) & top;
    if (non_zero_tops == top) {
      std::memcpy(d + i, &src, 8);
    } else if (non_zero_tops != 0) {
      const uint64_t mask = (non_zero_tops >> 7) * 0xFF;
      uint64_t dst;
      std::memcpy(&dst, d + i, 8);
      dst = (dst & ~mask) | (src & mask);
      std::memcpy(d + i, &dst, 8);
    }
  }
  for (; i < len; ++i)
    if (s[i] != 0) d[i] = s[i];
}

void buff_blit_buff_to(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2) {
  ZEQ_TRACE("buff_blit_buff_to");
  copy_clipped(row_copy::blit, d, x, y, s, x1, y1, x2, y2);
}

void buff_blit_buff_toNC(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2) {
  ZEQ_TRACE("buff_blit_buff_toNC");
  copy_unclipped(row_copy::blit, d, x, y, s, x1, y1, x2, y2);
}

void buff_stencil_buff_to(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2) {
  ZEQ_TRACE("buff_stencil_buff_to");
  copy_clipped(row_copy::stencil, d, x, y, s, x1, y1, x2, y2);
}

void buff_stencil_buff_toNC(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2,
                            int y2) {
  ZEQ_TRACE("buff_stencil_buff_toNC");
  copy_unclipped(row_copy::stencil, d, x, y, s, x1, y1, x2, y2);
}

void buff_blit_img_to(buffer_rec* d, int x, int y, const image* img, int x1, int y1, int x2, int y2) {
  ZEQ_TRACE("buff_blit_img_to");
  if (!__zeq_buffer_passes(d) || !__zeq_image_passes(img)) return;
  buff_blit_buff_to(d, x, y, img->buff, x1, y1, x2, y2);
}

void buff_blit_img_toNC(buffer_rec* d, int x, int y, const image* img, int x1, int y1, int x2, int y2) {
  ZEQ_TRACE("buff_blit_img_toNC");
  if (!__zeq_buffer_passes(d) || !__zeq_image_passes(img)) return;
  buff_blit_buff_toNC(d, x, y, img->buff, x1, y1, x2, y2);
}
