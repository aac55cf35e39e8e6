// The window's recording and its numbered screenshots, without a window: a long
// session in constant mouse motion recorded the way the window records it (through
// its front end, the motions read for one step merged into one), replayed headless to
// the same screenshots; keys and a gamepad's button mapped by VPC_KEYS, recorded as the
// keys they play as and replayed the same; the file appended to, never rewritten; and
// screenshots cut short by a kill, which leave no name without its whole picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "io/png_image.h"
#include "tests/support/machine.h"
#include "tests/support/process.h"
#include "vpc/hosts/common/front_end.h"
#include "vpc/hosts/common/recording.h"
#include "vpc/hosts/keys/key_map.h"
#include "vpc/hosts/window/screenshots.h"
#include "vpc/observe.h"
#include "vpc/machine.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;

std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Recorded : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pds-recording-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

constexpr uint64_t kMillisecond = 1000000;
constexpr uint64_t kHour = 3600000 * kMillisecond;

// The player's hand, a motion a millisecond: right and left, down and up, in runs
// long enough to push the pointer against the edges of its range.
void motion_at(uint64_t ms, int& dx, int& dy) {
  dx += (ms / 1700) % 2 ? -1 : 1;
  dy += (ms / 2300) % 2 ? -1 : 1;
}

// The window as it records, on the machine's own clock in place of the host's (at
// period speed they are one): each millisecond brings a motion of the host's pointer
// over a picture at scale 1, and the window's front end hands what came since the last
// boundary to the machine as one step and records it. A screenshot a simulated minute.
class SimulatedWindow : public vpc::Host, public vpc::FrontEndScreen {
 public:
  SimulatedWindow(std::unique_ptr<vpc::Recording> recording, const fs::path& shots)
      : shots_(shots.string()), front_(*this, false, std::move(recording)) {}
  uint64_t motions = 0;

  void poll() override {
    const uint64_t ms = vpc::machine_time_ns() / kMillisecond;
    int dx = 0, dy = 0;
    for (; delivered_ms_ < ms; ++motions) motion_at(++delivered_ms_, dx, dy);
    if (dx || dy) front_.mouse_motion(dx, dy, vpc::Placement{});
    if (ms / 60000 != minute_) {
      minute_ = ms / 60000;
      front_.screenshot();
    }
    front_.at_boundary();
  }
  void toggle_fullscreen() override {}
  void show_paused(bool) override {}
  std::string save_screenshot(const uint8_t* rgb) override { return shots_.write(rgb); }

  vpc::FrontEnd& front() { return front_; }

 private:
  vpc::ScreenshotFolder shots_;
  vpc::FrontEnd front_;
  uint64_t delivered_ms_ = 0, minute_ = 0;
};

// A program that follows the mouse: each picture shows a square where the driver puts
// the pointer, and it waits for the retrace between pictures.
void follow_the_mouse(uint64_t until_ns) {
  vpc::RealModeRegs regs;
  regs.ax = 0x0013;
  vpc::real_mode_int(0x10, regs);
  regs = {};
  vpc::real_mode_int(0x33, regs);  // the driver reset: its ranges and the pointer at the centre
  std::vector<uint8_t> screen(64000, 1);
  int x = 0, y = 0;
  while (vpc::machine_time_ns() < until_ns) {
    regs = {};
    regs.ax = 0x0003;
    vpc::real_mode_int(0x33, regs);
    for (int row = 0; row < 4; ++row) std::fill_n(&screen[(y + row) * 320 + x], 4, 1);
    x = std::min(regs.cx / 2, 316);
    y = std::min<int>(regs.dx, 196);
    for (int row = 0; row < 4; ++row) std::fill_n(&screen[(y + row) * 320 + x], 4, 15);
    vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, screen.data(), screen.size());
    vpc::inportb(0x3DA);
    vpc::idle();
  }
}

// An hour of a mouse never still, at 1000 motions a second: its recording stays a
// line or two a picture, and replays to the same 60 screenshots, byte for byte.
TEST_F(Recorded, AnHourInConstantMotionStaysSmallAndReplaysToTheSameScreenshots) {
  const fs::path file = dir_ / "session.txt", shots = dir_ / "shots", replayed = dir_ / "replayed";
  auto recording = std::make_unique<vpc::Recording>(file.string(), "");
  ASSERT_EQ(recording->open(), "");
  vpc::Settings settings;
  settings.host = "none";
  settings.speed = vpc::Speed::unthrottled;
  settings.lock_keys = 0;
  auto window = std::make_unique<SimulatedWindow>(std::move(recording), shots);
  SimulatedWindow& simulated = *window;
  vpc::machine_boot(settings, std::move(window));
  follow_the_mouse(kHour + 1000 * kMillisecond);
  simulated.front().end_recording(0);
  EXPECT_GE(simulated.motions, 3600000u);
  const uintmax_t size = fs::file_size(file);
  std::printf("an hour of motion: %ju bytes of recording\n", size);
  EXPECT_LT(size, 16u << 20);

  const test_support::ProcessResult replay = ChildProcess([&] {
                                               vpc::Settings headless;
                                               headless.host = "headless";
                                               headless.speed = vpc::Speed::unthrottled;
                                               test_support::boot_headless(headless, file.string(), replayed.string());
                                               follow_the_mouse(2 * kHour);
                                             }).finish();
  EXPECT_EQ(replay.exit_code(), 0) << replay.status;
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(shots)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names.size(), 60u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(text_of(shots / name) == text_of(replayed / name));
  }
  EXPECT_NE(text_of(shots / "pds-0001.png"), text_of(shots / "pds-0002.png"));
}

