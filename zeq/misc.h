// Video modes: entering the 320 x 200 x 256 mode (a VBE 2.0 mode with a linear frame
// buffer, else VGA mode 13h) and giving the previous mode back; the screen state
// that every other screen, palette, clock and mouse operation reads.
#pragma once

#include <cstdint>

// ---- Screen state ---------------------------------------------------------------------
extern int __zeq_screen_initted;  // 1 from a successful set-up until the restore
extern int __zeq_is_13h;          // the set-up chose VGA mode 13h
extern int __zeq_is_linear;       // the set-up chose a VBE linear-frame-buffer mode
extern int __zeq_previous_mode;   // the BIOS mode before the set-up; 3 until then
extern int _zeq_sel;              // screen memory: the frame buffer at 0, or the first MiB
extern uint32_t address;          // where the frame buffer was mapped (linear mode)
extern int* vesa_modes;           // the BIOS's mode list, ending with -1; 49 modes at most

// ---- Entering and leaving the mode ------------------------------------------------------
int screen_set_video_mode();       // 1 when the mode is set (or already was), 0 on failure
void screen_restore_video_mode();  // nothing when the screen was never set up
