// The window's shape as the player resizes it: where SDL runs on X11, the window
// manager is asked (the ICCCM's aspect hints, WM_NORMAL_HINTS) to keep the window's
// inside at the picture's shape, 4:3 or 16:10, so that the picture fills it at any
// size. A window manager that takes no hints, and other displays, resize freely; the
// picture then keeps its shape on black (placement.h).
#pragma once

#include <SDL.h>

namespace vpc {

// Asks for the inside to stay `across` : `down` (0 : 0: any shape again).
void keep_window_shape(SDL_Window* window, int across, int down);

}  // namespace vpc
