// The period PC's speed: the machine's time paced to the host's clock, the waits
// that go through the host (in one piece, asked again when a host returns early), and
// a pause left out of the pacing. Only lower bounds of time are checked, which a slow
// host meets as well as a fast one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "tests/support/machine.h"

namespace {

std::vector<uint8_t> screen(64000);

void present() { vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, screen.data(), 64000); }

// The host's time that a fresh machine at period speed takes to boot and do `work`.
// The host's clock can fall behind the machine's only by the little that pacing lets
// pass before it waits, whatever the host was doing meanwhile.
double host_milliseconds_to_boot_and(void (*work)()) {
  auto start = std::chrono::steady_clock::now();
  test_support::boot_silent_machine("vbe2", vpc::Speed::period);
  work();
  vpc::inportb(0x80);  // a pump point after the last piece of work has been paced
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double machine_milliseconds() { return vpc::machine_time_ns() / 1e6; }

// The machine may lead the host's clock by this much before the pacing waits it off,
// and a millisecond more before the next boundary looks.
constexpr double kPacingLeadMs = 5;

TEST(PlatformSpeed, PeriodPictureCostsAFrameAtSeventyHertz) {
  double ms = host_milliseconds_to_boot_and([] {
    for (int i = 0; i < 14; ++i) present();
  });
  EXPECT_GE(machine_milliseconds(), 14 * 1000.0 / 70 - 0.01);
  EXPECT_GE(ms, machine_milliseconds() - kPacingLeadMs);
}

TEST(PlatformSpeed, PeriodPortAccessCostsAMicrosecond) {
  double ms = host_milliseconds_to_boot_and([] {
    for (int i = 0; i < 30000; ++i) vpc::outportb(0x3C9, 0);
  });
  EXPECT_GE(machine_milliseconds(), 30.0);
  EXPECT_GE(ms, machine_milliseconds() - kPacingLeadMs);
}

// A loop on the timer's count idles a millisecond at a time, a loop on nothing until
// the next timer interrupt.
TEST(PlatformSpeed, PeriodIdleWaitsInHostTime) {
  double ms = host_milliseconds_to_boot_and([] {
    for (int i = 0; i < 20; ++i) {
      vpc::inportb(0x40);
      vpc::idle();
    }
    for (int i = 0; i < 2; ++i) vpc::idle();
  });
  EXPECT_GE(machine_milliseconds(), 2 * 54.925);  // the second timer interrupt
  EXPECT_GE(ms, machine_milliseconds() - kPacingLeadMs);
}

// A host that counts the waits the machine asks of it, and sleeps them
// as the default does.
struct WaitCount {
  int waits = 0;
};
class CountingHost : public vpc::Host {
 public:
  explicit CountingHost(WaitCount& count) : count_(count) {}
  void wait(uint64_t ns) override {
    ++count_.waits;
    Host::wait(ns);
  }

 private:
  WaitCount& count_;
};

void boot_with(vpc::Speed speed, WaitCount& count) {
  test_support::boot_silent_machine(std::make_unique<CountingHost>(count), speed);
}

TEST(PlatformSpeed, PeriodSpeedWaitsThroughTheHost) {
  WaitCount count;
  boot_with(vpc::Speed::period, count);
  for (int i = 0; i < 2; ++i) vpc::idle();
  int after_idles = count.waits;
  EXPECT_GT(after_idles, 0);
  for (int i = 0; i < 7; ++i) present();
  vpc::inportb(0x80);
  EXPECT_GT(count.waits, after_idles);
}

// A host whose every wait brings mouse movement, as a window does while the mouse moves.
class MovingMouseHost : public vpc::Host {
 public:
  void wait(uint64_t ns) override {
    vpc::host_mouse_motion(1, 0);
    Host::wait(ns);
  }
};

// Input ends a wait early, but the machine's lead over the host stays within a timer
// tick however much input comes.
TEST(PlatformSpeed, PeriodInputCannotLetTheMachineRunAway) {
  auto start = std::chrono::steady_clock::now();
  test_support::boot_silent_machine(std::make_unique<MovingMouseHost>(), vpc::Speed::period);
  for (int i = 0; i < 30; ++i) present();
  vpc::inportb(0x80);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, machine_milliseconds() - 54.925 - 1);
}

