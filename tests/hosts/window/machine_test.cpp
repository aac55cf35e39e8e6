// The machine behind a window, on an Xvfb of its own: the keyboard's lock keys at
// boot reach the BIOS flags and the library's caps state, the mouse driver's own
// pointer in mode 13h, which it draws into video memory, shows, moves and hides in
// the window, and a gamepad (SDL's virtual one, plugged in while the game runs)
// moves the game's character in play. The Xvfb is kept from resetting (-noreset), so that a locked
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

#include <SDL.h>  // a virtual gamepad, in the window's own SDL

#include <atomic>

#include "game/play.h"
#include "vpc/observe.h"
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
void boot_window(const std::string& display, const char* profile, bool gamepad = true) {
  setenv("DISPLAY", display.c_str(), 1);
  vpc::Settings settings;
  settings.host = "window";
  vpc::profile_by_name(profile, settings.profile);
  if (!gamepad) setenv("VPC_GAMEPAD", "0", 1);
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
    // The number and its line's end come in two writes: the pipe stays open until both
    // have, or Xvfb's second write fails and ends it.
    std::string number;
    char part[32];
    for (ssize_t got; number.find('\n') == std::string::npos && (got = read(fds[0], part, sizeof part)) > 0;)
      number.append(part, static_cast<size_t>(got));
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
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

// The leftmost column and the top row of what is drawn on the black play screen.
std::pair<int, int> character_at(const uint8_t* screen) {
  int left = 320, top = 200;
  for (int i = 0; i < 64000; ++i)
    if (screen[i]) {
      left = std::min(left, i % 320);
      top = std::min(top, i / 320);
    }
  return {left, top};
}

// Play, with a gamepad plugged in once it runs: the d-pad to the right for a second,
// then the stick down for one, then B (Escape) ends play. The game moves the
// character a pixel a picture along each arrow held, 70 pictures a second; it starts
// at (10, 10). With VPC_GAMEPAD=0 the same pad holds no key at all.
TEST_F(WindowMachine, GamepadPluggedInDuringPlayMovesTheCharacterAndBLeavesPlay) {
  for (bool gamepad : {true, false}) {
    SCOPED_TRACE(gamepad ? "gamepads on" : "VPC_GAMEPAD=0");
    const std::string display = display_;
    const test_support::ProcessResult child = test_support::run_in_child([&display, gamepad] {
      alarm(60);
      if (chdir(PDS_RUN_DIR) != 0) _exit(3);
      boot_window(display, "vbe2", gamepad);
      if (screen_set_video_mode() != 1) _exit(4);
      kb_init();
      offscreen = buff_init(320, 200);
      faroffscreen = buff_init(320, 200);
      std::atomic<bool> played{false};
      std::thread player([&played] {
        using namespace std::chrono_literals;
        std::this_thread::sleep_for(300ms);
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        SDL_Joystick* pad = SDL_JoystickOpen(index);
        if (!pad) _exit(5);
        std::this_thread::sleep_for(300ms);  // the window has found it
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
        std::this_thread::sleep_for(1000ms);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 30000);
        std::this_thread::sleep_for(1000ms);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
        std::this_thread::sleep_for(200ms);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
        std::this_thread::sleep_for(300ms);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 0);
        played = true;
      });
      if (gamepad) {
        play_the_game(0);
      } else {
        // Without gamepads the pad's keys never come: no arrow, nor Escape, is ever held.
        bool held = false;
        while (!played) {
          vpc::idle();
          held = held || kb_keydown(77) || kb_keydown(80) || kb_keydown(1);
        }
        if (held) _exit(6);
      }
      player.join();
      const auto [x, y] = character_at(vpc::visible_screen());  // (320, 200): none drawn
      std::printf("character at %d %d\n", x, y);
      std::fflush(stdout);
      _exit(0);
    });
    EXPECT_EQ(child.exit_code(), 0) << child.output;  // 6: a key was held without gamepads
    if (!gamepad) continue;
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(child.output.c_str(), "character at %d %d", &x, &y), 2) << child.output;
    EXPECT_GT(x, 10 + 40) << "the d-pad did not move it right";
    EXPECT_GT(y, 10 + 40) << "the stick did not move it down";
  }
}

}  // namespace
