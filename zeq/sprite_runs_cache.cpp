// Keeping frames' decoded runs: decoding a code stream into the runs of its rows, and the
// memory the decoded frames are kept in. The rendering unit finds them (sprite_runs_private.h).
//
// The keeping is a fixed block of memory, filled from its start: nothing is allocated, so a
// program's drawing never touches the heap. When the block is full it starts again empty, and
// the frames drawn after that are decoded again as they come.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "zeq/sprite_runs_private.h"

const decoded_frame* __zeq_kept_frames[__zeq_kept_sets][2];
uint8_t __zeq_kept_newer[__zeq_kept_sets];

namespace {

constexpr size_t kKeepingBytes = 128 * 1024;
constexpr size_t kLargestKept = kKeepingBytes / 4;  // a larger frame is drawn from its codes
alignas(16) uint8_t keeping[kKeepingBytes];
size_t keeping_used = 0;

void forget_every_frame() {
  std::memset(__zeq_kept_frames, 0, sizeof __zeq_kept_frames);
  std::memset(__zeq_kept_newer, 0, sizeof __zeq_kept_newer);
  keeping_used = 0;
}

// A row's place in the stream: its header's offset and the offset after its last code.
struct row_span {
  size_t start, end;
};

}  // namespace

const decoded_frame* __zeq_decode_frame(const sprite_data_rec* f, int set) {
  const uint8_t* const stream = f->pattern;
  const int h = f->height, w = f->width;
  // The rows' places and the number of runs, reading the stream exactly as far as it goes.
  row_span rows[256];
  size_t length = 0, runs = 0, widest = 0;
  for (int r = 0; r < h; ++r) {
    const size_t count = stream[length];
    rows[r] = {length, length + 1 + count};
    const size_t columns = __zeq_row_runs(stream + length + 1, stream + rows[r].end, [&](size_t, size_t) { ++runs; });
    widest = std::max(widest, columns);
    length = rows[r].end;
  }
  const size_t last_pixel = static_cast<size_t>(h) * w + widest;  // a run's pixel offset is below it
  if (length > kLargestKept || last_pixel > UINT16_MAX || runs > kLargestKept / sizeof(frame_run)) return nullptr;
  // The pieces compared on each use, 16 bytes each, in an order that reads only what the stream
  // must hold: a row of w pixels is a header and at least w / 15 codes, rounded up (a code
  // covers 1 to 15 pixels and the codes cover the row), and once bytes 0..k-1 match, the
  // stream holds the row that byte k-1 lies in and at least that much for each row after it.
  // A piece may read again bytes an earlier one compared.
  const size_t least_row = 1 + (static_cast<size_t>(w) + 14) / 15;
  uint16_t check_end[kLargestKept / 16 + 258];  // a piece for every 16 bytes, and one a row more
  int checks = 0;
  if (length >= 16) {
    size_t held = std::min(least_row * h, length), matched = 0;
    for (int r = 0;;) {
      if (held >= 16) {  // pieces from matched to held: the first ends 16 bytes on, the last at held
        for (size_t end = std::max<size_t>(matched + 16, 16); end < held; end += 16)
          check_end[checks++] = static_cast<uint16_t>(end);
        check_end[checks++] = static_cast<uint16_t>(held);
        matched = held;
      }
      if (held == length) break;
      while (rows[r].end < held) ++r;  // the row of byte held - 1
      held = std::min(length, rows[r].end + least_row * (h - 1 - r));
    }
  }

  decoded_frame head{};
  head.pattern = stream;
  head.width = f->width;
  head.height = f->height;
  head.checks = static_cast<uint16_t>(checks);
  const size_t size = head.runs_offset() + runs * sizeof(frame_run) + length;
  if (size > kLargestKept) return nullptr;
  head.length = static_cast<uint16_t>(length);
  head.runs = static_cast<uint16_t>(runs);

  const size_t place = (keeping_used + 15) & ~size_t{15};
  if (place + size > kKeepingBytes) {
    forget_every_frame();
    return __zeq_decode_frame(f, set);
  }
  keeping_used = place + size;
  auto* d = reinterpret_cast<decoded_frame*>(keeping + place);
  *d = head;
  auto* ends = const_cast<uint16_t*>(d->check_end());
  std::copy(check_end, check_end + checks, ends);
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

  // The place of the same stream's earlier decoding, else an empty one, else the one used longer ago.
  const decoded_frame* const* pair = __zeq_kept_frames[set];
  int way = 1 - __zeq_kept_newer[set];
  for (int i = 1; i >= 0; --i)
    if (!pair[i]) way = i;
  for (int i = 0; i < 2; ++i)
    if (pair[i] && pair[i]->pattern == stream) way = i;
  __zeq_kept_frames[set][way] = d;
  __zeq_kept_newer[set] = static_cast<uint8_t>(way);
  return d;
}
