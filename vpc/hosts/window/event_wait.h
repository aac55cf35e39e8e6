// The window's wait for its next event. Where SDL runs on X11 the wait is a poll()
// on the display's connection, not SDL_WaitEventTimeout: SDL 2's wait sends the
// window a wake-up message (on a second connection of its own) for each event that
// arrives while it waits, and one still on its way when the window is destroyed
// fails with BadWindow, which SDL's clean-up then reports through Xlib's default
// handler, ending the process with status 1 after the program had ended well.
// Elsewhere, and where the connection cannot be had, SDL's own wait serves.
#pragma once

#include <SDL.h>

namespace vpc {

class EventWait {
 public:
  explicit EventWait(SDL_Window* window);

  // Up to `ms` milliseconds until SDL has an event to read; true when one came.
  bool wait(int ms);

 private:
  int connection_ = -1;  // the X display's file descriptor, or -1
};

}  // namespace vpc
