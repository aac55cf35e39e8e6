// The microsecond clock read from a frozen timer and tick count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "tests/fatal_exit.h"
#include "platform/host.h"
#include "zeq/jerror.h"
#include "zeq/misc.h"
#include "zeq/uclock.h"
#include "tests/support/machine.h"

namespace {

// Each test gets a freshly booted machine with the screen initialised, since the clock calls end
// in a fatal exit without it. The throwing exit hook goes in before the mode is set, so a fatal
// error from there on surfaces as an exception.
class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_restore_video_mode();
    test_support::boot_silent_machine();
    zeq_set_exit_function(throwing_exit);
    screen_set_video_mode();
  }
  void TearDown() override {
    pc::unfreeze_timer();
    screen_restore_video_mode();
    zeq_set_exit_function(nullptr);
  }
};

struct Reading {
  uint32_t ticks;
  uint16_t latched;
  uint32_t microseconds;
};

TEST_F(Clock, ReadingCombinesTicksAndCountsElapsed) {
  const Reading readings[] = {
      {0, 65535 - 100, 83},        // 100 counts into the first tick
      {0, 0, 54924},               // the last count of a tick ...
      {1, 65535, 54925},           // ... is one below the next tick's start
      {100, 32767, 5519963},       // half a tick
      {78197, 65535, 2929},        // the tick product wraps modulo 2^32
      {1573040, 12345, 499920659}, // near midnight, wrapped many times
  };
  for (const Reading& r : readings) {
    pc::freeze_timer(r.ticks, r.latched);
    EXPECT_EQ(uclock_read(), r.microseconds) << "ticks " << r.ticks << ", latched " << r.latched;
  }
}

TEST_F(Clock, ReadingsOneTickApartDifferByATick) {
  pc::freeze_timer(500, 40000);
  const uint32_t before = uclock_read();
  pc::freeze_timer(501, 40000);
  const uint32_t after = uclock_read();
  EXPECT_NEAR(static_cast<double>(after - before), 54925.0, 1.0);
}

TEST_F(Clock, InitSetsRateGeneratorAndReadLatchesChannelZero) {
  std::vector<std::tuple<uint16_t, uint8_t, bool>> accesses;
  pc::set_port_tap([&](uint16_t port, uint8_t value, bool is_write) {
    // Other ports are ignored. Values read are recorded as 0, because the timer is not frozen here
    // and its count varies from run to run.
    if (port == 0x40 || port == 0x43) accesses.emplace_back(port, is_write ? value : 0, is_write);
  });
  uclock_init();
  uclock_read();
  // The tap holds a reference to the local vector, so it is removed before the test ends.
  pc::set_port_tap(nullptr);
  // 34h selects channel 0, low byte then high byte, mode 2; the two zero bytes load a divisor of
  // 65536. The later 00h latches channel 0, so the two reads that follow take halves of one count.
  const std::vector<std::tuple<uint16_t, uint8_t, bool>> expected = {
      {0x43, 0x34, true}, {0x40, 0x00, true}, {0x40, 0x00, true},
      {0x43, 0x00, true}, {0x40, 0, false},   {0x40, 0, false}};
  EXPECT_EQ(accesses, expected);
}

TEST_F(Clock, BothOperationsAreTracedUnderTheirOwnNames) {
  __zeq_debug_level = 2;
  ::testing::internal::CaptureStdout();
  uclock_init();
  uclock_read();
  const std::string trace = ::testing::internal::GetCapturedStdout();
  // The level is a global that the fixture does not reset, so it goes back to 0 here.
  __zeq_debug_level = 0;
  EXPECT_EQ(trace, "/uclock_init\n\\end\n/uclock_read\n\\end\n");
}

TEST_F(Clock, BothOperationsRequireTheScreen) {
  screen_restore_video_mode();
  // The unary plus turns each lambda into a plain function pointer, giving the list a single
  // element type.
  for (auto operation : {+[] { uclock_init(); }, +[] { (void)uclock_read(); }}) {
    try {
      operation();
      ADD_FAILURE() << "no fatal exit";
    } catch (const Exited& e) {
      EXPECT_EQ(e.message, "Function Requires Screen Initialisation.");
    }
  }
}

}  // namespace