// The window as a player with VPC_KEYS=W:Up,Up:none,PadX:Space plays: W pressed at
// 100 ms and let go at 200, Up at 300 and 400, the gamepad's X at 500 and 600.
class MappedWindow : public vpc::Host, public vpc::FrontEndScreen {
 public:
  explicit MappedWindow(std::unique_ptr<vpc::Recording> recording) : front_(*this, true, std::move(recording)) {
    vpc::KeyMap map;
    EXPECT_EQ(vpc::KeyMap::parse("W:Up,Up:none,PadX:Space", map), "");
    front_.map_keys(map);
  }
  void poll() override {
    const uint64_t ms = vpc::machine_time_ns() / kMillisecond;
    for (; done_ < 6 && ms >= 100 * static_cast<uint64_t>(done_ + 1); ++done_) {
      const bool down = done_ % 2 == 0;
      if (done_ < 4)
        front_.key({down ? vpc::KeyEvent::down : vpc::KeyEvent::up, vpc::key_by_name(done_ < 2 ? "W" : "Up")});
      else
        front_.gamepad_button(0, vpc::GamepadKeys::x, down);
    }
    front_.at_boundary();
  }
  void toggle_fullscreen() override {}
  void show_paused(bool) override {}
  std::string save_screenshot(const uint8_t*) override { return ""; }
  vpc::FrontEnd& front() { return front_; }

 private:
  vpc::FrontEnd front_;
  int done_ = 0;
};

// A program that prints the scan-code bytes its keyboard handler gets, as "E0 48 E0 C8 ".
volatile uint8_t key_bytes[64];
volatile int key_count = 0;
void keep_key_byte() {
  const uint8_t b = vpc::inportb(0x60);
  const int count = key_count;
  if (count < 64) {
    key_bytes[count] = b;
    key_count = count + 1;
  }
  vpc::outportb(0x20, 0x20);
}
void print_keys_until(uint64_t until_ns) {
  vpc::InterruptVector vector;
  vector.handler = keep_key_byte;
  vpc::allocate_iret_wrapper(vector);
  vpc::set_protected_mode_vector(9, vector);
  while (vpc::machine_time_ns() < until_ns) vpc::idle();
  for (int i = 0; i < key_count; ++i) std::printf("%02X ", key_bytes[i]);
}

TEST_F(Recorded, MappedKeysAreRecordedAsTheKeysTheyPlayAsAndReplayTheSame) {
  const fs::path file = dir_ / "session.txt";
  const test_support::ProcessResult played = ChildProcess([&] {
                                               auto recording = std::make_unique<vpc::Recording>(file.string(), "");
                                               if (!recording->open().empty()) return;
                                               vpc::Settings settings;
                                               settings.host = "none";
                                               settings.speed = vpc::Speed::unthrottled;
                                               settings.lock_keys = 0;
                                               auto window = std::make_unique<MappedWindow>(std::move(recording));
                                               MappedWindow& mapped = *window;
                                               vpc::machine_boot(settings, std::move(window));
                                               print_keys_until(1000 * kMillisecond);
                                               mapped.front().end_recording(0);
                                             }).finish();
  EXPECT_EQ(played.output, "E0 48 E0 C8 39 B9 ") << text_of(file);  // Up for W, nothing for Up, Space for X
  const std::string script = text_of(file);
  EXPECT_NE(script.find("\npress Up\n"), std::string::npos) << script;
  EXPECT_NE(script.find("\npress Space\n"), std::string::npos) << script;
  EXPECT_EQ(script.find(" W\n"), std::string::npos) << script;

  const test_support::ProcessResult replay = ChildProcess([&] {
                                               vpc::Settings headless;
                                               headless.host = "headless";
                                               headless.speed = vpc::Speed::unthrottled;
                                               test_support::boot_headless(headless, file.string());
                                               print_keys_until(1000 * kMillisecond);
                                             }).finish();
  EXPECT_EQ(replay.output, played.output);
}

