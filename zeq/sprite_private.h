// What the sprite units share and programs do not see: releasing a frame, and the rectangle test
// under the collision tests. The library's own.
#pragma once

#include <cstdint>

#include "zeq/sprite.h"

// Releases frame `frame` of s (its pixels, codes, rectangles and record, when it has one) with
// its decoded runs, and leaves its entry of the frame table empty. Untraced.
void __zeq_release_frame(sprite_system* s, int32_t frame);

int32_t __zeq_intersect(int32_t x1, int32_t y1, const uint8_t* r1, int32_t x2, int32_t y2,
                        const uint8_t* r2);  // untraced; strict overlap of two placed rectangles
