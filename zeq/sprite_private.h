// What the sprite units share and programs do not see: the rectangle test under the collision
// tests and the sprite validators' tests made inline. The library's own.
#pragma once

#include <cstdint>

#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the trace, and the quiet calls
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
