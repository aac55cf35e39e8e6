// Internal to the drawing and copy units: the buffer check that starts each of their
// operations, with a fast path for the valid buffer of a silent run.
#pragma once

#include "zeq/bmisc.h"
#include "zeq/jerror.h"

// Runs zeq_check_buffer on `b` and tells whether the operation may go on: the
// validator ends the program on a bad record, but should a custom exit function
// return instead, the operation stops rather than read the missing fields.
//
// A valid buffer makes the validator print nothing and leave the trace as it found
// it, unless the trace is printed (level 2) or its push would overflow the stack;
// outside those cases the call is skipped, which takes two calls off the short
// spans and rows that a span or a small copy costs.
inline bool __zeq_buffer_checked(const buffer_rec* b) {
  const bool valid = b && b->buffer && b->offset;
  if (!valid || __zeq_debug_level == 2 || __zeq_stack_end >= 254) zeq_check_buffer(b);
  return valid;
}
