// The joystick: detection by the one-shots' time-out, counts in reads of port 201h and
// what they cost of the machine's time, positions by the calibration (the centre alone,
// and its ends), the buttons; and the whole of it headless, played by a script's
// joystick lines as a program's calibration asks for them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/fatal_exit.h"
#include "tests/support/machine.h"
#include "tests/support/process.h"
#include "vpc/observe.h"
#include "zeq/joy_private.h"
#include "zeq/misc.h"
#include "zeq/misc_private.h"

namespace {

constexpr uint64_t kUs = 1000;

using test_support::stick;

// A position's one-shot in whole microseconds, rounded up: the reads that count it.
int reads_of(int position) { return static_cast<int>((24000 + 550 * static_cast<uint64_t>(position + 1000) + kUs - 1) / kUs); }

class Joystick : public ::testing::Test {
 protected:
  void boot(const char* profile = "vbe2") {
    test_support::boot_silent_machine(profile);
    __zeq_screen_initted = 0;
    __zeq_joy_axes = 0;
    ASSERT_EQ(screen_set_video_mode(), 1);
  }
  void TearDown() override {
    screen_restore_video_mode();
    __zeq_joy_axes = 0;
  }
  static joy_status status() {
    joy_status s;
    joy_get_status(&s);
    return s;
  }
};

TEST_F(Joystick, DetectionFindsTheAxesWhoseOneShotsEndWithinTheTimeOut) {
  const struct {
    const char* profile;
    bool plugged;
    int found;
    uint64_t cost_us;  // the write and the reads
  } cases[] = {
      {"vbe2", false, 0, 1 + 4000},    // nothing ends: the whole time-out
      {"vbe2", true, 15, 1 + 1124},    // two sticks, the longest axis at its end
      {"nogameport", true, 0, 1 + 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile + std::string(c.plugged ? " plugged" : " none"));
    boot(c.profile);
    if (c.plugged) vpc::host_joystick(stick(0, 1000, -1000, 0));
    const uint64_t before = vpc::machine_time_ns();
    EXPECT_EQ(joy_detect(), c.found);
    EXPECT_EQ(vpc::machine_time_ns() - before, c.cost_us * kUs);
    screen_restore_video_mode();
  }
}

TEST_F(Joystick, EachAxisCountsItsOneShotInReadsOfThePortAndAReadingCostsTheLongest) {
  boot();
  vpc::host_joystick(stick(0, 0, 0, 0));
  ASSERT_EQ(joy_detect(), JOY_STICK_A | JOY_STICK_B);
  const int positions[][4] = {{0, 0, 0, 0}, {-1000, 1000, -500, 500}, {250, -250, 999, -999}};
  for (const auto& p : positions) {
    vpc::host_joystick(stick(p[0], p[1], p[2], p[3]));
    const uint64_t before = vpc::machine_time_ns();
    const joy_status s = status();
    int longest = 0;
    for (int axis = 0; axis < 4; ++axis) {
      EXPECT_EQ(s.raw[axis], reads_of(p[axis])) << "axis " << axis;
      longest = std::max(longest, s.raw[axis]);
    }
    EXPECT_EQ(vpc::machine_time_ns() - before, static_cast<uint64_t>(1 + longest) * kUs);
  }
  EXPECT_EQ(reads_of(-1000), 24);
  EXPECT_EQ(reads_of(0), 574);
  EXPECT_EQ(reads_of(1000), 1124);
}

TEST_F(Joystick, PositionsFollowTheCentreAndTheEndsTheCalibrationRecorded) {
  boot();
  vpc::host_joystick(stick(0, 0, 0, 0));
  ASSERT_EQ(joy_detect(), 15);
  // The centre alone: each side's travel is 15/16 of the centre's 574, so an end reads
  // a little beyond -128 and 127, cut to them.
  const struct {
    int position;
    int centre_only, calibrated;
  } cases[] = {
      {0, 0, 0},        {-1000, -128, -128}, {1000, 127, 127}, {500, 64, 63},
      {-500, -65, -64}, {100, 12, 12},       {-100, -13, -12},
  };
  for (const auto& c : cases) {
    vpc::host_joystick(stick(c.position, c.position, 0, 0));
    const joy_status s = status();
    EXPECT_EQ(s.axis[JOY_X1], c.centre_only) << c.position;
    EXPECT_EQ(s.axis[JOY_Y1], c.centre_only) << c.position;
  }
  // The ends, one corner and then the other; an axis at rest keeps its end.
  vpc::host_joystick(stick(-1000, -1000, 0, 0));
  joy_calibrate_extreme();
  vpc::host_joystick(stick(1000, 1000, 20, 0));
  joy_calibrate_extreme();
  EXPECT_EQ(__zeq_joy_low[JOY_X1], 24);
  EXPECT_EQ(__zeq_joy_high[JOY_Y1], 1124);
  EXPECT_EQ(__zeq_joy_high[JOY_X2], 2 * 574 - 574 / 16) << "20 is within an eighth of the centre";
  for (const auto& c : cases) {
    vpc::host_joystick(stick(c.position, c.position, 0, 0));
    EXPECT_EQ(status().axis[JOY_X1], c.calibrated) << c.position;
  }
  // A new centre forgets the ends.
  vpc::host_joystick(stick(200, 0, 0, 0));
  joy_calibrate_centre();
  EXPECT_EQ(status().axis[JOY_X1], 0);
  EXPECT_EQ(__zeq_joy_low[JOY_X1], reads_of(200) / 16);
}

TEST_F(Joystick, ButtonsAreSetWhilePressedAndOneReadOfThemCostsAMicrosecond) {
  boot();
  EXPECT_EQ(joy_get_buttons(), 0) << "no joystick found yet";
  vpc::host_joystick(stick(0, 0, 0, 0, JOY_BUTTON_2 | JOY_BUTTON_3));
  ASSERT_EQ(joy_detect(), 15);
  const uint64_t before = vpc::machine_time_ns();
  EXPECT_EQ(joy_get_buttons(), JOY_BUTTON_2 | JOY_BUTTON_3);
  EXPECT_EQ(vpc::machine_time_ns() - before, kUs);
  EXPECT_EQ(status().buttons, JOY_BUTTON_2 | JOY_BUTTON_3);
}

TEST_F(Joystick, WithoutAJoystickEverythingReadsZeroAndAPulledOutOneReadsItsCentre) {
  boot();
  joy_status s;
  std::memset(&s, 0x5A, sizeof s);
  joy_get_status(&s);
  const joy_status zero{};
  EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
  joy_calibrate_centre();
  joy_calibrate_extreme();
  EXPECT_EQ(__zeq_joy_axes, 0);
  // Found, then pulled out: the reading times out, and every axis reads 0.
  vpc::host_joystick(stick(700, 0, 0, 0, 1));
  ASSERT_EQ(joy_detect(), 15);
  vpc::host_joystick(vpc::JoystickState{});
  s = status();
  EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
}

TEST_F(Joystick, ItsOperationsAreUntracedAndNeedTheScreen) {
  test_support::boot_silent_machine();
  __zeq_screen_initted = 0;
  joy_status s;
  EXPECT_EQ(exit_message_of([] { joy_detect(); }), "Function Requires Screen Initialisation.");
  EXPECT_EQ(exit_message_of([&] { joy_get_status(&s); }), "Function Requires Screen Initialisation.");
  ASSERT_EQ(screen_set_video_mode(), 1);
  EXPECT_EQ(exit_message_of([] { joy_get_status(nullptr); }), "NULL Parameter.");
  __zeq_debug_level = 2;
  testing::internal::CaptureStdout();
  joy_detect();
  joy_get_status(&s);
  __zeq_debug_level = 0;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---- Headless, through a script's joystick lines ----------------------------------------------

namespace fs = std::filesystem;

// A program's joystick set-up, as a DOS game had it: it looks for a joystick until one
// is plugged in, takes the centre there, asks for the stick in the top-left corner and
// then the bottom-right with button 1, then reads it when button 2 is pressed, and ends
// with button 4. What it found goes to standard output.
void calibrate_and_read() {
  if (screen_set_video_mode() != 1) return;
  int found = 0;
  while (!(found = joy_detect())) vpc::idle();
  auto wait_for = [](int button, bool down) {
    while (((joy_get_buttons() & button) != 0) != down) vpc::idle();
  };
  auto print = [](const char* what) {
    joy_status s;
    joy_get_status(&s);
    std::printf("%s: %d %d %d %d raw %d %d %d %d buttons %d\n", what, s.axis[0], s.axis[1], s.axis[2], s.axis[3],
                s.raw[0], s.raw[1], s.raw[2], s.raw[3], s.buttons);
  };
  std::printf("found %d\n", found);
  print("at rest");
  for (int corner = 0; corner < 2; ++corner) {
    wait_for(JOY_BUTTON_1, true);
    joy_calibrate_extreme();
    wait_for(JOY_BUTTON_1, false);
  }
  wait_for(JOY_BUTTON_2, true);
  print("read");
  wait_for(JOY_BUTTON_4, true);
  std::fflush(stdout);
  screen_restore_video_mode();
}

TEST(JoystickHeadless, AScriptsJoystickLinesPlayTheCalibrationAndTheReading) {
  const fs::path dir = fs::temp_directory_path() / ("pds-joy-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "joystick.vpc") << "wait ms 30\n"
                                         "joystick 0 0 0 0 0                    # plugged in, at rest\n"
                                         "wait ms 20\n"
                                         "joystick -1000 -1000 -1000 -1000 1    # top-left, button 1\n"
                                         "wait ms 20\n"
                                         "joystick 0 0 0 0 0\n"
                                         "wait ms 20\n"
                                         "joystick 1000 1000 1000 1000 1        # bottom-right\n"
                                         "wait ms 20\n"
                                         "joystick 0 0 0 0 0\n"
                                         "wait ms 20\n"
                                         "joystick 500 -250 1000 -1000 2\n"
                                         "wait ms 20\n"
                                         "joystick 0 0 0 0 8\n";
  const test_support::ProcessResult run = test_support::ChildProcess([&] {
                                            vpc::Settings s;
                                            s.host = "headless";
                                            s.speed = vpc::Speed::unthrottled;
                                            test_support::boot_headless(s, (dir / "joystick.vpc").string());
                                            calibrate_and_read();
                                            std::exit(0);
                                          }).finish();
  fs::remove_all(dir);
  EXPECT_EQ(run.exit_code(), 0) << run.output;
  // At rest the centre is the 574 us of a centred axis; calibrated, 849 us is 275 of the
  // 550 to the right end (63), 437 us is 137 of the 550 to the left (-31).
  EXPECT_EQ(run.output,
            "found 15\n"
            "at rest: 0 0 0 0 raw 574 574 574 574 buttons 0\n"
            "read: 63 -31 127 -128 raw 849 437 1124 24 buttons 2\n");
}

}  // namespace
