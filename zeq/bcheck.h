// Internal to the drawing and copy units: the buffer check that starts each of their
// operations.
#pragma once

#include "zeq/bmisc.h"
#include "zeq/jerror_private.h"

// What zeq_check_buffer tests, without its trace: the record and both of its blocks
// are there.
inline bool __zeq_buffer_whole(const buffer_rec* b) { return b && b->buffer && b->offset; }

// Runs zeq_check_buffer on `b` and tells whether the operation may go on: the
// validator ends the program on a bad record, but should a custom exit function
// return instead, the operation stops rather than read the missing fields.
inline bool __zeq_buffer_checked(const buffer_rec* b) {
  zeq_check_buffer(b);
  return __zeq_buffer_whole(b);
}
