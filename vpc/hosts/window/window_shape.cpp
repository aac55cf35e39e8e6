// The window's aspect hints, set through SDL's own libX11 so that the window links
// with SDL alone.
#include "vpc/hosts/window/window_shape.h"

#include <SDL_syswm.h>  // the X11 display and window under SDL's; brings Xlib's types
#include <X11/Xutil.h>  // XSizeHints
#include <dlfcn.h>

namespace vpc {

void keep_window_shape(SDL_Window* window, int across, int down) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);  // SDL's, already loaded
  if (!x11) return;
  using GetHints = Status (*)(Display*, Window, XSizeHints*, long*);
  using SetHints = void (*)(Display*, Window, XSizeHints*);
  using Flush = int (*)(Display*);
  auto get = reinterpret_cast<GetHints>(dlsym(x11, "XGetWMNormalHints"));
  auto set = reinterpret_cast<SetHints>(dlsym(x11, "XSetWMNormalHints"));
  auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
  if (get && set && flush) {
    // SDL's own hints (its minimum size, its position) stay as they are.
    XSizeHints hints{};
    long supplied = 0;
    if (!get(info.info.x11.display, info.info.x11.window, &hints, &supplied)) hints = XSizeHints{};
    if (across > 0 && down > 0) {
      hints.flags |= PAspect;
      hints.min_aspect.x = hints.max_aspect.x = across;
      hints.min_aspect.y = hints.max_aspect.y = down;
    } else {
      hints.flags &= ~PAspect;
    }
    set(info.info.x11.display, info.info.x11.window, &hints);
    flush(info.info.x11.display);
  }
  dlclose(x11);  // SDL keeps its own reference
}

}  // namespace vpc
