/// \file
/// Points: set and read single pixels, clipped and unclipped.
#pragma once

#include <cstdint>

#include "zeq/bmisc.h"

// ---- Setting a pixel ---------------------------------------------------------------------
void buff_draw_point(buffer_rec* buff, int x, int y, int c);    ///< inside the clip rectangle only
void buff_draw_pointNC(buffer_rec* buff, int x, int y, int c);  ///< traced, never validated

// ---- Reading a pixel ---------------------------------------------------------------------
uint8_t buff_get_point(const buffer_rec* buff, int x, int y);  ///< 0 outside the clip rectangle

/// The bare read for inner loops: no trace, no validation, no test.
inline uint8_t buff_get_pointNC(const buffer_rec* buff, int x, int y) { return buff->offset[y][x]; }
