// The mouse: detection through the driver, the pointer (drawn by the driver in mode
// 13h, by the library in the linear mode), position and buttons, and shut-down.
// Positions are screen pixels, x 0 to 319 and y 0 to 199. None of these operations
// is traced.
#pragma once

#include "platform/machine.h"  // the driver's register record for the callback
#include "zeq/bmisc.h"

// ---- State ----------------------------------------------------------------------------
extern int __zeq_mouse_initted;  // 1 between a successful mouse_present and mouse_closedown
extern int __zeq_mouse_visible;
extern int already_executing;    // the linear-mode pointer is being drawn or erased
extern int __mouse_old_x, __mouse_old_y;  // where the library-drawn pointer is
extern buffer_rec* __mouse_pic;   // the arrow, 10 x 16 (linear mode only)
extern buffer_rec* __mouse_back;  // the screen saved from under the pointer
extern buffer_rec* __mouse_draw;  // the saved screen with the arrow stencilled over it
extern const unsigned char __zeq_mouse_pic[160];
extern pc::RealModeCallback __zeq_mouse_isr_info;
extern pc::RealModeRegs __zeq_mouse_regs;

// ---- Operations ---------------------------------------------------------------------------
int mouse_present();  // 1 if a mouse is (now) initialised, 0 if no driver answered
void mouse_show_pointer();
void mouse_hide_pointer();
void mouse_get_status(int* x_pos, int* y_pos, int* b_status);
void mouse_set_status(int x, int y);
void mouse_closedown();  // nothing when the mouse was never initialised

// ---- The driver's callback on pointer movement (linear mode) ---------------------------------
void __zeq_display_mouse_handler(pc::RealModeRegs& regs);
