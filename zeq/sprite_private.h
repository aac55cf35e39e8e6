// The rectangle test under the sprite collision tests. The library's own.
#pragma once

#include <cstdint>

#include "zeq/sprite.h"

int32_t __zeq_intersect(int32_t x1, int32_t y1, const uint8_t* r1, int32_t x2, int32_t y2,
                        const uint8_t* r2);  // untraced; strict overlap of two placed rectangles