// A host that keeps the waits it was asked for, and sleeps them, or returns early
// after `longest` as a host may.
class WaitLog : public vpc::Host {
 public:
  WaitLog(std::vector<uint64_t>& waits, std::chrono::nanoseconds longest) : waits_(waits), longest_(longest) {}
  void wait(uint64_t ns) override {
    waits_.push_back(ns);
    std::this_thread::sleep_for(std::min(std::chrono::nanoseconds(ns), longest_));
  }

 private:
  std::vector<uint64_t>& waits_;
  std::chrono::nanoseconds longest_;
};

// An idle with nothing polled lasts until the timer's next interrupt, 54.9 ms after
// boot: one wait of the host, not a millisecond's slices of it.
TEST(PlatformSpeed, PeriodIdleWaitsInOnePieceUntilTheNextTimerInterrupt) {
  std::vector<uint64_t> waits;
  test_support::boot_silent_machine(std::make_unique<WaitLog>(waits, std::chrono::seconds(1)), vpc::Speed::period);
  vpc::idle();
  vpc::inportb(0x80);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_GT(waits[0], 40000000u);
  EXPECT_LE(waits[0], 54925000u);
}

// A host may end a wait early: the machine asks again for what is left, and the
// host's clock still keeps up with the machine's.
TEST(PlatformSpeed, PeriodWaitEndedEarlyIsAskedAgainForTheRest) {
  std::vector<uint64_t> waits;
  auto start = std::chrono::steady_clock::now();
  test_support::boot_silent_machine(std::make_unique<WaitLog>(waits, std::chrono::milliseconds(5)), vpc::Speed::period);
  vpc::idle();
  vpc::inportb(0x80);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waits.size(), 2u);  // each 5 ms at least, of a 55 ms lead: however slow the host
  EXPECT_TRUE(std::is_sorted(waits.rbegin(), waits.rend())) << "each wait asks for what is left";
  EXPECT_GE(ms, machine_milliseconds() - kPacingLeadMs);
}

// A host that holds the machine still from its first poll for 300 ms of its own time.
class PausingHost : public vpc::Host {
 public:
  void poll() override {
    if (!started_) {
      started_ = true;
      begun_ = std::chrono::steady_clock::now();
      vpc::host_set_paused(true);
    } else if (vpc::host_paused() && std::chrono::steady_clock::now() - begun_ >= std::chrono::milliseconds(300)) {
      vpc::host_set_paused(false);
    }
  }
  void wait(uint64_t ns) override {
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(std::chrono::nanoseconds(ns), kLook));
  }

 private:
  static constexpr std::chrono::milliseconds kLook{10};
  bool started_ = false;
  std::chrono::steady_clock::time_point begun_;
};

// The host's time while it holds the machine still is not the machine's: after a
// pause of 300 ms, 14 pictures still take their 200 ms, not the 150 ms a machine
// making up the pause's lag would take. Nothing of the machine moves in the pause.
TEST(PlatformSpeed, PeriodPauseIsLeftOutOfThePacing) {
  test_support::boot_silent_machine(std::make_unique<PausingHost>(), vpc::Speed::period);
  vpc::idle();  // a boundary: the pause
  EXPECT_FALSE(vpc::host_paused());
  const vpc::Counters after_pause = vpc::counters();
  EXPECT_EQ(after_pause.idles, 1u);
  auto start = std::chrono::steady_clock::now();
  const double machine_before = machine_milliseconds();
  for (int i = 0; i < 14; ++i) present();
  vpc::inportb(0x80);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, machine_milliseconds() - machine_before - 10);
}

TEST(PlatformSpeed, UnthrottledMachineNeverWaits) {
  WaitCount count;
  boot_with(vpc::Speed::unthrottled, count);
  for (int i = 0; i < 200; ++i) {
    vpc::idle();
    present();
  }
  EXPECT_EQ(count.waits, 0);
}

}  // namespace
