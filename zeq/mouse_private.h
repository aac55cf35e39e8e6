// The mouse's state and the driver's callback that draws the pointer in the linear
// mode. The library's own; programs use the operations of mouse.h.
#pragma once

#include "vpc/machine.h"
#include "zeq/bmisc.h"
#include "zeq/mouse.h"

// ---- State ----------------------------------------------------------------------------
extern int __zeq_mouse_initted;  // 1 between a successful mouse_present and mouse_closedown
extern int __zeq_mouse_visible;
extern int already_executing;    // the linear-mode pointer is being drawn or erased
extern int __mouse_old_x, __mouse_old_y;  // where the library-drawn pointer is
extern buffer_rec* __mouse_pic;   // the arrow, 10 x 16 (linear mode only)
extern buffer_rec* __mouse_back;  // the screen saved from under the pointer
extern buffer_rec* __mouse_draw;  // the saved screen with the arrow stencilled over it
extern const unsigned char __zeq_mouse_pic[160];
extern vpc::RealModeCallback __zeq_mouse_isr_info;
extern vpc::RealModeRegs __zeq_mouse_regs;

// ---- The driver's callback on pointer movement (linear mode) ---------------------------------
void __zeq_display_mouse_handler(vpc::RealModeRegs& regs);