// The file is appended to: what an earlier save wrote stays as it is, in the same
// file, and the first line names the settings of the replay.
TEST_F(Recorded, SavesAppendToTheFileTheyMade) {
  const fs::path file = dir_ / "session.txt";
  vpc::Recording recording(file.string(), "novbe");
  ASSERT_EQ(recording.open(), "");
  recording.lock_keys(0x40 | 0x10);
  vpc::ScriptCommand key;
  key.bytes = {0x1E};
  recording.step(12 * kMillisecond, {0, 0, 0, 12 * kMillisecond}, {key});
  ASSERT_EQ(recording.save(), "");
  const std::string first = text_of(file);
  EXPECT_EQ(first,
            "# PebbleDriftSaga session recorded in the window (recording format 2): replay with VPC_HOST=headless "
            "VPC_SCRIPT=session.txt VPC_LOCKS=caps,scroll VPC_PROFILE=novbe\nwait ms 12\npress A\n");
  struct stat before {}, after {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  recording.end({3, 12, 40, 40 * kMillisecond}, 0);
  ASSERT_EQ(recording.save(), "");
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(text_of(file), first + "wait ns 28000001\nexit 0\n");
}

// A recording replaces only an earlier recording (its first line says so) or an empty
// file, and the check made before any window opens makes nothing: a file that is not a
// recording is left as it is, and a folder that is not there is named.
TEST_F(Recorded, ARecordingReplacesOnlyAnEarlierRecordingAndItsCheckMakesNothing) {
  const fs::path notes = dir_ / "notes.txt", earlier = dir_ / "earlier.txt", empty = dir_ / "empty.txt",
                 fresh = dir_ / "fresh.txt";
  { std::ofstream(notes) << "important notes\n"; }
  { std::ofstream(earlier) << "# PebbleDriftSaga session recorded in the window: replay with VPC_HOST=headless "
                              "VPC_SCRIPT=earlier.txt VPC_LOCKS=none\nwait idles 3\nexit 0\n"; }
  { std::ofstream{empty}; }
  vpc::Recording on_notes(notes.string(), "");
  EXPECT_EQ(on_notes.check(), "'" + notes.string() + "': is not a recording of a session; it is left as it is");
  EXPECT_EQ(on_notes.open(), on_notes.check());
  EXPECT_EQ(text_of(notes), "important notes\n");

  vpc::Recording on_fresh(fresh.string(), "");
  EXPECT_EQ(on_fresh.check(), "");
  EXPECT_FALSE(fs::exists(fresh)) << "the check made the file";
  vpc::Recording in_no_folder((dir_ / "missing" / "session.txt").string(), "");
  EXPECT_EQ(in_no_folder.check(),
            "'" + (dir_ / "missing" / "session.txt").string() + "': cannot create it: No such file or directory");

  for (const fs::path& file : {earlier, empty, fresh}) {
    SCOPED_TRACE(file.filename().string());
    vpc::Recording recording(file.string(), "");
    ASSERT_EQ(recording.check(), "");
    ASSERT_EQ(recording.open(), "");
    recording.end({0, 0, 5, 5000}, 0);
    ASSERT_EQ(recording.save(), "");
    EXPECT_EQ(text_of(file), "# PebbleDriftSaga session recorded in the window (recording format 2): replay with "
                             "VPC_HOST=headless VPC_SCRIPT=" +
                                 file.filename().string() + " VPC_LOCKS=none\nwait ns 5001\nexit 0\n");
  }
}

// Where no folder can take them, the window's screenshots say why, and write nothing.
TEST_F(Recorded, ScreenshotsWithNowhereToGoSayWhyAndWriteNothing) {
  vpc::Settings settings;
  settings.host = "none";
  vpc::machine_boot(settings);
  vpc::ScreenshotFolder folder(dir_.string(), "nowhere to write it: the reason");
  std::vector<uint8_t> rgb(320 * 200 * 3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(folder.write(rgb.data()), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "window: screenshot failed: nowhere to write it: the reason\n");
  EXPECT_TRUE(fs::is_empty(dir_));
}

// The window's screenshots taken one after another in a child killed outright: every
// numbered name holds a whole picture (none is taken empty first), at most one
// temporary is left, and the next screenshot there removes it.
TEST_F(Recorded, ScreenshotsCutShortByAKillLeaveNoNameWithoutItsPicture) {
  vpc::Settings settings;
  settings.host = "none";
  ChildProcess child([&] {
    vpc::machine_boot(settings);
    vpc::ScreenshotFolder folder(dir_.string());
    std::vector<uint8_t> rgb(320 * 200 * 3);
    for (;;) {
      vpc::host_render_screen(rgb.data());
      folder.write(rgb.data());
    }
  });
  while (!fs::exists(dir_ / "pds-0004.png")) usleep(100);
  kill(child.pid(), SIGKILL);
  child.finish();
  int temporaries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    io::PngImage image;
    if (name[0] == '.') ++temporaries;
    else EXPECT_EQ(io::read_png(entry.path().string(), image), "") << name;
  }
  EXPECT_LE(temporaries, 1);
  vpc::machine_boot(settings);
  std::vector<uint8_t> rgb(320 * 200 * 3);
  EXPECT_NE(vpc::ScreenshotFolder(dir_.string()).write(rgb.data()), "");
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_NE(entry.path().filename().string()[0], '.');
}

}  // namespace
