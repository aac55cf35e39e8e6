// Frames' opaque runs, decoded from their code streams once and kept, so that drawing,
// saving and restoring a frame copy its runs without reading its codes one by one. Internal
// to the sprite rendering unit.
//
// A kept frame is found by its stream's address and used only while the stream there is,
// byte for byte, the one it was decoded from, and the frame has the same size: the stream is
// compared on every use, a few wide compares, so a caller who changes a frame's codes in place,
// or frees a frame and gets the same address for another, draws the new codes. Nothing of the
// frame itself changes: its code stream is all that is read, and only ever up to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zeq/sprite.h"

// One run of neighbouring opaque pixels of a row.
struct frame_run {
  uint16_t pixel;   // the run's first pixel in the frame's data: row x width + column
  uint16_t column;  // of the row
  uint16_t length;
  uint8_t row;
  uint8_t unused;
};

// A decoded frame; its arrays follow it in the keeping's memory.
struct decoded_frame {
  const uint8_t* pattern;  // where the stream it was decoded from lies
  uint8_t width, height;
  uint16_t length;         // bytes of that stream
  uint16_t checks;         // pieces of the stream compared one after the other
  uint16_t runs;
  // uint16_t check_end[checks]: where each piece ends (see __zeq_stream_unchanged)
  // uint16_t row_first[height + 1]: the index of each row's first run; the last is `runs`
  // frame_run run[runs]
  // uint8_t stream[length]: a copy of the stream
  const uint16_t* check_end() const { return reinterpret_cast<const uint16_t*>(this + 1); }
  const uint16_t* row_first() const { return check_end() + checks; }
  const frame_run* run() const {
    return reinterpret_cast<const frame_run*>(reinterpret_cast<const uint8_t*>(this) + runs_offset());
  }
  const uint8_t* stream() const { return reinterpret_cast<const uint8_t*>(run() + runs); }
  size_t runs_offset() const {  // after the two arrays of uint16_t, rounded up for frame_run
    const size_t end = sizeof(decoded_frame) + 2 * (static_cast<size_t>(checks) + height + 1);
    return (end + alignof(frame_run) - 1) & ~(alignof(frame_run) - 1);
  }
};

// Gives run(start, length) for each run of neighbouring opaque codes among a row's codes, from
// `code` up to `end`, left to right, and returns the row's width in pixels. Reads those codes
// and nothing else.
template <class Run>
inline size_t __zeq_row_runs(const uint8_t* code, const uint8_t* end, Run run) {
  size_t column = 0;
  while (code < end) {
    size_t n = *code & 0x0F;
    if (*code++ & 0x10) {
      const size_t start = column;
      while (code < end && (*code & 0x10)) n += *code++ & 0x0F;
      run(start, n);
    }
    column += n;
  }
  return column;
}

// The keeping: 256 pairs of places, a place chosen by the stream's address.
constexpr int __zeq_kept_sets = 256;
extern const decoded_frame* __zeq_kept_frames[__zeq_kept_sets][2];
extern uint8_t __zeq_kept_newer[__zeq_kept_sets];  // which of a pair was used last

// Decodes f's stream and keeps it; null when the frame is too big to keep, and then it is
// drawn from its codes.
const decoded_frame* __zeq_decode_frame(const sprite_data_rec* f, int set);

inline int __zeq_kept_set(const uint8_t* pattern) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(pattern);
  return static_cast<int>((a >> 4 ^ a >> 12) & (__zeq_kept_sets - 1));
}

// Whether the stream at `live` is still the one d was decoded from. It is compared a piece at a
// time, and each piece is one that the stream must hold once the pieces before it matched: a
// row of a frame w pixels wide is a header and at least w / 15 codes, rounded up (a code covers
// 1 to 15 pixels and a row's codes cover the row), and the rows whose headers have matched are
// as long as they say. So the comparison never reads past the live stream's end, whatever now
// lies there. A piece is the 16 bytes that end at its `check_end`, or the whole of a stream
// shorter than that.
inline bool __zeq_stream_unchanged(const decoded_frame* d, const uint8_t* live) {
  const uint8_t* kept = d->stream();
  if (d->length >= 16) {
    const uint16_t* end = d->check_end();
    for (int i = 0; i < d->checks; ++i) {
      const int from = end[i] - 16;
#ifdef __SSE2__
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(live + from));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + from));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) != 0xFFFF) return false;
#else
      uint64_t x[2], y[2];
      std::memcpy(x, live + from, 16);
      std::memcpy(y, kept + from, 16);
      if (((x[0] ^ y[0]) | (x[1] ^ y[1])) != 0) return false;
#endif
    }
    return true;
  }
  // A short stream byte by byte, in order, so that the first difference ends the comparison
  // before anything further is read.
  for (int i = 0; i < d->length; ++i)
    if (live[i] != kept[i]) return false;
  return true;
}

// The decoded form of f, decoded now if it is not kept yet; null for a frame too big to keep.
inline const decoded_frame* __zeq_decoded(const sprite_data_rec* f) {
  const int set = __zeq_kept_set(f->pattern);
  for (int way = 0; way < 2; ++way) {
    const decoded_frame* d = __zeq_kept_frames[set][way];
    if (d && d->pattern == f->pattern && d->width == f->width && d->height == f->height &&
        __zeq_stream_unchanged(d, f->pattern)) {
      __zeq_kept_newer[set] = static_cast<uint8_t>(way);
      return d;
    }
  }
  return __zeq_decode_frame(f, set);
}
