// The window's end when the display or the window goes from under it: the X server
// ends ("window: the display went away"), or the window is destroyed from outside
// (xdotool windowclose, a crashed window manager: "window: the window was destroyed
// from outside"). Either way nothing more can be done on the connection (SDL's
// clean-up included could spin or fail), so the process ends there at once, with
// status 1 and that one line on stderr, in place of Xlib's own report of an error.
#pragma once

#include <SDL.h>

namespace vpc {

// Watches the display of `window` where SDL runs on X11 (elsewhere: nothing). Before
// the process ends, `last_words` is called with the status (the recording's end).
void end_at_display_loss(SDL_Window* window, void (*last_words)(int status));

}  // namespace vpc
