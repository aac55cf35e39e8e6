// The game port and the BIOS's joystick function: each one-shot's length in the
// machine's own time for its axis's position (24 us + 11 us a kOhm of a 100 kOhm
// potentiometer), the buttons, a port with no joystick and a PC with no port, an idle
// that wakes at a one-shot's end, and int 15h function 84h's counts, time and carry.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/machine.h"
#include "vpc/machine.h"
#include "vpc/observe.h"

namespace {

constexpr uint16_t kGamePort = 0x201;
constexpr uint64_t kUs = 1000;
constexpr uint64_t kServiceCallNs = 10 * kUs;  // what any BIOS call costs

using test_support::stick;

// A position's one-shot by the potentiometer's resistance: -1000 is 0 kOhm, 1000 is 100.
uint64_t expected_ns(int position) { return 24 * kUs + 11 * kUs * static_cast<uint64_t>(position + 1000) / 20; }

// Fires the one-shots and polls the port, a microsecond a read, with interrupts held
// off: the machine's time at which each axis's bit was first found clear.
struct Timed {
  uint64_t fired = 0;
  uint64_t clear_at[4] = {};
};
Timed time_one_shots() {
  Timed t;
  vpc::disable();
  t.fired = vpc::machine_time_ns();
  vpc::outportb(kGamePort, 0);
  for (int reads = 0, running = 15; running && reads < 5000; ++reads) {
    const uint64_t now = vpc::machine_time_ns();
    const uint8_t bits = vpc::inportb(kGamePort);
    for (int axis = 0; axis < 4; ++axis)
      if ((running & 1 << axis) && !(bits & 1 << axis)) {
        t.clear_at[axis] = now;
        running &= ~(1 << axis);
      }
  }
  vpc::enable();
  return t;
}

// The first read on the microsecond grid after the write that is at or past the end.
uint64_t first_read_past(uint64_t fired, uint64_t length) { return fired + (length + kUs - 1) / kUs * kUs; }

TEST(GamePort, EachOneShotRunsAsLongAsItsAxisPositionsResistanceMakesIt) {
  const int positions[][4] = {{0, 0, 0, 0}, {-1000, 1000, -500, 500}, {1000, -1000, 250, -250}, {1, -1, 999, -999}};
  for (const auto& p : positions) {
    SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << p[2] << " " << p[3]);
    test_support::boot_silent_machine();
    vpc::host_joystick(stick(p[0], p[1], p[2], p[3]));
    vpc::advance_machine_clock(123456);  // off the microsecond grid of the boot
    const Timed t = time_one_shots();
    for (int axis = 0; axis < 4; ++axis)
      EXPECT_EQ(t.clear_at[axis], first_read_past(t.fired, expected_ns(p[axis]))) << "axis " << axis;
  }
  // The ends and the centre: 24 us, 574 us, 1124 us.
  EXPECT_EQ(expected_ns(-1000), 24 * kUs);
  EXPECT_EQ(expected_ns(0), 574 * kUs);
  EXPECT_EQ(expected_ns(1000), 1124 * kUs);
}

TEST(GamePort, AWriteWhileTheOneShotsRunFiresThemAgain) {
  test_support::boot_silent_machine();
  vpc::host_joystick(stick(0, 0, 0, 0));
  vpc::outportb(kGamePort, 0);
  vpc::advance_machine_clock(500 * kUs);
  const Timed t = time_one_shots();
  EXPECT_EQ(t.clear_at[0], first_read_past(t.fired, 574 * kUs));
}

TEST(GamePort, ButtonsReadZeroWhilePressedInBitsFourToSeven) {
  test_support::boot_silent_machine();
  EXPECT_EQ(vpc::inportb(kGamePort), 0xF0) << "nothing plugged in, never fired";
  for (uint8_t buttons = 0; buttons < 16; ++buttons) {
    vpc::host_joystick(stick(0, 0, 0, 0, buttons));
    EXPECT_EQ(vpc::inportb(kGamePort) >> 4, (~buttons & 15)) << int{buttons};
  }
}

TEST(GamePort, WithNoJoystickTheOneShotsRunOnUntilOneIsPluggedIn) {
  test_support::boot_silent_machine();
  EXPECT_EQ(vpc::inportb(kGamePort) & 15, 0) << "before any write";
  vpc::outportb(kGamePort, 0);
  vpc::advance_machine_clock(100000 * kUs);
  EXPECT_EQ(vpc::inportb(kGamePort), 0xFF);
  // Plugged in, the capacitors charge from then on.
  const uint64_t plugged = vpc::machine_time_ns();
  vpc::host_joystick(stick(-1000, 1000, 0, 0, 1));
  EXPECT_EQ(vpc::inportb(kGamePort), 0xEF);
  vpc::advance_machine_clock(plugged + 24 * kUs - vpc::machine_time_ns());
  EXPECT_EQ(vpc::inportb(kGamePort) & 15, 14);
  // Pulled out while they run, they run on; the buttons read released.
  vpc::host_joystick(vpc::JoystickState{});
  vpc::advance_machine_clock(100000 * kUs);
  EXPECT_EQ(vpc::inportb(kGamePort), 0xFE);
}

