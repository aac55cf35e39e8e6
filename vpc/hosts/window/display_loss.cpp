// The display's end and the window's destruction, through Xlib's handlers, reached
// through SDL's own libX11 so that the window links with SDL alone.
#include "vpc/hosts/window/display_loss.h"

#include <SDL_syswm.h>  // the X11 display and window under SDL's; brings Xlib's types
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace vpc {

namespace {

void (*last_words_of_process)(int status) = nullptr;
Window watched_window = 0;
XErrorHandler earlier_error_handler = nullptr;

[[noreturn]] void end_process(const char* line, size_t length) {
  std::fflush(stdout);
  if (last_words_of_process) last_words_of_process(1);
  ssize_t ignored = ::write(2, line, length);
  (void)ignored;
  _exit(1);
}

int display_went_away(Display*) {
  static const char line[] = "window: the display went away\n";
  end_process(line, sizeof line - 1);
}

// A request on the window after it was destroyed fails as BadWindow (SDL's input
// selection) or BadDrawable (a present); any other error is the earlier handler's.
int x_error(Display* display, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == watched_window) {
    static const char line[] = "window: the window was destroyed from outside\n";
    end_process(line, sizeof line - 1);
  }
  return earlier_error_handler ? earlier_error_handler(display, error) : 0;
}

}  // namespace

void end_at_display_loss(SDL_Window* window, void (*last_words)(int status)) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);  // SDL's, already loaded
  if (!x11) return;
  last_words_of_process = last_words;
  watched_window = info.info.x11.window;
  using SetIoErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(display_went_away);
  if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler"))) earlier_error_handler = set(x_error);
  dlclose(x11);  // SDL keeps its own reference
}

}  // namespace vpc
