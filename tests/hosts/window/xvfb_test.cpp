// The window host under a virtual X display: the window's title and size, the sharp
// 4:3 picture at the sizes players have and the whole-number scales (square pixels
// and 4:3) seen on a screenshot of the display with either renderer, the window's
// frame within the screen and its shape kept, the host's pointer hidden over the
// picture, key events reaching the program as set-1 bytes, the host's keys
// (fullscreen, screenshot, pause, the keys' card) and the overlay's cards, keys mapped
// by VPC_KEYS, and the window closed, destroyed or its display lost. Skipped where
// Xvfb, xdotool or ImageMagick is missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/png_image.h"
#include "tests/support/game_e2e.h"
#include "tests/support/process.h"

#include <X11/Xlib.h>  // the close request a window manager sends
#include <X11/extensions/Xfixes.h>  // the pointer's picture

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool have_program(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Starts a program with extra environment and its standard output (and error) in files.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& output_file, const std::string& error_file = "", const std::string& directory = "") {
  pid_t pid = fork();
  if (pid == 0) {
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(125);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    if (!output_file.empty()) {
      if (!std::freopen(output_file.c_str(), "w", stdout)) _exit(126);
    }
    if (!error_file.empty()) {
      if (!std::freopen(error_file.c_str(), "w", stderr)) _exit(126);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits for the child to end, up to `limit`; returns its wait status or -1.
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (wait_for(pid, 5000ms) == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

std::string file_text(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program's "key HH" lines alone, in order.
std::string key_lines(const std::string& output) {
  std::istringstream in(output);
  std::string line, keys;
  while (std::getline(in, line))
    if (line.rfind("key ", 0) == 0) keys += line + "\n";
  return keys;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool wait_for_text(const std::string& file, const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (file_text(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The window's pixels alone, from a screenshot of the display (empty if none).
std::vector<uint8_t> window_pixels(const io::PngImage& root, int x, int y, int width, int height) {
  std::vector<uint8_t> out;
  if (root.pixels.empty() || x < 0 || y < 0 || x + width > root.width || y + height > root.height) return out;
  for (int row = 0; row < height; ++row) {
    const uint8_t* from = &root.pixels[(static_cast<size_t>(y + row) * root.width + x) * root.channels];
    for (int column = 0; column < width; ++column) out.insert(out.end(), from + column * root.channels, from + column * root.channels + 3);
  }
  return out;
}

bool all_black(const std::vector<uint8_t>& pixels) {
  for (uint8_t v : pixels)
    if (v > 8) return false;
  return true;
}

class WindowOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xauth", "xdotool", "import", "xwininfo"})
      if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed";
    dir_ = fs::temp_directory_path() / ("window_xvfb_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    start_xvfb();
  }

  // Xvfb picks a free display itself and writes its number to the pipe. It admits
  // only the clients that show its cookie: on a machine where other test runs have
  // displays of their own, their keys never reach this one.
  void start_xvfb() {
    fs::path auth = dir_ / "Xauthority";
    fs::remove(auth);
    std::random_device random;
    char cookie[33];
    for (int i = 0; i < 32; i += 8) std::snprintf(cookie + i, 9, "%08x", random());
    auto add_cookie = [&](const std::string& display) {
      std::string command = "xauth -q -f " + auth.string() + " add " + display + " . " + cookie + " 2>/dev/null";
      return std::system(command.c_str()) == 0;
    };
    ASSERT_TRUE(add_cookie(":0")) << "xauth failed";  // the server reads every entry of the file
    setenv("XAUTHORITY", auth.c_str(), 1);  // for every client this test starts, and its own
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      // -noreset: the server stays as it is when its last client leaves, where a reset
      // would refuse the next program's connection while it lasts.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-auth", auth.c_str(), "-screen", "0",
             screen_.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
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
    ASSERT_TRUE(add_cookie(display_)) << "xauth failed";
  }

  // Fullscreen is the window manager's to grant: the tests of it run one (openbox).
  void start_window_manager() {
    if (!have_program("openbox")) GTEST_SKIP() << "openbox is not installed";
    window_manager_ = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display_}, "/dev/null", "/dev/null");
    // Ready once it has claimed the screen: the _NET_SUPPORTING_WM_CHECK window exists.
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (x_command("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) return;
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << "openbox did not start";
  }

  void TearDown() override {
    stop(program_);
    stop(window_manager_);
    stop(xvfb_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Runs a command on the virtual display and returns its standard output.
  std::string x_command(const std::string& command) {
    std::string line = "DISPLAY=" + display_ + " " + command + " 2>/dev/null";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
  }

  // A display of another size in place of the one SetUp started.
  void restart_xvfb(const std::string& screen) {
    stop(xvfb_);
    screen_ = screen;
    start_xvfb();
  }

  void start_demo(const std::vector<std::string>& settings) {
    start_program(PDS_WINDOW_DEMO, settings, "");
    ASSERT_TRUE(wait_for_text(output_, "ready", 20000ms)) << file_text(output_) << error_text();
    find_window();
  }

  void start_program(const std::string& binary, const std::vector<std::string>& settings,
                     const std::string& directory) {
    // The renderer's choice is kept in the cache folder: the test's own. The virtual
    // display has no sound device: SDL's dummy driver takes the window's sound, unless a
    // test names a driver (a later setting wins), so that what the window says is what
    // these tests read.
    std::vector<std::string> environment = {"DISPLAY=" + display_, "VPC_HOST=window",
                                            "XDG_CACHE_HOME=" + (dir_ / "cache").string(), "SDL_AUDIODRIVER=dummy"};
    // Under the sanitizers: the display's libraries (D-Bus, the GL driver) keep
    // memory to the end that is theirs to free, not the program's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0");
    environment.insert(environment.end(), settings.begin(), settings.end());
    // The run's folder, not the game's own data folder, and its screenshots there, where
    // the test names no folder of its own.
    auto set = [&](const std::string& name) {
      return std::any_of(settings.begin(), settings.end(), [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; });
    };
    if (!directory.empty()) {
      environment.push_back("VPC_DIR=" + directory);
      if (!set("VPC_SCREENSHOTS")) environment.push_back("VPC_SCREENSHOTS=" + directory);
    }
    output_ = (dir_ / "out.txt").string();
    fs::remove(output_);  // a new run's "ready", not the last one's
    fs::remove(dir_ / "err.txt");
    program_ = spawn({binary}, environment, output_, (dir_ / "err.txt").string(), directory);
  }

  void find_window() {
    // The game's window is named PebbleDriftSaga, any other program's after the program.
    window_ = x_command("timeout 20 xdotool search --sync --name '^(PebbleDriftSaga|window_demo|sound_keys)$'");
    window_ = window_.substr(0, window_.find('\n'));
    ASSERT_FALSE(window_.empty()) << "no window; the program said: " << file_text((dir_ / "err.txt").string());
    x_command("xdotool windowfocus --sync " + window_);
  }


  struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
  };
  // Where the window's inside is on the display. (xwininfo: xdotool's position is
  // off by the frame's border under a window manager.)
  Geometry geometry() {
    std::istringstream info(x_command("xwininfo -id " + window_));
    Geometry g;
    std::string line;
    auto value_after = [&](const char* label, int& value) {
      size_t at = line.find(label);
      if (at != std::string::npos) value = std::atoi(line.c_str() + at + std::strlen(label));
    };
    while (std::getline(info, line)) {
      value_after("Absolute upper-left X:", g.x);
      value_after("Absolute upper-left Y:", g.y);
      value_after("Width:", g.width);
      value_after("Height:", g.height);
    }
    return g;
  }

  // A screenshot of the whole display, as RGB.
  io::PngImage screenshot() {
    std::string file = (dir_ / "root.png").string();
    fs::remove(file);
    x_command("import -window root " + file);
    io::PngImage image;
    std::string error = io::read_png(file, image);
    EXPECT_EQ(error, "");
    if (error.empty() && image.indexed) {
      image.pixels = io::png_rgb_pixels(image);
      image.channels = 3;
      image.indexed = false;
    }
    return image;
  }

  // The colour at window pixel (x, y), as 0xRRGGBB.
  static uint32_t colour_at(const io::PngImage& root, const Geometry& g, int x, int y) {
    size_t i = (static_cast<size_t>(g.y + y) * root.width + g.x + x) * root.channels;
    return static_cast<uint32_t>(root.pixels[i] << 16 | root.pixels[i + 1] << 8 | root.pixels[i + 2]);
  }
  // Waits until the window shows `colour` at (x, y), taking screenshots.
  bool shows(const Geometry& g, int x, int y, uint32_t colour) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      io::PngImage root = screenshot();
      if (!root.pixels.empty() && colour_at(root, g, x, y) == colour) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::string error_text() { return file_text((dir_ / "err.txt").string()); }

  void keys(const std::string& names) { x_command("xdotool key --delay 40 " + names); }

  bool wait_for_geometry(int width, int height, std::chrono::milliseconds limit = 20000ms) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      Geometry g = geometry();
      if (g.width == width && g.height == height) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The screenshot key's file once the host has said it wrote it, as RGB (empty if none).
  std::vector<uint8_t> screenshot_key_file(const fs::path& file) {
    if (!wait_for_text((dir_ / "err.txt").string(), "window: screenshot '" + file.string() + "'\n", 20000ms)) return {};
    io::PngImage image;
    if (!io::read_png(file.string(), image).empty() || image.width != 320 || image.height != 200) return {};
    return io::png_rgb_pixels(image);
  }

  // Where the picture stands in the window, in window pixels.
  struct Picture {
    int x = 0, y = 0, width = 320, height = 200;
  };

  // Waits (up to 20 s: a screenshot's card goes after 3) until the display shows
  // `screen` (320 x 200 RGB) as the picture `at`, sharp, and black around it to the
  // window's edges.
  bool shows_picture(const std::vector<uint8_t>& screen, Picture at) {
    std::string mismatch;
    for (auto deadline = std::chrono::steady_clock::now() + 20000ms; std::chrono::steady_clock::now() < deadline;) {
      Geometry g = geometry();
      io::PngImage root = screenshot();
      mismatch = compare_picture(root, g, screen, at);
      if (mismatch.empty()) return true;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << mismatch;
    return false;
  }

  // The picture is sharp: a window pixel that lies inside one screen pixel's block (the
  // picture's width over 320 across, its height over 200 down) is that pixel's
  // colour, and only one that a seam crosses is a mix, each of its channels between
  // those of the screen pixels it covers. At whole-number scales no seam crosses a
  // window pixel: every one is its block's colour.
  static std::string compare_picture(const io::PngImage& root, const Geometry& g, const std::vector<uint8_t>& screen,
                                     Picture at) {
    if (root.pixels.empty() || g.x < 0 || g.y < 0 || g.x + g.width > root.width || g.y + g.height > root.height)
      return "no screenshot of the window";
    // The screen pixels [first, last] that window pixel p of n covers, of `pixels`.
    auto covered = [](int p, int n, int pixels, int& first, int& last) {
      first = p * pixels / n;
      last = ((p + 1) * pixels + n - 1) / n - 1;
    };
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        const int px = x - at.x, py = y - at.y;
        const bool inside = px >= 0 && py >= 0 && px < at.width && py < at.height;
        const uint32_t seen = colour_at(root, g, x, y);
        uint32_t low = 0, high = 0;
        if (inside) {
          int left, right, top, bottom;
          covered(px, at.width, 320, left, right);
          covered(py, at.height, 200, top, bottom);
          low = 0xFFFFFF;
          for (int sy = top; sy <= bottom; ++sy)
            for (int sx = left; sx <= right; ++sx) {
              const uint8_t* p = &screen[(static_cast<size_t>(sy) * 320 + sx) * 3];
              for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const uint32_t lo = low >> shift & 0xFF, hi = high >> shift & 0xFF;
                low = (low & ~(0xFFu << shift)) | std::min<uint32_t>(lo, p[c]) << shift;
                high = (high & ~(0xFFu << shift)) | std::max<uint32_t>(hi, p[c]) << shift;
              }
            }
          if (left != right || top != bottom) {  // a seam's pixel: within what it mixes, give or take rounding
            bool between = true;
            for (int shift : {16, 8, 0}) {
              const int v = seen >> shift & 0xFF, lo = low >> shift & 0xFF, hi = high >> shift & 0xFF;
              between = between && v >= lo - 2 && v <= hi + 2;
            }
            if (between) continue;
          }
        }
        if (seen != low || low != high) {
          char text[200];
          std::snprintf(text, sizeof text, "window pixel (%d, %d) of %d x %d is %06X, expected %06X%s%06X", x, y,
                        g.width, g.height, seen, low, low == high ? " (sharp) = " : " to ", high);
          return text;
        }
      }
    return "";
  }

  // The picture's measured shape: the box of what is not black in the window (the demo's
  // picture has no black), its width over its height.
  double measured_shape() {
    Geometry g = geometry();
    io::PngImage root = screenshot();
    int left = g.width, right = -1, top = g.height, bottom = -1;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        if (colour_at(root, g, x, y)) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return right < left ? 0 : static_cast<double>(right - left + 1) / (bottom - top + 1);
  }

  // Waits until the window shows something other than `before` that stays for a
  // moment (a fade has ended), and gives it back (empty if nothing came).
  std::vector<uint8_t> settled_change_from(const std::vector<uint8_t>& before) {
    std::vector<uint8_t> last;
    int empty = 0, black = 0, unchanged = 0, moving = 0;
    for (int attempt = 0; attempt < 150; ++attempt) {
      Geometry g = geometry();
      std::vector<uint8_t> now = window_pixels(screenshot(), g.x, g.y, g.width, g.height);
      if (!now.empty() && !all_black(now) && now != before && now == last) return now;
      ++(now.empty() ? empty : all_black(now) ? black : now == before ? unchanged : moving);
      last = now;
      std::this_thread::sleep_for(150ms);
    }
    int status = 0;
    bool ended = program_ > 0 && waitpid(program_, &status, WNOHANG) == program_;
    if (ended) program_ = -1;
    ADD_FAILURE() << "the window did not settle on a new picture: " << empty << " screenshots failed, " << black
                  << " black, " << unchanged << " as before, " << moving << " changing; the program "
                  << (ended ? "ended with status " + std::to_string(status) : std::string("runs"))
                  << "; it said: " << error_text();
    return {};
  }

  // The game's logo, a key, and its title once it has faded in: the title's picture
  // (empty, and a failure said, where one did not appear).
  std::vector<uint8_t> reach_title() {
    std::vector<uint8_t> logo = settled_change_from({});
    EXPECT_FALSE(logo.empty()) << "the logo did not appear";
    if (logo.empty()) return {};
    keys("space");
    std::vector<uint8_t> title = settled_change_from(logo);
    EXPECT_FALSE(title.empty()) << "the title did not appear";
    return title;
  }

  // From play (showing `play`) back to the title (Escape held for a few pictures, as
  // play reads the keys held at each), the quit dialog and YES: status 0.
  void quit_from_play(const std::vector<uint8_t>& play) {
    x_command("xdotool keydown Escape");
    std::this_thread::sleep_for(300ms);
    x_command("xdotool keyup Escape");
    std::vector<uint8_t> again = settled_change_from(play);
    ASSERT_FALSE(again.empty()) << "the title did not come back";
    keys("Escape");
    ASSERT_FALSE(settled_change_from(again).empty()) << "the quit dialog did not appear";
    keys("Return");
    expect_program_ends_with(0);
  }

  // The program ends, within 20 s (else it hangs), with `code`.
  void expect_program_ends_with(int code) {
    int status = wait_for(program_, 20000ms);
    ASSERT_NE(status, -1) << "the program did not end";
    program_ = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << error_text();
    EXPECT_EQ(WEXITSTATUS(status), code) << error_text();
  }

  fs::path dir_;
  pid_t xvfb_ = -1, program_ = -1, window_manager_ = -1;
  std::string display_, output_, window_;
  std::string screen_ = "1280x1024x24";
};

// 6-bit DAC values through the machine's widening to 8 bits.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF, kYellow = 0xFFFF00;

TEST_F(WindowOnXvfb, WindowShowsTheScreenScaledByThreeAndKeysArriveAsScanCodes) {
  start_demo({"VPC_SCALE=3", "VPC_ASPECT=0"});
  EXPECT_EQ(x_command("xdotool getwindowname " + window_), "window_demo\n");  // named after its program
  Geometry g = geometry();
  EXPECT_EQ(g.width, 960);
  EXPECT_EQ(g.height, 600);
  ASSERT_TRUE(shows(g, 480, 300, kWhite)) << "the square is not on the screen";
  io::PngImage root = screenshot();
  ASSERT_FALSE(root.pixels.empty());
  // Screen columns 106 and 107 are the border of the red and green bars: window
  // columns 318 to 320 are red and 321 green, on every row of screen pixel 10.
  for (int y = 30; y < 33; ++y) {
    EXPECT_EQ(colour_at(root, g, 318, y), kRed);
    EXPECT_EQ(colour_at(root, g, 320, y), kRed);
    EXPECT_EQ(colour_at(root, g, 321, y), kGreen);
  }
  EXPECT_EQ(colour_at(root, g, 0, 0), kRed);
  EXPECT_EQ(colour_at(root, g, 959, 599) & 0xFF, 0xFFu);  // the blue bar reaches the corner

  x_command("xdotool key Up");
  ASSERT_TRUE(wait_for_text(output_, "key C8", 10000ms)) << file_text(output_);
  EXPECT_EQ(key_lines(file_text(output_)), "key E0\nkey 48\nkey E0\nkey C8\n");
  EXPECT_TRUE(shows(g, 480, 300, kYellow)) << "the key press did not reach the screen";

  x_command("xdotool key a ctrl+Right");
  ASSERT_TRUE(wait_for_text(output_, "key CD", 10000ms)) << file_text(output_);
  ASSERT_TRUE(wait_for_text(output_, "key 9D", 10000ms)) << file_text(output_);
  std::string out = key_lines(file_text(output_));
  size_t pressed = out.find("key 1E\nkey 9E\nkey 1D\nkey E0\nkey 4D\n");
  EXPECT_NE(pressed, std::string::npos) << out;
  EXPECT_NE(out.find("key E0\nkey CD\n", pressed), std::string::npos) << out;  // released in either order
}

TEST_F(WindowOnXvfb, HeldKeyRepeatsItsMakeCodeAndBreaksOnce) {
  start_demo({});
  if (Display* x = XOpenDisplay(display_.c_str())) {
    XAutoRepeatOn(x);  // the server's typematic repeat, as a keyboard's own
    XCloseDisplay(x);
  }
  x_command("xdotool keydown a");
  std::this_thread::sleep_for(1200ms);  // the repeat starts after about half a second
  x_command("xdotool keyup a");
  ASSERT_TRUE(wait_for_text(output_, "key 9E", 10000ms)) << file_text(output_);
  std::string keys = key_lines(file_text(output_));
  size_t makes = 0;
  for (size_t at = keys.find("key 1E"); at != std::string::npos; at = keys.find("key 1E", at + 1)) ++makes;
  EXPECT_GE(makes, 3u) << keys;
  EXPECT_EQ(keys.find("key 9E"), keys.size() - 7) << keys;  // one break, after the last make
  EXPECT_EQ(keys.size(), makes * 7 + 7) << keys;

  // Pause has no typematic repeat: held as long, it sends its six bytes once.
  x_command("xdotool keydown Pause");
  std::this_thread::sleep_for(1200ms);
  x_command("xdotool keyup Pause key b");
  ASSERT_TRUE(wait_for_text(output_, "key B0", 10000ms)) << file_text(output_);
  keys = key_lines(file_text(output_)).substr(keys.size());
  EXPECT_EQ(keys, "key E1\nkey 1D\nkey 45\nkey E1\nkey 9D\nkey C5\nkey 30\nkey B0\n");
}

// 4:3 by default, sharp, at the sizes players have: the picture exactly 4:3 (its
// measured shape within 0.5 %), filling the window, centred, each screen pixel a sharp
// block softened only where a seam crosses a window pixel (placement.h), with either
// renderer. The window at VPC_SCALE=3 is 960 x 720.
TEST_F(WindowOnXvfb, SharpFourByThreeIsTheDefaultAtEverySizeWithEitherRenderer) {
  restart_xvfb("2000x1200x24");
  for (const char* renderer : {"VPC_RENDERER=software", "VPC_RENDERER=accelerated"}) {
    SCOPED_TRACE(renderer);
    fs::path shots = dir_ / (std::string("shots-") + (renderer + 13));
    start_demo({"VPC_SCALE=3", renderer, "VPC_VERBOSE=1", "VPC_SCREENSHOTS=" + shots.string()});
    Geometry g = geometry();
    EXPECT_EQ(g.width, 960);
    EXPECT_EQ(g.height, 720);
    keys("ctrl+F5");
    std::vector<uint8_t> screen = screenshot_key_file(shots / "pds-0001.png");
    ASSERT_FALSE(screen.empty()) << error_text();
    // The renderer says which it is, first; VPC_RENDERER=accelerated is SDL's OpenGL.
    std::string said = error_text();
    EXPECT_EQ(said.substr(0, said.find('\n')), std::string("window: renderer ") +
                                                    (renderer[13] == 's' ? "software" : "opengl") + " (" + renderer + ")");
    EXPECT_TRUE(shows_picture(screen, {0, 0, 960, 720}));
    struct Case {
      int width, height;
      Picture picture;
    };
    x_command("xdotool windowmove --sync " + window_ + " 0 0");
    // Screens, a laptop's, a tall window, a phone's room upright at 2 device pixels a
    // CSS pixel (390 wide), the scale 3 window.
    for (Case c : {Case{1920, 1080, {240, 0, 1440, 1080}}, Case{1366, 768, {171, 0, 1024, 768}},
                   Case{1280, 800, {106, 0, 1067, 800}}, Case{700, 900, {0, 187, 700, 525}},
                   Case{780, 1100, {0, 257, 780, 585}}, Case{960, 720, {0, 0, 960, 720}}}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
      x_command("xdotool windowsize --sync " + window_ + " " + std::to_string(c.width) + " " + std::to_string(c.height));
      ASSERT_TRUE(wait_for_geometry(c.width, c.height));
      EXPECT_TRUE(shows_picture(screen, c.picture));
      EXPECT_NEAR(measured_shape(), 4.0 / 3.0, 4.0 / 3.0 * 0.005);
    }
    stop(program_);
    program_ = -1;
  }
}

// VPC_SCALING=whole: whole-number scales across and down, the pair nearest 4:3 that
// fits, centred on black (placement.h), with either renderer.
TEST_F(WindowOnXvfb, WholeScalingShowsWholeNumberScalesAcrossAndDownWithEitherRenderer) {
  for (const char* renderer : {"VPC_RENDERER=software", "VPC_RENDERER=accelerated"}) {
    SCOPED_TRACE(renderer);
    fs::path shots = dir_ / (std::string("shots-") + (renderer + 13));
    start_demo({"VPC_SCALE=3", "VPC_SCALING=whole", renderer, "VPC_SCREENSHOTS=" + shots.string()});
    Geometry g = geometry();
    EXPECT_EQ(g.width, 960);
    EXPECT_EQ(g.height, 800);
    keys("ctrl+F5");
    std::vector<uint8_t> screen = screenshot_key_file(shots / "pds-0001.png");
    ASSERT_FALSE(screen.empty()) << error_text();
    EXPECT_TRUE(shows_picture(screen, {0, 0, 960, 800}));
    struct Case {
      int width, height;
      Picture picture;
    };
    x_command("xdotool windowmove --sync " + window_ + " 0 0");
    for (Case c : {Case{1280, 1024, {0, 12, 1280, 1000}}, Case{700, 500, {30, 50, 640, 400}},
                   Case{1000, 1000, {20, 100, 960, 800}}}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
      x_command("xdotool windowsize --sync " + window_ + " " + std::to_string(c.width) + " " + std::to_string(c.height));
      ASSERT_TRUE(wait_for_geometry(c.width, c.height));
      EXPECT_TRUE(shows_picture(screen, c.picture));
    }
    stop(program_);
    program_ = -1;
  }
}

// Where OpenGL is done in software (here, Xvfb's llvmpipe), the window draws in its own
// framebuffer, and says so when asked.
TEST_F(WindowOnXvfb, WindowChoosesTheSoftwareRendererWhereOpenGLIsSoftwareAndSaysSoFirst) {
  start_demo({"VPC_VERBOSE=1", "VPC_SCALE=10"});
  std::string said = error_text();
  EXPECT_EQ(said.rfind("window: renderer software (OpenGL here is ", 0), 0u) << said;
  EXPECT_NE(said.find(", in software)\nwindow: VPC_SCALE=10 does not fit"), std::string::npos) << said;
}

// Asks the window to close as a window manager's close button does: the
// WM_DELETE_WINDOW message of the ICCCM. (xdotool's windowclose destroys the
// window outright, which no user can do.)
bool ask_window_to_close(const std::string& display, const std::string& window) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::strtoul(window.c_str(), nullptr, 10);
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  Status sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(x);
  return sent != 0;
}

// Closing the window ends the program with status 0, and its recording, made over an
// earlier one once the window was open, with `close`.
TEST_F(WindowOnXvfb, ClosingTheWindowEndsTheProcessWithStatusZero) {
  const fs::path recording = dir_ / "session.txt";
  std::ofstream(recording) << "# PebbleDriftSaga session recorded in the window: replay with VPC_HOST=headless "
                              "VPC_SCRIPT=session.txt VPC_LOCKS=none\nwait idles 3\nexit 7\n";
  start_demo({"VPC_RECORD=" + recording.string()});
  ASSERT_TRUE(ask_window_to_close(display_, window_));
  int status = wait_for(program_, 10000ms);
  ASSERT_NE(status, -1) << "the program did not end";
  program_ = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string script = file_text(recording.string());
  EXPECT_EQ(script.find("exit 7"), std::string::npos) << script;
  EXPECT_EQ(script.substr(script.size() < 6 ? 0 : script.size() - 6), "close\n") << script;
}

// The game in a window: its logo fades in, a key leads to the title, Escape opens
// the quit dialog and Enter (YES is preselected) ends the game with status 0.
TEST_F(WindowOnXvfb, GameRunsInTheWindowAndQuitsThroughItsDialog) {
  start_program(PDS_GAME_BINARY, {"VPC_SCALE=2"}, PDS_RUN_DIR);
  find_window();
  EXPECT_EQ(x_command("xdotool getwindowname " + window_), "PebbleDriftSaga\n");
  Geometry g = geometry();
  ASSERT_EQ(g.width, 640);
  ASSERT_EQ(g.height, 480);
  std::vector<uint8_t> title = reach_title();
  ASSERT_FALSE(title.empty());
  x_command("xdotool key Escape");
  std::vector<uint8_t> dialog = settled_change_from(title);
  ASSERT_FALSE(dialog.empty()) << "the quit dialog did not appear";
  x_command("xdotool key Return");
  expect_program_ends_with(0);
}

// No display, or a recording that cannot be written (said before any window opens).
// A recording is made only once the window is open, and never over a file that is not
// an earlier recording: the game run without a display leaves a player's notes, or an
// earlier recording, as they were, and makes no file.
TEST(WindowWithoutDisplay, NoWindowOrNoRecordingEndsTheProcessWithStatus1AndAMessage) {
  std::string dir = (fs::temp_directory_path() / ("window_nodisplay_" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  std::string recording = dir + "/missing/session.txt", notes = dir + "/notes.txt", earlier = dir + "/earlier.txt";
  const std::string earlier_text =
      "# PebbleDriftSaga session recorded in the window: replay with VPC_HOST=headless VPC_SCRIPT=earlier.txt "
      "VPC_LOCKS=none\nwait idles 3\nexit 0\n";
  { std::ofstream(notes) << "important notes\n"; }
  { std::ofstream(earlier) << earlier_text; }
  struct Case {
    std::string setting, message;
  };
  for (const Case& c : {Case{"VPC_SCALE=2", "window: cannot open a window: no display"},
                        Case{"VPC_RECORD=" + recording, "window: cannot write the recording '" + recording + "'"},
                        Case{"VPC_RECORD=" + notes, "window: cannot write the recording '" + notes +
                                                        "': is not a recording of a session; it is left as it is\n"},
                        Case{"VPC_RECORD=" + earlier, "window: cannot open a window: no display"},
                        Case{"VPC_RECORD=" + dir + "/new.txt", "window: cannot open a window: no display"}}) {
    SCOPED_TRACE(c.setting);
    pid_t pid = spawn({PDS_GAME_BINARY},
                      {"DISPLAY=:none", "WAYLAND_DISPLAY=", "VPC_HOST=window", "ASAN_OPTIONS=detect_leaks=0", c.setting},
                      dir + "/out.txt", dir + "/err.txt");
    int status = wait_for(pid, 20000ms);
    if (status == -1) stop(pid);
    std::string error = file_text(dir + "/err.txt");
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(file_text(notes), "important notes\n");
    EXPECT_EQ(file_text(earlier), earlier_text);
    EXPECT_FALSE(fs::exists(dir + "/new.txt"));
  }
  fs::remove_all(dir);
}

}  // namespace

// ---- The keys the host keeps ------------------------------------------------------------

// The demo's scan-code bytes after the first `from` of them, as "38 B8".
std::string bytes_after(const std::string& output, size_t from) {
  std::istringstream in(key_lines(output));
  std::string line, bytes;
  for (size_t n = 0; std::getline(in, line); ++n)
    if (n >= from) bytes += (bytes.empty() ? "" : " ") + line.substr(4);
  return bytes;
}

// Each combination is followed by a B: the bytes up to B's break are what the
// machine got of the combination.
TEST_F(WindowOnXvfb, AltEnterAndTheScreenshotKeysSendNothingOfTheirCombination) {
  start_demo({"VPC_SCALE=2", "VPC_SCREENSHOTS=" + dir_.string()});
  struct Case {
    const char* keys;
    const char* bytes;
  };
  for (Case c : {Case{"alt+Return", ""}, Case{"alt+Return", ""}, Case{"ctrl+F5", "1D 9D"}, Case{"alt", "38 B8"},
                 Case{"alt+x", "38 2D B8 AD"}, Case{"Return", "1C 9C"}, Case{"alt+KP_Enter", ""},
                 Case{"alt+KP_Enter", ""}, Case{"ctrl+s", "1D 1F 9D 9F"}, Case{"F5", "3F BF"}}) {
    SCOPED_TRACE(c.keys);
    std::string before = file_text(output_);
    size_t bytes_before = count_of(key_lines(before), "\n");
    keys(std::string(c.keys) + " b");
    auto deadline = std::chrono::steady_clock::now() + 20000ms;
    while (count_of(file_text(output_), "key B0") == count_of(before, "key B0") &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    std::string expected = std::string(c.bytes) + (*c.bytes ? " " : "") + "30 B0";
    EXPECT_EQ(bytes_after(file_text(output_), bytes_before), expected);
  }
  EXPECT_TRUE(fs::exists(dir_ / "pds-0001.png"));
  EXPECT_FALSE(fs::exists(dir_ / "pds-0002.png"));
}

TEST_F(WindowOnXvfb, AltEnterFillsTheScreenAtFourByThreeAndGoesBack) {
  start_window_manager();
  fs::path shots = dir_ / "made" / "here";  // the window makes the folder
  start_demo({"VPC_SCALE=2", "VPC_SCREENSHOTS=" + shots.string()});
  keys("ctrl+F5");
  std::vector<uint8_t> screen = screenshot_key_file(shots / "pds-0001.png");
  ASSERT_FALSE(screen.empty()) << error_text();
  ASSERT_TRUE(shows_picture(screen, {0, 0, 640, 480}));
  Geometry windowed = geometry();

  keys("alt+Return");
  ASSERT_TRUE(wait_for_geometry(1280, 1024)) << "not fullscreen";
  EXPECT_TRUE(shows_picture(screen, {0, 32, 1280, 960}));  // 4:3, centred from top to bottom

  keys("alt+Return");
  ASSERT_TRUE(wait_for_geometry(640, 480)) << "not back in a window";
  EXPECT_TRUE(shows_picture(screen, {0, 0, 640, 480}));
  Geometry back = geometry();
  EXPECT_EQ(back.x, windowed.x);
  EXPECT_EQ(back.y, windowed.y);
  EXPECT_EQ(key_lines(file_text(output_)), "key 1D\nkey 9D\n");  // the screenshot's Ctrl alone
}

TEST_F(WindowOnXvfb, ScreenshotKeyTakesTheNextFreeNumberAndLeavesEarlierFilesAlone) {
  fs::path shots = dir_ / "shots";
  fs::create_directories(shots);
  { std::ofstream(shots / "pds-0001.png") << "an earlier file"; }
  start_demo({"VPC_SCREENSHOTS=" + shots.string()});
  keys("ctrl+F5");
  std::vector<uint8_t> first = screenshot_key_file(shots / "pds-0002.png");
  ASSERT_FALSE(first.empty()) << error_text();
  keys("ctrl+F5");
  std::vector<uint8_t> second = screenshot_key_file(shots / "pds-0003.png");
  ASSERT_FALSE(second.empty()) << error_text();
  EXPECT_EQ(file_text((shots / "pds-0001.png").string()), "an earlier file");
  for (const std::vector<uint8_t>* shot : {&first, &second}) {
    EXPECT_EQ((*shot)[0], 0xFF);  // the red bar's corner
    EXPECT_EQ((*shot)[1], 0x00);
  }
  EXPECT_EQ(count_of(error_text(), "window: screenshot"), 2u) << error_text();
}

TEST_F(WindowOnXvfb, ResizedWindowShowsTheLargestWholeScaleCentredOnBlack) {
  start_demo({"VPC_SCALE=1", "VPC_ASPECT=0", "VPC_SCALING=whole", "VPC_SCREENSHOTS=" + dir_.string()});
  keys("ctrl+F5");
  std::vector<uint8_t> screen = screenshot_key_file(dir_ / "pds-0001.png");
  ASSERT_FALSE(screen.empty()) << error_text();
  struct Case {
    int width, height, left, top, scale;
  };
  x_command("xdotool windowmove --sync " + window_ + " 0 0");
  for (Case c : {Case{1000, 700, 20, 50, 3}, Case{700, 1000, 30, 300, 2}, Case{330, 200, 5, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    x_command("xdotool windowsize --sync " + window_ + " " + std::to_string(c.width) + " " + std::to_string(c.height));
    ASSERT_TRUE(wait_for_geometry(c.width, c.height));
    EXPECT_TRUE(shows_picture(screen, {c.left, c.top, 320 * c.scale, 200 * c.scale}));
  }
  // Smaller than the screen: scaled down smoothly to fit, whole, between black bars.
  x_command("xdotool windowsize --sync " + window_ + " 160 160");
  ASSERT_TRUE(wait_for_geometry(160, 160));
  Geometry g = geometry();
  EXPECT_TRUE(shows(g, 80, 80, kWhite));  // the square in the middle
  io::PngImage root = screenshot();
  EXPECT_EQ(colour_at(root, g, 80, 29), 0u);  // above the 160 x 100 picture
  EXPECT_EQ(colour_at(root, g, 80, 130), 0u);  // below it
  EXPECT_EQ(colour_at(root, g, 1, 31), kRed);  // its corners
  EXPECT_EQ(colour_at(root, g, 158, 129), 0x0000FFu);
  // Window column 53 covers screen columns 106 (red) and 107 (green): a blend of both.
  uint32_t border = colour_at(root, g, 53, 80);
  EXPECT_GT(border >> 16, 0x20u) << std::hex << border;
  EXPECT_GT(border >> 8 & 0xFF, 0x20u) << std::hex << border;
}

TEST_F(WindowOnXvfb, WindowOpensAtTheLargestScaleThatFitsTheDesktop) {
  struct Case {
    const char* setting;
    int width, height;
    bool clamped;
  };
  for (Case c : {Case{"VPC_SCALE=2", 640, 480, false}, Case{"VPC_ASPECT=0", 1280, 800, false},
                 Case{"VPC_SCALE=10", 1280, 960, true}, Case{"VPC_ASPECT=1", 1280, 960, false},
                 Case{"VPC_SCALE=3", 960, 720, false}, Case{"VPC_SCALING=whole", 1280, 1000, false}}) {
    SCOPED_TRACE(c.setting);
    start_demo({c.setting});
    Geometry g = geometry();
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    std::string error = error_text();
    if (c.clamped)
      EXPECT_EQ(error, "window: VPC_SCALE=10 does not fit the desktop (1280 x 1024 usable): using scale 4\n");
    else
      EXPECT_EQ(error, "");
    stop(program_);
    program_ = -1;
  }
}

// The display's server killed two seconds after start, nine times: each time the
// program ends within seconds, with status 1 and one line saying why.
TEST_F(WindowOnXvfb, LosingTheDisplayEndsTheProcessAtOnceWithStatusOne) {
  for (int run = 0; run < 9; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run > 0) start_xvfb();
    auto started = std::chrono::steady_clock::now();
    fs::path recording = dir_ / ("session-" + std::to_string(run) + ".txt");
    start_demo({"VPC_RECORD=" + recording.string()});
    std::this_thread::sleep_until(started + 2000ms);
    kill(xvfb_, SIGKILL);
    waitpid(xvfb_, nullptr, 0);
    xvfb_ = -1;
    expect_program_ends_with(1);
    EXPECT_EQ(error_text(), "window: the display went away\n");
    std::string script = file_text(recording.string());  // kept up to the end, as it ended
    EXPECT_EQ(script.substr(script.size() < 7 ? 0 : script.size() - 7), "exit 1\n") << script;
  }
}

// The window destroyed outright from outside (no user can; xdotool can): the program
// ends with status 1 and its one line, not Xlib's report of an error, with either
// renderer, and its recording ends so too.
TEST_F(WindowOnXvfb, WindowDestroyedFromOutsideEndsTheProcessWithItsLineAndStatusOne) {
  for (const char* renderer : {"VPC_RENDERER=software", "VPC_RENDERER=accelerated"}) {
    SCOPED_TRACE(renderer);
    fs::path recording = dir_ / (std::string("session-") + (renderer + 13) + ".txt");
    start_demo({renderer, "VPC_RECORD=" + recording.string()});
    x_command("xdotool windowclose " + window_);
    expect_program_ends_with(1);
    EXPECT_EQ(error_text(), "window: the window was destroyed from outside\n");
    std::string script = file_text(recording.string());
    EXPECT_EQ(script.substr(script.size() < 7 ? 0 : script.size() - 7), "exit 1\n") << script;
  }
}

// A program that asks the virtual PC for nothing keeps its process as it is: SDL's own
// choice of renderer, no child asked about OpenGL first, and Xlib's own handlers, so
// the window destroyed from outside ends it as Xlib ends a program, not with the
// window's line.
TEST_F(WindowOnXvfb, AProgramThatAsksForNothingGetsNoEffectOnItsProcess) {
  start_demo({"DEMO_ASKS_NOTHING=1", "VPC_VERBOSE=1"});
  EXPECT_EQ(error_text().rfind("window: renderer ", 0), 0u) << error_text();
  EXPECT_NE(error_text().find("(SDL's own choice)"), std::string::npos) << error_text();
  x_command("xdotool windowclose " + window_);
  const int status = wait_for(program_, 20000ms);
  ASSERT_NE(status, -1) << "the program did not end";
  program_ = -1;
  EXPECT_EQ(error_text().find("window: the window was destroyed from outside"), std::string::npos) << error_text();
}

// ---- The overlay, the pointer, the frame, mapped keys ------------------------------------

// Whether the pointer's picture on the display is empty (the window hid the host's
// pointer), waiting up to 10 s for it to become `hidden` with the pointer moved to
// window pixel (x, y).
bool pointer_becomes(const std::string& display, const std::string& window, bool hidden, int x, int y) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const Window w = std::strtoul(window.c_str(), nullptr, 10);
  bool seen = !hidden;
  for (auto deadline = std::chrono::steady_clock::now() + 10000ms; std::chrono::steady_clock::now() < deadline;) {
    XWarpPointer(d, 0, w, 0, 0, 0, 0, x, y);
    XSync(d, False);
    std::this_thread::sleep_for(50ms);
    XWarpPointer(d, 0, w, 0, 0, 0, 0, x + 1, y);  // a motion the window reads where it is
    XSync(d, False);
    std::this_thread::sleep_for(50ms);
    if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
      bool empty = true;
      for (int i = 0; i < image->width * image->height; ++i) empty = empty && (image->pixels[i] >> 24 & 0xFF) == 0;
      XFree(image);
      seen = empty;
      if (seen == hidden) break;
    }
  }
  XCloseDisplay(d);
  return seen == hidden;
}

// Over the picture the host's pointer is hidden (the demo, like the game, never starts
// the mouse driver); over the black beside it, it shows; in fullscreen it is hidden
// everywhere.
TEST_F(WindowOnXvfb, HostsPointerIsHiddenOverThePictureAndInFullscreen) {
  start_demo({"VPC_SCALE=2"});
  EXPECT_TRUE(pointer_becomes(display_, window_, true, 320, 240)) << "shown over the picture";
  x_command("xdotool windowsize --sync " + window_ + " 900 480");  // the picture 640 x 480 at x = 130
  ASSERT_TRUE(wait_for_geometry(900, 480));
  EXPECT_TRUE(pointer_becomes(display_, window_, false, 60, 240)) << "hidden over the black";
  EXPECT_TRUE(pointer_becomes(display_, window_, true, 450, 240)) << "shown over the picture";
  stop(program_);
  program_ = -1;

  start_window_manager();
  start_demo({"VPC_SCALE=2"});
  keys("alt+Return");
  ASSERT_TRUE(wait_for_geometry(1280, 1024)) << "not fullscreen";
  EXPECT_TRUE(pointer_becomes(display_, window_, true, 640, 8)) << "shown in fullscreen, over the black above";
}

// Yellow of a card's title (255, 255, 85): no colour of the demo's picture.
bool shows_card_title(const io::PngImage& root, int x0, int y0, int width, int height) {
  for (int y = y0; y < y0 + height && y < root.height; ++y)
    for (int x = x0; x < x0 + width && x < root.width; ++x) {
      const uint8_t* p = &root.pixels[(static_cast<size_t>(y) * root.width + x) * root.channels];
      if (p[0] == 255 && p[1] == 255 && p[2] == 85) return true;
    }
  return false;
}

// The overlay's cards show over the picture and never in the machine's screen: the
// screenshot's card (its file and its folder, whole, also on stderr) at the bottom
// left for 3 seconds, the keys' card on F12 (which the program never hears of) and
// "Paused" while paused; a screenshot taken under a card is the picture alone.
TEST_F(WindowOnXvfb, OverlayCardsShowOverThePictureAndNeverInTheScreenshots) {
  fs::path shots = dir_ / "shots";
  start_demo({"VPC_SCALE=3", "VPC_SCREENSHOTS=" + shots.string()});
  Geometry g = geometry();
  keys("ctrl+F5");
  std::vector<uint8_t> screen = screenshot_key_file(shots / "pds-0001.png");  // "window: screenshot /...": absolute
  ASSERT_FALSE(screen.empty()) << error_text();
  bool card = false;
  for (int attempt = 0; attempt < 50 && !card; ++attempt) card = shows_card_title(screenshot(), g.x, g.y + 600, 480, 120);
  EXPECT_TRUE(card) << "no screenshot's card at the bottom left";
  EXPECT_TRUE(shows_picture(screen, {0, 0, 960, 720}));  // and then it goes

  const size_t bytes_before = count_of(key_lines(file_text(output_)), "\n");
  keys("F12 shift");  // Shift leaves the demo's square as it is
  ASSERT_TRUE(wait_for_text(output_, "key AA", 10000ms));
  EXPECT_EQ(bytes_after(file_text(output_), bytes_before), "2A AA");  // nothing of F12
  card = false;
  for (int attempt = 0; attempt < 50 && !card; ++attempt) card = shows_card_title(screenshot(), g.x, g.y + 200, 960, 320);
  EXPECT_TRUE(card) << "no keys' card in the middle";
  keys("ctrl+F5");
  ASSERT_FALSE(screenshot_key_file(shots / "pds-0002.png").empty()) << error_text();
  keys("F12");
  keys("alt+Pause");
  card = false;
  for (int attempt = 0; attempt < 50 && !card; ++attempt) card = shows_card_title(screenshot(), g.x + 300, g.y + 300, 360, 120);
  EXPECT_TRUE(card) << "no paused card";
  keys("ctrl+F5");
  ASSERT_FALSE(screenshot_key_file(shots / "pds-0003.png").empty()) << error_text();
  keys("alt+Pause");
  EXPECT_TRUE(shows_picture(screen, {0, 0, 960, 720}));  // every card gone
  for (const char* name : {"pds-0002.png", "pds-0003.png"})
    EXPECT_TRUE(file_text((shots / name).string()) == file_text((shots / "pds-0001.png").string())) << name;
}

// Under a window manager the window opens with its frame (title bar, borders) within
// the screen's usable area, centred: 1600 x 1200 takes scale 4 (1280 x 960), as scale
// 5 fills the screen with no room for the title bar; and as the player resizes it the
// manager keeps it 4:3.
TEST_F(WindowOnXvfb, WindowOpensWithItsFrameWithinTheScreenAndKeepsFourByThree) {
  restart_xvfb("1600x1200x24");
  start_window_manager();
  start_demo({});
  ASSERT_TRUE(wait_for_geometry(1280, 960));
  std::string extents;
  for (int attempt = 0; attempt < 100 && extents.find(" = ") == std::string::npos; ++attempt) {
    extents = x_command("xprop -id " + window_ + " _NET_FRAME_EXTENTS");
    std::this_thread::sleep_for(50ms);
  }
  int left = 0, right = 0, top = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(extents.c_str() + extents.find(" = ") + 3, "%d, %d, %d, %d", &left, &right, &top, &bottom), 4)
      << extents;
  Geometry g;
  for (auto deadline = std::chrono::steady_clock::now() + 10000ms; std::chrono::steady_clock::now() < deadline;) {
    g = geometry();
    if (g.y - top >= 0 && g.x - left >= 0) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(g.x - left, 0);
  EXPECT_GE(g.y - top, 0);
  EXPECT_LE(g.x + g.width + right, 1600);
  EXPECT_LE(g.y + g.height + bottom, 1200);
  x_command("xdotool windowsize --sync " + window_ + " 1000 500");
  EXPECT_TRUE(wait_for_geometry(1000, 750)) << geometry().width << " x " << geometry().height;
}

// VPC_KEYS: W plays as Up, Up as nothing, and the host's keys stay the host's.
TEST_F(WindowOnXvfb, MappedKeysReachTheProgramAsTheKeysTheyPlayAs) {
  start_demo({"VPC_KEYS=W:Up,Up:none"});
  keys("w Up b");
  ASSERT_TRUE(wait_for_text(output_, "key B0", 10000ms)) << file_text(output_);
  EXPECT_EQ(bytes_after(file_text(output_), 0), "E0 48 E0 C8 30 B0");
}

// ---- The game in the window --------------------------------------------------------------

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A session's recording replayed headless: status 0, and the window's two screenshots
// in `shots` the replay's, byte for byte.
void expect_replay_gives(const std::string& script, const fs::path& shots) {
  test_support::RunDir replay_dir("window-replay");
  test_support::ProcessResult replay = test_support::run_game(replay_dir, script);
  EXPECT_EQ(replay.exit_code(), 0) << script;
  for (const char* shot : {"pds-0001.png", "pds-0002.png"}) {
    SCOPED_TRACE(shot);
    std::string window_shot = file_bytes(shots / shot);
    ASSERT_FALSE(window_shot.empty());
    EXPECT_TRUE(window_shot == file_bytes(replay_dir.path() / shot)) << "the replay's screenshot differs";
  }
}

// Before, Alt+Enter reached the game as Enter: twice with QUIT highlighted, it opened
// the quit dialog and then ended the game. The screenshots of the menu and of the
// dialog are also the headless host's, byte for byte.
TEST_F(WindowOnXvfb, AltEnterLeavesTheMenuAndTheQuitDialogAsTheyWere) {
  start_window_manager();
  test_support::RunDir run("window-game");
  fs::path shots = dir_ / "shots";
  fs::create_directories(shots);
  start_program(PDS_GAME_BINARY, {"VPC_SCALE=2", "VPC_SCREENSHOTS=" + shots.string()}, run.path().string());
  find_window();
  auto toggle_twice = [&] {
    keys("alt+Return");
    EXPECT_TRUE(wait_for_geometry(1280, 1024)) << "not fullscreen";
    keys("alt+Return");
    EXPECT_TRUE(wait_for_geometry(640, 480)) << "not back in a window";
  };

  std::vector<uint8_t> title = reach_title();
  ASSERT_FALSE(title.empty());
  keys("q");  // QUIT highlighted
  ASSERT_FALSE(settled_change_from(title).empty()) << "the highlight did not move";
  keys("ctrl+F5");
  std::vector<uint8_t> menu = screenshot_key_file(shots / "pds-0001.png");
  ASSERT_FALSE(menu.empty()) << error_text();
  keys("alt+Return");
  ASSERT_TRUE(wait_for_geometry(1280, 1024)) << "not fullscreen";
  EXPECT_TRUE(shows_picture(menu, {0, 32, 1280, 960}));
  keys("alt+Return");
  ASSERT_TRUE(wait_for_geometry(640, 480)) << "not back in a window";
  toggle_twice();
  keys("ctrl+F5");
  ASSERT_FALSE(screenshot_key_file(shots / "pds-0002.png").empty()) << error_text();
  EXPECT_EQ(file_bytes(shots / "pds-0002.png"), file_bytes(shots / "pds-0001.png")) << "the menu changed";

  Geometry g = geometry();
  std::vector<uint8_t> before_dialog = window_pixels(screenshot(), g.x, g.y, g.width, g.height);
  keys("Escape");
  ASSERT_FALSE(settled_change_from(before_dialog).empty()) << "the quit dialog did not appear";
  keys("ctrl+F5");
  ASSERT_FALSE(screenshot_key_file(shots / "pds-0003.png").empty()) << error_text();
  toggle_twice();
  keys("ctrl+F5");
  ASSERT_FALSE(screenshot_key_file(shots / "pds-0004.png").empty()) << error_text();
  EXPECT_EQ(file_bytes(shots / "pds-0004.png"), file_bytes(shots / "pds-0003.png")) << "the dialog changed";
  EXPECT_NE(file_bytes(shots / "pds-0003.png"), file_bytes(shots / "pds-0001.png"));

  keys("Return");  // YES
  int status = wait_for(program_, 20000ms);
  ASSERT_NE(status, -1) << "the game did not end";
  program_ = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << error_text();
  EXPECT_EQ(WEXITSTATUS(status), 0) << error_text();

  test_support::RunDir headless("window-game-headless");
  test_support::ProcessResult replay = test_support::run_game(
      headless, std::string(game_e2e::kToMenu) +
                    "key Q\nwait pictures 20\nscreenshot menu.png\n"
                    "key Escape\nwait pictures 1\nscreenshot dialog.png\nkey Enter\n");
  EXPECT_EQ(replay.exit_code(), 0);
  EXPECT_EQ(file_bytes(headless.path() / "menu.png"), file_bytes(shots / "pds-0001.png"));
  EXPECT_EQ(file_bytes(headless.path() / "dialog.png"), file_bytes(shots / "pds-0003.png"));
}

// A session through the logo, the menu, play and the quit dialog, with two
// screenshots, recorded in the window and replayed headless.
TEST_F(WindowOnXvfb, SessionRecordedInTheWindowReplaysHeadlessToTheSameScreenshotsAndStatus) {
  test_support::RunDir run("window-record");
  fs::path shots = dir_ / "shots", recording = dir_ / "session.txt";
  fs::create_directories(shots);
  start_program(PDS_GAME_BINARY,
                {"VPC_SCALE=2", "VPC_SCREENSHOTS=" + shots.string(), "VPC_RECORD=" + recording.string()},
                run.path().string());
  find_window();
  std::vector<uint8_t> title = reach_title();
  ASSERT_FALSE(title.empty());
  keys("Down");  // OPTIONS
  std::vector<uint8_t> options = settled_change_from(title);
  ASSERT_FALSE(options.empty()) << "the highlight did not move";
  keys("ctrl+F5");
  ASSERT_FALSE(screenshot_key_file(shots / "pds-0001.png").empty()) << error_text();
  // The mouse too, though the game does not use it.
  x_command("xdotool mousemove --window " + window_ + " 100 100 mousemove --window " + window_ +
            " 300 200 click 1");
  keys("Up Return");  // NEW GAME
  std::vector<uint8_t> play = settled_change_from(options);
  ASSERT_FALSE(play.empty()) << "play did not begin";
  x_command("xdotool keydown Right");
  std::this_thread::sleep_for(700ms);
  x_command("xdotool keyup Right");
  ASSERT_FALSE(settled_change_from(play).empty()) << "the character did not move";
  keys("ctrl+F5");
  ASSERT_FALSE(screenshot_key_file(shots / "pds-0002.png").empty()) << error_text();
  quit_from_play(play);
  if (HasFatalFailure()) return;

  std::string script = file_text(recording.string());
  EXPECT_EQ(script.substr(0, script.find('\n') + 1),
            "# PebbleDriftSaga session recorded in the window (recording format 2): replay with VPC_HOST=headless "
            "VPC_SCRIPT=session.txt VPC_LOCKS=none\n");
  EXPECT_EQ(count_of(script, "screenshot pds-"), 2u) << script;
  EXPECT_GT(count_of(script, "\nmouse "), 0u) << script;
  EXPECT_EQ(count_of(script, "\nbuttons 1\n"), 1u) << script;
  expect_replay_gives(script, shots);
}

// The sound example in the window, its sound through SDL's disk driver: keys play samples,
// the window's sound is the machine's frames (a stretch of it stands in the headless WAV
// of the session's recording), a pause silences it, and every replay of the recording
// writes the same WAV.
TEST_F(WindowOnXvfb, SoundGoesThroughSDLsDiskDriverIsSilentWhilePausedAndItsRecordingReplaysToTheSameWav) {
  const fs::path raw = dir_ / "window.raw", recording = dir_ / "session.txt";
  start_program(PDS_SOUND_EXAMPLE,
                {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(), "VPC_RECORD=" + recording.string(),
                 "VPC_VERBOSE=1"},
                PDS_EXAMPLES_DIR);
  find_window();
  // A sample's sound reaches the disk once a key has played it.
  auto sound_heard = [&raw] {
    const std::string bytes = file_text(raw.string());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i] != 0 || bytes[i + 1] != 0) return true;
    return false;
  };
  keys("1");
  for (auto deadline = std::chrono::steady_clock::now() + 20s; !sound_heard() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(sound_heard()) << error_text();
  keys("3 space l");  // the thump, a tone and the chord looped
  std::this_thread::sleep_for(500ms);
  // Paused, the window is silent: what reaches the disk after the device's buffers is
  // silence, though the loop goes on when the pause ends.
  keys("alt+Pause");
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       x_command("xdotool getwindowname " + window_).find("paused") == std::string::npos &&
       std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(300ms);
  const size_t paused_from = file_text(raw.string()).size();
  std::this_thread::sleep_for(500ms);
  const std::string while_paused = file_text(raw.string()).substr(paused_from);
  EXPECT_FALSE(while_paused.empty()) << "the device stopped altogether";
  EXPECT_EQ(while_paused.find_first_not_of('\0'), std::string::npos) << "sound while paused";
  keys("alt+Pause");
  std::this_thread::sleep_for(300ms);
  keys("s Escape");
  expect_program_ends_with(0);
  const std::string said = error_text();
  EXPECT_NE(said.find("window: sound through SDL's disk driver\n"), std::string::npos) << said;
  EXPECT_NE(said.find(" underruns in "), std::string::npos) << said;

  auto replay = [&](const fs::path& wav) {
    const pid_t pid = spawn({PDS_SOUND_EXAMPLE},
                            {"VPC_HOST=headless", "VPC_SCRIPT=" + recording.string(), "VPC_AUDIO=" + wav.string(),
                             "VPC_LOCKS=none", "ASAN_OPTIONS=detect_leaks=0"},
                            "/dev/null", (dir_ / "replay-err.txt").string(), PDS_EXAMPLES_DIR);
    const int status = wait_for(pid, 60000ms);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << file_text((dir_ / "replay-err.txt").string());
    return file_text(wav.string());
  };
  const std::string first = replay(dir_ / "first.wav"), second = replay(dir_ / "second.wav");
  ASSERT_GT(first.size(), 44u);
  EXPECT_TRUE(first == second) << "two replays of one recording wrote different sound";
  // The window's sound is the machine's frames: of its first stretches of 64 frames
  // with sound (frames dropped or repeated for the device's clock may fall in one), most
  // stand as they are in the replay's sound.
  const std::string window = file_text(raw.string());
  size_t start = 0;
  while (start + 4 <= window.size() && window.compare(start, 4, std::string(4, '\0')) == 0) start += 4;
  int found = 0;
  for (int stretch = 0; stretch < 10; ++stretch) {
    const size_t at = start + static_cast<size_t>(stretch) * 256;
    ASSERT_LT(at + 256, window.size());
    if (first.find(window.substr(at, 256), 44) != std::string::npos) ++found;
  }
  EXPECT_GE(found, 6) << "the window's sound is not the machine's frames";
}

namespace {

// The leftmost column and the top row of what is not black in a 320 x 200 RGB
// screenshot: where the character is in play (its animation moves neither by more
// than a few pixels).
std::pair<int, int> top_left_of_character(const std::vector<uint8_t>& rgb) {
  int left = 320, top = 200;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * 320 + x) * 3];
      if (p[0] | p[1] | p[2]) {
        left = std::min(left, x);
        top = std::min(top, y);
      }
    }
  return {left, top};
}

// Play as a player reaches it: the logo, a key, the title, NEW GAME.
class GameInWindow : public WindowOnXvfb {
 protected:
  void start_game(std::vector<std::string> settings) {
    shots_ = dir_ / "shots";
    fs::create_directories(shots_);
    run_ = std::make_unique<test_support::RunDir>("window-game-keys");
    settings.push_back("VPC_SCREENSHOTS=" + shots_.string());
    start_program(PDS_GAME_BINARY, settings, run_->path().string());
    find_window();
  }
  void reach_play() {
    std::vector<uint8_t> title = reach_title();
    ASSERT_FALSE(title.empty());
    keys("Return");  // NEW GAME
    play_ = settled_change_from(title);
    ASSERT_FALSE(play_.empty()) << "play did not begin";
  }
  std::string title() {
    std::string name = x_command("xdotool getwindowname " + window_);
    return name.substr(0, name.find('\n'));
  }
  fs::path shots_;
  std::unique_ptr<test_support::RunDir> run_;
  std::vector<uint8_t> play_;
};

}  // namespace

// Alt+Pause in play with an arrow held: the title says so, the picture stands still,
// Escape pressed meanwhile never reaches the game, the arrow let go meanwhile is
// released at the end; and the session, recorded, replays headless to the same
// screenshots (one taken while paused), as the pause is outside the machine's counters.
TEST_F(GameInWindow, AltPauseHoldsTheGameStillAndItsRecordingReplaysTheSame) {
  fs::path recording = dir_ / "session.txt";
  start_game({"VPC_SCALE=2", "VPC_RECORD=" + recording.string()});
  reach_play();
  x_command("xdotool keydown Right");
  std::this_thread::sleep_for(500ms);
  keys("alt+Pause");
  for (int tries = 0; tries < 100 && title() == "PebbleDriftSaga"; ++tries) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(title(), "PebbleDriftSaga (paused: Alt+Pause)");
  Geometry g = geometry();
  std::vector<uint8_t> paused = window_pixels(screenshot(), g.x, g.y, g.width, g.height);
  keys("ctrl+F5");
  std::vector<uint8_t> shot = screenshot_key_file(shots_ / "pds-0001.png");  // taken while paused
  ASSERT_FALSE(shot.empty()) << error_text();
  std::this_thread::sleep_for(700ms);  // the arrow still held, and Escape
  keys("Escape");
  x_command("xdotool keyup Right");
  // The picture as the pause began once the screenshot's card has gone (after 3 s).
  bool still = false;
  for (auto deadline = std::chrono::steady_clock::now() + 20000ms; !still && std::chrono::steady_clock::now() < deadline;)
    still = window_pixels(screenshot(), g.x, g.y, g.width, g.height) == paused;
  EXPECT_TRUE(still) << "the picture moved while paused";
  keys("alt+Pause");
  for (int tries = 0; tries < 100 && title() != "PebbleDriftSaga"; ++tries) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(title(), "PebbleDriftSaga");
  // Still in play (Escape never came), the character where the pause left it: Right
  // was released when the pause ended.
  std::this_thread::sleep_for(500ms);
  keys("ctrl+F5");
  std::vector<uint8_t> after = screenshot_key_file(shots_ / "pds-0002.png");
  ASSERT_FALSE(after.empty()) << error_text();
  const auto [paused_x, paused_y] = top_left_of_character(shot);
  const auto [after_x, after_y] = top_left_of_character(after);
  EXPECT_GT(paused_x, 20) << "the character did not move before the pause";
  EXPECT_LE(std::abs(after_x - paused_x), 3) << "the character moved on after the pause";
  EXPECT_LE(std::abs(after_y - paused_y), 3);
  quit_from_play(play_);

  expect_replay_gives(file_text(recording.string()), shots_);
}

// SIGINT (the game's own handler first, with its report), SIGTERM and SIGHUP, each
// right after a key and a screenshot: the game ends by the signal, and its recording
// holds what came last and ends with the signal's status, so that it replays headless
// to the same screenshot and that status.
TEST_F(GameInWindow, ASignalEndsTheRecordingWithItsLastLinesAndTheGameAsTheSignalDoes) {
  for (const auto& [sig, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    const fs::path recording = dir_ / (std::string("session-") + name + ".txt");
    start_game({"VPC_SCALE=2", "VPC_RECORD=" + recording.string()});
    std::vector<uint8_t> title = reach_title();
    ASSERT_FALSE(title.empty());
    keys("Down");
    ASSERT_FALSE(settled_change_from(title).empty()) << "the highlight did not move";
    keys("ctrl+F5");
    ASSERT_FALSE(screenshot_key_file(shots_ / "pds-0001.png").empty()) << error_text();
    kill(program_, sig);
    const int status = wait_for(program_, 20000ms);
    ASSERT_NE(status, -1) << "the game did not end";
    program_ = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    const std::string script = file_text(recording.string());
    const std::string last = "exit " + std::to_string(128 + sig) + "   # the session ended by " + name + "\n";
    EXPECT_EQ(script.substr(script.size() < last.size() ? 0 : script.size() - last.size()), last) << script;
    EXPECT_NE(script.find("\nscreenshot pds-0001.png\n"), std::string::npos) << script;
    test_support::RunDir replay_dir("window-replay-signal");
    const test_support::ProcessResult replay = test_support::run_game(replay_dir, script);
    EXPECT_EQ(replay.exit_code(), 128 + sig) << script;
    EXPECT_TRUE(file_bytes(shots_ / "pds-0001.png") == file_bytes(replay_dir.path() / "pds-0001.png"))
        << "the replay's screenshot differs";
    fs::remove_all(shots_);
  }
}

// Under a window manager, in play with an arrow held (the keyboard repeating it), Ctrl
// and F5 pressed one after the other at a human pace take a screenshot every time:
// the window stays where it is and the game goes on.
TEST_F(GameInWindow, ScreenshotKeyWithAnArrowHeldAtAHumanPaceTakesAScreenshotEveryTime) {
  start_window_manager();
  start_game({"VPC_SCALE=2"});
  if (Display* x = XOpenDisplay(display_.c_str())) {
    XAutoRepeatOn(x);  // the server's typematic repeat, as a keyboard's own
    XCloseDisplay(x);
  }
  reach_play();
  const std::string desktop = x_command("xprop -root _NET_CURRENT_DESKTOP");
  for (int shot = 1; shot <= 3; ++shot) {
    SCOPED_TRACE("screenshot " + std::to_string(shot));
    const char* arrow = shot % 2 ? "Right" : "Left";
    x_command(std::string("xdotool keydown ") + arrow);
    std::this_thread::sleep_for(700ms);  // repeating by now
    x_command("xdotool keydown ctrl");
    std::this_thread::sleep_for(150ms);
    x_command("xdotool keydown F5");
    std::this_thread::sleep_for(120ms);
    x_command("xdotool keyup F5");
    std::this_thread::sleep_for(100ms);
    x_command("xdotool keyup ctrl");
    std::this_thread::sleep_for(200ms);
    x_command(std::string("xdotool keyup ") + arrow);
    char name[32];
    std::snprintf(name, sizeof name, "pds-%04d.png", shot);
    EXPECT_FALSE(screenshot_key_file(shots_ / name).empty()) << error_text();
    EXPECT_EQ(x_command("xprop -root _NET_CURRENT_DESKTOP"), desktop);
    EXPECT_EQ(x_command("xdotool getactivewindow"), window_ + "\n");
  }
  EXPECT_FALSE(fs::exists(shots_ / "pds-0004.png"));
  quit_from_play(play_);
}