TEST(GamePort, AProgramThatIdlesWhileItPollsWakesAtTheNextOneShotsEnd) {
  test_support::boot_silent_machine();
  vpc::host_joystick(stick(0, 1000, 0, 0));
  const uint64_t fired = vpc::machine_time_ns();
  vpc::outportb(kGamePort, 0);
  int idles = 0;
  while (vpc::inportb(kGamePort) & 1) {
    vpc::idle();
    ++idles;
  }
  EXPECT_EQ(idles, 1);
  EXPECT_EQ(vpc::machine_time_ns(), fired + 574 * kUs + kUs);  // the end, then the read that saw it
}

TEST(GamePort, APcWithoutOneLeavesThePortToTheOpenBus) {
  test_support::boot_silent_machine("nogameport");
  vpc::host_joystick(stick(0, 0, 0, 0, 15));
  vpc::outportb(kGamePort, 0);
  vpc::advance_machine_clock(10000 * kUs);
  EXPECT_EQ(vpc::inportb(kGamePort), 0xFF);
  EXPECT_FALSE(vpc::host_joystick_in_use());
}

TEST(GamePort, TheHostLearnsThatTheProgramReadsTheJoystickAtItsFirstRead) {
  for (bool by_bios : {false, true}) {
    test_support::boot_silent_machine();
    vpc::outportb(kGamePort, 0);
    EXPECT_FALSE(vpc::host_joystick_in_use()) << "a write alone";
    if (by_bios) {
      vpc::RealModeRegs r;
      r.ax = 0x8400;
      vpc::real_mode_int(0x15, r);
    } else {
      vpc::inportb(kGamePort);
    }
    EXPECT_TRUE(vpc::host_joystick_in_use()) << by_bios;
  }
}

// ---- int 15h, function 84h ---------------------------------------------------------------

vpc::RealModeRegs int15_84(uint16_t dx) {
  vpc::RealModeRegs r;
  r.ax = 0x8400;
  r.dx = dx;
  r.flags = 0;
  vpc::real_mode_int(0x15, r);
  return r;
}

TEST(JoystickBios, ButtonsComeInAlBitsFourToSevenAsThePortGivesThem) {
  test_support::boot_silent_machine();
  vpc::host_joystick(stick(0, 0, 0, 0, 2));
  const vpc::RealModeRegs r = int15_84(0);
  EXPECT_EQ(r.ax, 0x00D0);
  EXPECT_EQ(r.flags & 1, 0);
}

TEST(JoystickBios, AxesCountTheOneShotsInEightClocksOfTheTimerAndTakeAsLongAsTheLongest) {
  const struct {
    int positions[4];
    uint16_t counts[4];
    uint64_t longest_ns;
  } cases[] = {
      {{0, 0, 0, 0}, {85, 85, 85, 85}, 574 * kUs},
      {{-1000, 1000, -1000, 0}, {3, 167, 3, 85}, 1124 * kUs},
      {{500, -500, 250, -250}, {126, 44, 106, 65}, 849 * kUs},
  };
  for (const auto& c : cases) {
    test_support::boot_silent_machine();
    vpc::host_joystick(stick(c.positions[0], c.positions[1], c.positions[2], c.positions[3]));
    const uint64_t before = vpc::machine_time_ns();
    const vpc::RealModeRegs r = int15_84(1);
    EXPECT_EQ(vpc::machine_time_ns() - before, c.longest_ns + kServiceCallNs);
    EXPECT_EQ(r.ax, c.counts[0]);
    EXPECT_EQ(r.bx, c.counts[1]);
    EXPECT_EQ(r.cx, c.counts[2]);
    EXPECT_EQ(r.dx, c.counts[3]);
    EXPECT_EQ(r.flags & 1, 0);
  }
}

TEST(JoystickBios, CarryIsSetWithNoJoystickAndWithNoGamePort) {
  // Nothing plugged in: every axis times out after 511 counts, 3.43 ms.
  test_support::boot_silent_machine();
  uint64_t before = vpc::machine_time_ns();
  vpc::RealModeRegs r = int15_84(1);
  EXPECT_EQ(r.flags & 1, 1);
  EXPECT_EQ(r.ax | r.bx | r.cx | r.dx, 0);
  EXPECT_EQ(vpc::machine_time_ns() - before, (4088 * 1000000000ull + 1193181) / 1193182 + kServiceCallNs);  // 4088 clocks
  EXPECT_EQ(int15_84(0).flags & 1, 0) << "the buttons read, all released";
  // No game port: the function is not supported.
  for (uint16_t dx : {0, 1}) {
    test_support::boot_silent_machine("nogameport");
    r = int15_84(dx);
    EXPECT_EQ(r.flags & 1, 1);
    EXPECT_EQ(r.ah(), 0x86);
  }
  // Another function, or another subfunction, is not supported either.
  test_support::boot_silent_machine();
  r = int15_84(2);
  EXPECT_EQ(r.flags & 1, 1);
  EXPECT_EQ(r.ah(), 0x86);
}

}  // namespace
