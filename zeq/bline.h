/// \file
/// Lines: the midpoint line, the clipped line, horizontal and vertical lines.
#pragma once

#include <cstdint>

#include "zeq/bmisc.h"

// ---- Lines between any two points ------------------------------------------------------------
void buff_draw_line(buffer_rec* buff, int x1, int y1, int x2, int y2, int c);
void buff_draw_lineNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c);

// ---- Horizontal lines: row y1, columns x1 to x2 ----------------------------------------------
void buff_draw_h_line(buffer_rec* buff, int x1, int y1, int x2, int c);
void buff_draw_h_lineNC(buffer_rec* buff, int x1, int y1, int x2, int c);

// ---- Vertical lines: column x1, rows y1 to y2 ------------------------------------------------
void buff_draw_v_line(buffer_rec* buff, int x1, int y1, int y2, int c);
void buff_draw_v_lineNC(buffer_rec* buff, int x1, int y1, int y2, int c);
