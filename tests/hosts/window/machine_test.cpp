// The machine behind a window, on an Xvfb of its own: the keyboard's lock keys at
// boot reach the BIOS flags and the library's caps state, and the mouse driver's own
// pointer in mode 13h, which it draws into video memory, shows, moves and hides in
// the window. The Xvfb is kept from resetting (-noreset), so that a locked
// modifier outlives the client that set it. Skipped where Xvfb is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "vpc/inspect.h"
#include "vpc/machine.h"
#include "tests/support/process.h"
#include "zeq/blit.h"
#include "zeq/kb.h"
#include "zeq/kb_private.h"
#include "zeq/misc.h"
#include "zeq/mouse.h"

// Last: Xlib's macros (None, Bool, True, False) would clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool

namespace {

using namespace std::chrono_literals;

bool have_xvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// A machine in a window on `display`, booted in the child of a fork.
void boot_window(const std::string& display, const char* profile) {
  setenv("DISPLAY", display.c_str(), 1);
  vpc::Settings settings;
  settings.host = "window";
  vpc::profile_by_name(profile, settings.profile);
  vpc::machine_boot(settings);
}

// The machine runs on (the window refreshing) for a while of host time.
void run_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) vpc::idle();
}

class WindowMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[32] = {};
    const ssize_t got = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    ASSERT_GT(got, 0) << "Xvfb did not start";
    display_ = ":" + std::string(number, static_cast<size_t>(got));
    while (!display_.empty() && (display_.back() == '\n' || display_.back() == ' ')) display_.pop_back();
    x_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  void lock_caps(bool on) const {
    XkbLockModifiers(x_, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(x_, 0);
  }

  // Everything the display shows, as pixel values row by row.
  std::vector<unsigned long> whole_display() const {
    const Window root = DefaultRootWindow(x_);
    XWindowAttributes attributes;
    XGetWindowAttributes(x_, root, &attributes);
    XImage* image = XGetImage(x_, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (!image) return pixels;
    for (int y = 0; y < attributes.height; ++y)
      for (int x = 0; x < attributes.width; ++x) pixels.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
  }

  pid_t xvfb_ = -1;
  std::string display_;
  Display* x_ = nullptr;
};

TEST_F(WindowMachine, CapsLockOnTheHostKeyboardAtBootGivesTheLibraryCapsStateOne) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "Caps Lock on" : "Caps Lock off");
    lock_caps(on);
    const std::string display = display_;
    const test_support::ProcessResult child = test_support::run_in_child([&display] {
      boot_window(display, "vbe2");
      if (screen_set_video_mode() != 1) return;
      kb_init();
      std::printf("flags %02X caps %u\n", vpc::conventional_memory()[0x417] & 0x70,
                  static_cast<unsigned>(__zeq_caps_state));
      std::fflush(stdout);
      _exit(0);
    });
    EXPECT_EQ(child.exit_code(), 0);
    EXPECT_EQ(child.output, on ? "flags 40 caps 1\n" : "flags 00 caps 0\n");
  }
}

TEST_F(WindowMachine, InMode13hTheDriversPointerShowsMovesAndHidesInTheWindow) {
  // The child names each stage on a line and holds it, the window refreshing, until
  // the test has seen what it expects of the display (or given up) and says "next".
  int to_test[2], to_child[2];
  ASSERT_EQ(pipe(to_test), 0);
  ASSERT_EQ(pipe(to_child), 0);
  const std::vector<unsigned long> empty = whole_display();  // before the window opens
  const std::string display = display_;
  const pid_t child = fork();
  if (child == 0) {
    close(to_test[0]);
    close(to_child[1]);
    fcntl(to_child[0], F_SETFL, O_NONBLOCK);
    alarm(60);
    boot_window(display, "novbe");
    if (screen_set_video_mode() != 1 || vpc::video_mode() != 0x13) _exit(3);
    screen_fill(0x20);
    auto stage = [&](const char* name) {
      dprintf(to_test[1], "%s\n", name);
      char next;
      while (read(to_child[0], &next, 1) != 1) run_for(5ms);
    };
    const uint8_t* video = vpc::visible_screen();
    stage("plain");
    if (mouse_present() != 1) _exit(4);
    stage("shown");
    mouse_set_status(40, 40);
    stage("moved");
    // The pointer in video memory, its tip black and its inside white, and nothing
    // left where it was.
    for (int i = 0; i < 64000; ++i) {
      const int x = i % 320, y = i / 320;
      if ((x < 40 || x >= 56 || y < 40 || y >= 56) && video[i] != 0x20) _exit(5);
    }
    if (video[40 * 320 + 40] != 0 || video[41 * 320 + 41] != 15) _exit(5);
    mouse_hide_pointer();
    stage("hidden");
    _exit(0);
  }
  close(to_test[1]);
  close(to_child[0]);
  FILE* lines = fdopen(to_test[0], "r");
  // Waits (5 s at most) until the display meets `wanted`, and gives back what it showed.
  auto display_when = [this](const std::function<bool(const std::vector<unsigned long>&)>& wanted) {
    std::vector<unsigned long> shot = whole_display();
    for (int tries = 0; tries < 100 && !wanted(shot); ++tries) {
      std::this_thread::sleep_for(50ms);
      shot = whole_display();
    }
    return shot;
  };
  std::vector<std::string> stages;
  std::vector<unsigned long> plain, shown, moved, hidden;
  char line[64];
  while (std::fgets(line, sizeof line, lines)) {
    stages.emplace_back(line);
    if (stages.back() == "plain\n") {
      // The window with the blue screen, once it has stopped changing.
      plain = display_when([&](const auto& d) { return d != empty; });
      for (std::vector<unsigned long> last; last != plain;) {
        last = plain;
        std::this_thread::sleep_for(100ms);
        plain = whole_display();
      }
    } else if (stages.back() == "shown\n") {
      shown = display_when([&](const auto& d) { return d != plain; });
      EXPECT_NE(shown, plain) << "no pointer shown";
    } else if (stages.back() == "moved\n") {
      moved = display_when([&](const auto& d) { return d != shown && d != plain; });
      EXPECT_NE(moved, shown) << "the pointer did not move";
      EXPECT_NE(moved, plain);
    } else if (stages.back() == "hidden\n") {
      hidden = display_when([&](const auto& d) { return d == plain; });
      EXPECT_EQ(hidden, plain) << "the pointer was not hidden";
    }
    const char next = 'n';
    if (write(to_child[1], &next, 1) != 1) break;
  }
  std::fclose(lines);
  close(to_child[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(stages, (std::vector<std::string>{"plain\n", "shown\n", "moved\n", "hidden\n"}));
}

}  // namespace
