// How soon a program shows its first picture, and how much memory it holds then: the
// start-up bench's stopwatch (bench/window_start.sh). On an X display with a white
// root window (Xvfb -wr), no window manager and no other client, it starts the
// program and watches the root window for the program's window to be mapped, then
// reads that window's pixels back from the server as fast as it can:
//   - the first picture: the window holds no white pixel, so the program has drawn
//     all of it (a window mapped and not yet drawn shows the white root under it);
//   - the first colour: a pixel whose red, green and blue differ (the peer's bars at
//     once; the game's logo as it fades in, after the game's own fade of the black
//     screen at its start, which the machine times as the PC's DAC writes took).
// A second later it reads the program's resident memory (VmHWM, its peak, and
// VmRSS) and ends the program.
//
//   first_picture PROGRAM [ARGUMENT...]
//
// Prints one line, "first picture 27.3 ms, first colour 27.3 ms, resident peak 12.4
// MiB, now 12.1 MiB", and exits 0; 1 with a message where no colour came within 20 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A line of /proc/PID/status in MiB ("VmHWM:   12345 kB").
double status_mib(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field) + 1)) / 1024;
  return 0;
}

struct Seen {
  bool drawn = false;   // no white pixel
  bool colour = false;  // a pixel of some colour
};

Seen look_at(Display* x, Window window) {
  Seen seen;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x, window, &attributes) || attributes.map_state != IsViewable) return seen;
  XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return seen;
  bool white = false;
  for (int y = 0; y < image->height; ++y)
    for (int x_ = 0; x_ < image->width; ++x_) {
      const unsigned long pixel = XGetPixel(image, x_, y) & 0xFFFFFF;
      const unsigned long r = pixel >> 16, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
      white = white || pixel == 0xFFFFFF;
      seen.colour = seen.colour || r != g || g != b;
    }
  XDestroyImage(image);
  seen.drawn = !white;
  return seen;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a window gone while it is read

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_picture PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (!x) {
    std::fprintf(stderr, "first_picture: no display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);

  const double start = now_ms();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  Window window = 0;
  double drawn = -1, coloured = -1;
  while (now_ms() - start < 20000 && coloured < 0) {
    while (XPending(x)) {
      XEvent event;
      XNextEvent(x, &event);
      if (event.type == MapNotify && !window) window = event.xmap.window;
    }
    if (window) {
      const Seen seen = look_at(x, window);
      if (seen.drawn && drawn < 0) drawn = now_ms();
      if (seen.colour && seen.drawn) coloured = now_ms();
    }
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    if (!window) usleep(200);
  }
  if (coloured < 0) {
    std::fprintf(stderr, "first_picture: %s showed no picture\n", argv[1]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 1;
  }
  usleep(1000 * 1000);
  const double peak = status_mib(child, "VmHWM:"), resident = status_mib(child, "VmRSS:");
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  std::printf("first picture %.1f ms, first colour %.1f ms, resident peak %.1f MiB, now %.1f MiB\n", drawn - start,
              coloured - start, peak, resident);
  return 0;
}
