/// \file
/// Filled rectangles, clipped and unclipped. Both corners are included and may come
/// in either order; there is no outline form.
#pragma once

#include "zeq/bmisc.h"

// ---- Filled rectangles ------------------------------------------------------------------------
void buff_draw_rect(buffer_rec* buff, int x1, int y1, int x2, int y2, int c);
void buff_draw_rectNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c);
