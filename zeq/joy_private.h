// The joystick's state: the axes found and their calibration. The library's own;
// programs use the operations of joy.h.
#pragma once

#include "zeq/joy.h"

// ---- State ----------------------------------------------------------------------------
extern int __zeq_joy_axes;         // the axes joy_detect found: zeq_joy_axes_found bits; 0 none
extern int __zeq_joy_centre[4];    // each axis's count at its centre
extern int __zeq_joy_low[4];       // its count at the left or upper end: -128
extern int __zeq_joy_high[4];      // its count at the right or lower end: 127
