// Filled rectangles, clipped and unclipped.
#pragma once

#include "zeq/bmisc.h"

void buff_draw_rectNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c);
