// The window's keyboard at boot: with Caps Lock on in the X server, the machine
// boots with Caps Lock in the BIOS flags, and the library's caps state starts at 1.
// Runs on an Xvfb of its own, kept from resetting (-noreset) so that the locked
// modifier outlives the client that set it. Skipped where Xvfb is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host.h"
#include "platform/machine.h"
#include "tests/support/process.h"
#include "zeq/kb.h"
#include "zeq/kb_private.h"
#include "zeq/misc.h"

// Last: Xlib's macros (None, Bool, True, False) would clash with the headers above.
#include <X11/XKBlib.h>
#undef None
#undef Bool

namespace {

bool have_xvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

class WindowLockKeys : public ::testing::Test {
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
  }
  void TearDown() override {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  void lock_caps(bool on) const {
    Display* d = XOpenDisplay(display_.c_str());
    ASSERT_NE(d, nullptr);
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(d, 0);
    XCloseDisplay(d);
  }

  // Boots a machine in a window on the display, in a child, and gives back what the
  // BIOS flags and the library's caps state were after kb_init.
  std::string boot_in_window() const {
    const std::string display = display_;
    const test_support::ProcessResult child = test_support::run_in_child([&display] {
      setenv("DISPLAY", display.c_str(), 1);
      pc::Settings settings;
      settings.host = "window";
      settings.speed = pc::Speed::unthrottled;
      pc::machine_boot(settings);
      if (screen_set_video_mode() != 1) return;
      kb_init();
      std::printf("flags %02X caps %u\n", pc::conventional_memory()[0x417] & 0x70,
                  static_cast<unsigned>(__zeq_caps_state));
      std::fflush(stdout);
      _exit(0);
    });
    EXPECT_EQ(child.exit_code(), 0);
    return child.output;
  }

  pid_t xvfb_ = -1;
  std::string display_;
};

TEST_F(WindowLockKeys, CapsLockOnTheHostKeyboardAtBootGivesTheLibraryCapsStateOne) {
  lock_caps(true);
  EXPECT_EQ(boot_in_window(), "flags 40 caps 1\n");
  lock_caps(false);
  EXPECT_EQ(boot_in_window(), "flags 00 caps 0\n");
}

}  // namespace
