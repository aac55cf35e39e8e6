// A cache of decoded runs: the opaque runs of each frame, decoded from the frame's code stream
// the first time the frame is drawn, saved, restored or stencilled, and kept with its system, an
// entry for each frame number (sprite_system's runs_cache), so that the rendering copies a
// frame's runs without reading its codes one by one. The library drops an entry whenever it
// replaces or frees the frame's codes: releasing or overwriting a frame, rebuilding a record's
// stream with generate_rle, releasing the system. Internal to the sprite units.
//
// An entry is used only while the frame's stream is, byte for byte, the one it was decoded from,
// at the same address, and the frame has the same size; otherwise the frame is decoded again.
// So a program may change a frame's codes in place between two draws, and the frame is drawn as
// its codes then stand. Nothing of the frame itself changes: its code stream is all that is
// read, and never past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>  // 16-byte compares of streams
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

// One frame's entry; its arrays follow it in the same block of memory.
struct sprite_decoded_runs {
  const uint8_t* pattern;  // where the stream it was decoded from lies
  uint8_t width, height;
  uint16_t length;  // bytes of that stream
  uint16_t proofs;  // prefixes of the stream compared one after the other (__zeq_stream_unchanged)
  uint16_t runs;
  // uint16_t proven[proofs]: where each compared prefix ends; the last is `length`
  // uint16_t row_first[height + 1]: the index of each row's first run; the last is `runs`
  // frame_run run[runs]
  // uint8_t stream[length]: a copy of the stream
  const uint16_t* proven() const { return reinterpret_cast<const uint16_t*>(this + 1); }
  const uint16_t* row_first() const { return proven() + proofs; }
  const frame_run* run() const {
    return reinterpret_cast<const frame_run*>(reinterpret_cast<const uint8_t*>(this) + runs_offset());
  }
  const uint8_t* stream() const { return reinterpret_cast<const uint8_t*>(run() + runs); }
  size_t runs_offset() const {  // after the two arrays of uint16_t, rounded up for frame_run
    const size_t end = sizeof(sprite_decoded_runs) + 2 * (static_cast<size_t>(proofs) + height + 1);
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

// ---- Making and dropping entries (untraced) ------------------------------------------------------
// Decodes f's stream into *entry, in place of what it held. Gives none when no memory can be had,
// or when the stream's rows reach further than a kept run can say: the frame is then drawn from
// its codes.
const sprite_decoded_runs* __zeq_decode_runs(sprite_decoded_runs** entry, const sprite_data_rec* f);
void __zeq_drop_runs(sprite_system* s, int32_t frame);                  // frame's entry, if it has one
void __zeq_drop_runs_of_stream(sprite_system* s, const uint8_t* pattern);  // every entry of that stream

// ---- Using an entry ---------------------------------------------------------------------------------
// Bytes from..to-1 of a and b alike, read in 16-byte pieces that lie within bytes 0..to-1: the
// last piece ends at `to` and may reach back over bytes compared already. Fewer than 16 bytes
// are compared whole, as two pieces of 8, 4, 2 or 1 bytes that meet or overlap.
inline bool __zeq_same_bytes(const uint8_t* a, const uint8_t* b, size_t from, size_t to) {
  const auto same = [a, b](size_t at, auto piece) {
    decltype(piece) x, y;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x == y;
  };
  if (to >= 16) {
#ifdef __SSE2__
    const auto same16 = [a, b](size_t at) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
    };
#else
    const auto same16 = [&same](size_t at) { return same(at, uint64_t{}) && same(at + 8, uint64_t{}); };
#endif
    for (size_t end = from + 16; end < to; end += 16)
      if (!same16(end - 16)) return false;
    return same16(to - 16);
  }
  if (to >= 8) return same(0, uint64_t{}) && same(to - 8, uint64_t{});
  if (to >= 4) return same(0, uint32_t{}) && same(to - 4, uint32_t{});
  if (to >= 2) return same(0, uint16_t{}) && same(to - 2, uint16_t{});
  return to == 0 || a[0] == b[0];
}

// Whether the stream at `live` is still the one d was decoded from. The live stream is a stream
// of d's height for d's width: each row a header and at least width / 15 codes, rounded up (a
// code covers 1 to 15 pixels and a row's codes cover the row), so it holds at least that many
// bytes a row. Once a prefix of it matches d's copy, the rows whose headers lie in the prefix are
// d's rows, as long as they say, and each row after them holds at least its least. So the
// stream is compared prefix by prefix, each as long as the ones before it prove the stream to
// be (worked out when d was made), and nothing past its end is read, whatever lies there.
[[gnu::always_inline]] inline bool __zeq_stream_unchanged(const sprite_decoded_runs* d, const uint8_t* live) {
  const uint8_t* kept = d->stream();
  const uint16_t* proven = d->proven();
  size_t from = 0;
  for (int i = 0; i < d->proofs; ++i) {
    if (!__zeq_same_bytes(live, kept, from, proven[i])) return false;
    from = proven[i];
  }
  return true;
}

// The decoded runs of frame `frame` of s, whose record is f: the kept entry while it holds, else
// decoded now. None where s keeps no cache (a record not made by sprite_init) or no entry could
// be made: the frame is then drawn from its codes.
[[gnu::always_inline]] inline const sprite_decoded_runs* __zeq_runs_of(const sprite_system* s, int32_t frame,
                                                                       const sprite_data_rec* f) {
  if (!s->runs_cache) return nullptr;
  sprite_decoded_runs** const entry = s->runs_cache + frame;
  const sprite_decoded_runs* d = *entry;
  if (d && d->pattern == f->pattern && d->width == f->width && d->height == f->height &&
      __zeq_stream_unchanged(d, f->pattern)) [[likely]]
    return d;
  return __zeq_decode_runs(entry, f);
}
