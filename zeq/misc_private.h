// The screen state the set-up keeps for the library's other units: the mode in force
// and where screen memory is. The library's own; programs use the operations of
// misc.h.
#pragma once

#include <cstdint>

#include "zeq/jerror_private.h"  // the guard
#include "zeq/misc.h"

// ---- Screen state ---------------------------------------------------------------------
extern int __zeq_screen_initted;  // 1 from a successful set-up until the restore
extern int __zeq_is_13h;          // the set-up chose VGA mode 13h
extern int __zeq_is_linear;       // the set-up chose a VBE linear-frame-buffer mode
extern int __zeq_previous_mode;   // the BIOS mode before the set-up; 3 until then
extern int _zeq_sel;              // screen memory: the frame buffer at 0, or the first MiB
extern uint32_t address;          // where the frame buffer was mapped (linear mode)
extern int* vesa_modes;           // the BIOS's mode list, ending with -1; 49 modes at most

// ---- The screen check of every operation that needs the screen set up -----------------
[[nodiscard]] inline bool __zeq_screen_ready() { return __zeq_require(__zeq_screen_initted != 0, __zeq_err_init); }
