// The window's wait for its next event: a poll() on the X connection, through SDL's
// own libX11 so that the window links with SDL alone.
#include "vpc/hosts/window/event_wait.h"

#include <SDL_syswm.h>  // the X11 display under SDL's
#include <dlfcn.h>
#include <poll.h>

namespace vpc {

EventWait::EventWait(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);  // SDL's, already loaded
  if (!x11) return;
  using ConnectionNumber = int (*)(Display*);
  if (auto number = reinterpret_cast<ConnectionNumber>(dlsym(x11, "XConnectionNumber")))
    connection_ = number(info.info.x11.display);
  dlclose(x11);  // SDL keeps its own reference
}

bool EventWait::wait(int ms) {
  if (connection_ < 0) return SDL_WaitEventTimeout(nullptr, ms) != 0;
  // Pumping reads what the connection holds and flushes what the window asked of it,
  // as SDL's own wait does before it sleeps.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  pollfd display{connection_, POLLIN, 0};
  if (poll(&display, 1, ms) <= 0) return false;
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace vpc
