// The stencil copy's row routine and the clipping of a copy's rectangle, which the copies to
// the screen share. The library's own.
#pragma once

#include <algorithm>
#include <cstdint>

#include "zeq/bblit.h"

// ---- Internal: the stencil's row copy, source first; untraced ------------------------------
void masked_copy(const uint8_t* s, uint8_t* d, int32_t len);

// ---- Internal: a copy's rectangle, clipped; untraced ---------------------------------------
// The source rectangle from (x1, y1) of `length` columns and `rows` rows, to go to the
// destination point (x, y).
struct __zeq_copy_area {
  int64_t x, y, x1, y1, length, rows;
};

// One axis of a copy: the source's range from..from + length - 1 cut to the source's clip
// range, the destination coordinate `at` moving along, then to the destination's
// range. False when nothing is left.
inline bool __zeq_clip_axis(int64_t& at, int64_t& from, int64_t& length, int64_t source_first,
                            int64_t source_last, int64_t dest_first, int64_t dest_last) {
  if (from < source_first) {
    at += source_first - from;
    length -= source_first - from;
    from = source_first;
  } else if (from > source_last) {
    return false;
  }
  if (from + length - 1 > source_last) length = source_last - from + 1;
  else if (from + length - 1 < source_first) return false;
  if (at < dest_first) {
    const int64_t cut = dest_first - at;
    from += cut;
    if (from > source_last) return false;
    length -= cut;
    at = dest_first;
  } else if (at > dest_last) {
    return false;
  }
  if (at + length > dest_last) length = dest_last - at + 1;
  else if (at + length < dest_first) return false;
  return true;
}

// The rectangle with corners (x1, y1) and (x2, y2) of s, in either order, to go to (x, y): cut
// to s's clip rectangle, moving the destination point along, then to the destination's
// columns dx1 to dx2 and rows dy1 to dy2. False when nothing is left. Coordinates are widened to
// 64 bits, so that a point far outside either side cannot overflow.
inline bool __zeq_clip_copy(const buffer_rec* s, int x, int y, int x1, int y1, int x2, int y2, int64_t dx1,
                            int64_t dy1, int64_t dx2, int64_t dy2, __zeq_copy_area& area) {
  area = {x, y, std::min(x1, x2), std::min(y1, y2), int64_t{std::max(x1, x2)} - std::min(x1, x2) + 1,
          int64_t{std::max(y1, y2)} - std::min(y1, y2) + 1};
  return __zeq_clip_axis(area.x, area.x1, area.length, s->cx1, s->cx2, dx1, dx2) &&
         __zeq_clip_axis(area.y, area.y1, area.rows, s->cy1, s->cy2, dy1, dy2);
}
