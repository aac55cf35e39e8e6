// What the sprite units share and programs do not see: the rectangle test under the collision
// tests, the sprite validators' tests made inline, and quiet calls. The library's own.
#pragma once

#include <atomic>  // atomic_signal_fence: a quiet entry in place for a signal handler
#include <cstdint>

#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the trace that a quiet call pushes and pops
#include "zeq/sprite.h"

int32_t __zeq_intersect(int32_t x1, int32_t y1, const uint8_t* r1, int32_t x2, int32_t y2,
                        const uint8_t* r2);  // untraced; strict overlap of two placed rectangles

// ---- The sprite validators' tests, inline ------------------------------------------------
// A validator that passes at a level other than 2 shows nothing: its trace entry is pushed and
// popped unseen. So its tests run inline first, and the validator itself (trace entry,
// diagnostic line, exit) runs when a test fails, when its trace lines would be printed, or
// when its entry would not fit on the trace stack, where it ends the program as ever.
inline bool __zeq_validator_unseen() { return __zeq_debug_level != 2 && __zeq_stack_end < __zeq_trace_capacity; }

inline void __zeq_check_sprite_system_inline(const sprite_system* sys) {
  if (!sys || !__zeq_validator_unseen()) zeq_check_sprite_system(sys);
}
inline void __zeq_check_sprite_inline(const sprite_system* sys, int32_t snum) {
  if (snum >= sys->no_sprites || snum < 0 || !__zeq_validator_unseen()) zeq_check_sprite(sys, snum);
}
inline void __zeq_check_frame_inline(const sprite_system* sys, int32_t frame) {
  if (frame >= sys->number_loaded || frame < 0 || !sys->sprite_data || !sys->sprite_data[frame] ||
      !__zeq_validator_unseen())
    zeq_check_frame(sys, frame);
}

// ---- Quiet calls ------------------------------------------------------------------------------
// Below level 2, with room on the trace for an operation's entry and its validators' ones and no
// refused entry waiting for its leave, a call whose checks pass shows nothing but its own entry.
// Such a call is made quietly: its entry is pushed, the validators' tests are made inline and,
// when they all pass, the work is done; then the entry is popped. A call that fails a test
// takes its full path instead, where the validators themselves run in their order and the
// failure is reported as ever. Quiet work changes no trace state and calls no traced operation.

// A quiet call's entry. A signal handler may read the stack at any moment, so the entry is
// stored before the work and taken off after it, even where nothing else in the call would
// read the depth; and it is taken off on every way out of the call, as a full step's entry is.
struct __zeq_quiet_entry {
  __zeq_quiet_entry(int32_t depth, const char* name) : depth_(depth) {
    __zeq_stack[depth] = name;
    __zeq_stack_end = depth + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~__zeq_quiet_entry() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    __zeq_stack_end = depth_;
  }
  __zeq_quiet_entry(const __zeq_quiet_entry&) = delete;
  __zeq_quiet_entry& operator=(const __zeq_quiet_entry&) = delete;
  const int32_t depth_;
};

// Runs `body` under the quiet entry `name` when the trace allows it. The body makes the tests
// and the work, and gives false when a test fails, before any work. True when the work is done;
// false sends the caller down its full path.
template <class Body>
[[gnu::always_inline]] inline bool __zeq_quietly(const char* name, Body body) {
  if (!__zeq_trace_silent_for(1)) return false;
  const __zeq_quiet_entry entry(__zeq_stack_end, name);
  return body();
}
