// The microsecond clock read from the timer and the tick count, at chosen points of the
// machine's clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/fatal_exit.h"
#include "vpc/observe.h"
#include "zeq/jerror.h"
#include "zeq/misc.h"
#include "zeq/uclock.h"
#include "tests/support/machine.h"

namespace {

class Clock : public ::testing::Test {
 protected:
  void SetUp() override { boot(); }
  // A fresh machine in mode 13h. Channel 0 restarts when its reload's last byte is
  // written: readings then fall on ticks and counts counted from that point.
  void boot() {
    screen_restore_video_mode();
    test_support::boot_silent_machine();
    zeq_set_exit_function(throwing_exit);
    screen_set_video_mode();
    vpc::set_port_tap([this](uint16_t port, uint8_t, bool is_write) {
      if (port == 0x40 && is_write) restart_ns_ = vpc::machine_time_ns();
    });
    uclock_init();
    vpc::set_port_tap(nullptr);
  }
  void TearDown() override {
    vpc::set_port_tap(nullptr);
    screen_restore_video_mode();
    zeq_set_exit_function(nullptr);
  }

  // Moves the machine's clock on to where the next latch reads `latched` in tick
  // number `ticks` since the restart.
  void move_to(uint32_t ticks, uint16_t latched) {
    constexpr uint64_t kHz = 1193182, kNs = 1000000000;
    const auto clocks_at = [](uint64_t ns) { return ns / kNs * kHz + ns % kNs * kHz / kNs; };
    const uint64_t clocks = clocks_at(restart_ns_) + uint64_t{ticks} * 65536 + (65535u - latched);
    const uint64_t ns = clocks / kHz * kNs + (clocks % kHz * kNs + kHz - 1) / kHz;
    ASSERT_GE(ns, vpc::machine_time_ns());
    vpc::advance_machine_clock(ns - vpc::machine_time_ns());
  }

  uint64_t restart_ns_ = 0;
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
      {1573039, 12345, 499865733}, // the last tick before midnight, wrapped many times
      {1573040, 12345, 44578},     // midnight: the tick count starts again
  };
  for (const Reading& r : readings) {
    boot();  // a reading costs port accesses: some rows lie closer together than that
    move_to(r.ticks, r.latched);
    EXPECT_EQ(uclock_read(), r.microseconds) << "ticks " << r.ticks << ", latched " << r.latched;
  }
}

TEST_F(Clock, ReadingsOneTickApartDifferByATick) {
  move_to(500, 40000);
  const uint32_t before = uclock_read();
  move_to(501, 40000);
  const uint32_t after = uclock_read();
  EXPECT_NEAR(static_cast<double>(after - before), 54925.0, 1.0);
}

TEST_F(Clock, InitSetsRateGeneratorAndReadLatchesChannelZero) {
  std::vector<std::tuple<uint16_t, uint8_t, bool>> accesses;
  vpc::set_port_tap([&](uint16_t port, uint8_t value, bool is_write) {
    if (port == 0x40 || port == 0x43) accesses.emplace_back(port, is_write ? value : 0, is_write);
  });
  uclock_init();
  uclock_read();
  vpc::set_port_tap(nullptr);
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
  __zeq_debug_level = 0;
  EXPECT_EQ(trace, "/uclock_init\n\\end\n/uclock_read\n\\end\n");
}

TEST_F(Clock, BothOperationsRequireTheScreen) {
  screen_restore_video_mode();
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
