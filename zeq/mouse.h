/// \file
/// The mouse: detection through the driver, the pointer (drawn by the driver in mode
/// 13h, by the library in the linear mode), position and buttons, and shut-down.
/// Positions are screen pixels, x 0 to 319 and y 0 to 199. None of these operations
/// is traced.
#pragma once

#include "zeq/bmisc.h"

// ---- Operations ---------------------------------------------------------------------------
int mouse_present();  ///< 1 if a mouse is (now) initialised, 0 if no driver answered
void mouse_show_pointer();
void mouse_hide_pointer();
void mouse_get_status(int* x_pos, int* y_pos, int* b_status);
void mouse_set_status(int x, int y);
void mouse_closedown();  ///< nothing when the mouse was never initialised
