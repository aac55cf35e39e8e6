/// \file
/// Video modes: entering the 320 x 200 x 256 mode (a VBE 2.0 mode with a linear frame
/// buffer, else VGA mode 13h) and giving the previous mode back. Every other screen,
/// palette, clock and mouse operation needs the mode set.
#pragma once

#include <cstdint>

// ---- Entering and leaving the mode ------------------------------------------------------
int screen_set_video_mode();       ///< 1 when the mode is set (or already was), 0 on failure
void screen_restore_video_mode();  ///< nothing when the screen was never set up
