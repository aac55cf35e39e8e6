// The stencil copy's row routine and the clipping of a copy's rectangle, which the copies to
// the screen share. The library's own.
#pragma once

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
// The rectangle with corners (x1, y1) and (x2, y2) of s, in either order, to go to (x, y): cut
// to s's clip rectangle, moving the destination point along, then to the destination's
// columns dx1 to dx2 and rows dy1 to dy2. False when nothing is left. Coordinates are widened to
// 64 bits, so that a point far outside either side cannot overflow.
bool __zeq_clip_copy(const buffer_rec* s, int x, int y, int x1, int y1, int x2, int y2, int64_t dx1,
                     int64_t dy1, int64_t dx2, int64_t dy2, __zeq_copy_area& area);
