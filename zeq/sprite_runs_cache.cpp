// The cache of decoded runs: decoding a frame's code stream into the runs of its rows, with
// the prefixes that a later comparison of the stream may read, and dropping entries. The
// rendering unit uses the entries (sprite_runs_cache_private.h).
#include "zeq/sprite_runs_cache_private.h"

#include <algorithm>
#include <cstdlib>

#include "zeq/sprite_private.h"

namespace {

// Where a row lies in the stream: its header's offset and the offset after its last code.
struct row_span {
  size_t start, end;
};

// The ends of the prefixes that __zeq_stream_unchanged compares, one after the other, for a
// stream of the rows `rows` and `length` bytes: a prefix is as long as the one before proves the
// live stream to be. A stream of h rows of a frame w pixels wide holds at least `least` bytes a
// row; once the bytes up to k match, the row of byte k - 1 is as long as its header says and
// every row after it holds at least its least.
int prefix_ends(const row_span* rows, int h, int w, size_t length, uint16_t* ends) {
  const size_t least = w > 0 ? 1 + (static_cast<size_t>(w) + 14) / 15 : 1;
  int count = 0;
  size_t held = std::min(least * h, length);
  for (int r = 0;;) {
    ends[count++] = static_cast<uint16_t>(held);
    if (held == length) return count;
    while (rows[r].end < held) ++r;  // the row of byte held - 1, which ends at or after held
    held = std::min(length, rows[r].end + least * (h - 1 - r));
  }
}

}  // namespace

const sprite_decoded_runs* __zeq_decode_runs(sprite_decoded_runs** entry, const sprite_data_rec* f) {
  std::free(*entry);
  *entry = nullptr;
  const uint8_t* const stream = f->pattern;
  const int h = f->height, w = f->width;
  // The rows' places and the number of runs, reading the stream exactly as far as its headers say.
  row_span rows[256];
  size_t length = 0, runs = 0, widest = 0;
  for (int r = 0; r < h; ++r) {
    const size_t count = stream[length];
    rows[r] = {length, length + 1 + count};
    const size_t columns = __zeq_row_runs(stream + length + 1, stream + rows[r].end, [&](size_t, size_t) { ++runs; });
    widest = std::max(widest, columns);
    length = rows[r].end;
  }
  // A run's pixel offset is below h x w + widest; a stream of codes reaching far past its row's
  // end (none that the encoder makes) is drawn from its codes.
  if (static_cast<size_t>(h) * w + widest > UINT16_MAX) return nullptr;

  sprite_decoded_runs head{};
  uint16_t ends[257];
  head.pattern = stream;
  head.width = f->width;
  head.height = f->height;
  head.length = static_cast<uint16_t>(length);
  head.proofs = static_cast<uint16_t>(length > 0 ? prefix_ends(rows, h, w, length, ends) : 0);
  head.runs = static_cast<uint16_t>(runs);
  auto* d = static_cast<sprite_decoded_runs*>(std::malloc(head.runs_offset() + runs * sizeof(frame_run) + length));
  if (!d) return nullptr;
  *d = head;
  std::copy(ends, ends + head.proofs, const_cast<uint16_t*>(d->proven()));
  auto* row_first = const_cast<uint16_t*>(d->row_first());
  auto* run = const_cast<frame_run*>(d->run());
  size_t n = 0;
  for (int r = 0; r < h; ++r) {
    row_first[r] = static_cast<uint16_t>(n);
    __zeq_row_runs(stream + rows[r].start + 1, stream + rows[r].end, [&](size_t column, size_t length) {
      run[n++] = {static_cast<uint16_t>(static_cast<size_t>(r) * w + column), static_cast<uint16_t>(column),
                  static_cast<uint16_t>(length), static_cast<uint8_t>(r), 0};
    });
  }
  row_first[h] = static_cast<uint16_t>(n);
  std::memcpy(const_cast<uint8_t*>(d->stream()), stream, length);
  *entry = d;
  return d;
}

void __zeq_drop_runs(sprite_system* s, int32_t frame) {
  if (!s->runs_cache || frame < 0 || frame >= s->no_frames) return;
  std::free(s->runs_cache[frame]);
  s->runs_cache[frame] = nullptr;
}

void __zeq_drop_runs_of_stream(sprite_system* s, const uint8_t* pattern) {
  if (!s->runs_cache || !pattern) return;
  for (int32_t i = 0; i < s->no_frames; ++i)
    if (s->runs_cache[i] && s->runs_cache[i]->pattern == pattern) __zeq_drop_runs(s, i);
}
