// The virtual PC's timer: channel 0's latch and reload, the BIOS tick count beside
// it, and the frozen timer that tests of timed code use.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/host.h"
#include "platform/machine.h"
#include "tests/support/machine.h"

namespace {

void boot() {
  test_support::boot_silent_machine();
}

uint16_t latch_count() {
  pc::outportb(0x43, 0x00);
  uint8_t lo = pc::inportb(0x40);
  uint8_t hi = pc::inportb(0x40);
  return static_cast<uint16_t>(hi << 8 | lo);
}

uint32_t tick_count() { return pc::far_peek32(pc::first_megabyte_selector(), 0x46C); }

// The microsecond reading a program makes of the two: ticks of 54925 us, counts of
// 0.8381 us elapsed in the present tick.
uint32_t microseconds() {
  pc::disable();
  uint16_t l = latch_count();
  uint32_t t = tick_count();
  pc::enable();
  uint32_t a = t * 54925u;
  return a + ((65535u - l) * 8381u + a % 10000u) / 10000u;
}

void program_rate_generator() {
  pc::disable();
  pc::outportb(0x43, 0x34);
  pc::outportb(0x40, 0);
  pc::outportb(0x40, 0);
  pc::enable();
}

TEST(PlatformTimer, FrozenTimerReadsTheGivenTicksAndCount) {
  boot();
  program_rate_generator();
  pc::freeze_timer(1234, 65435);
  EXPECT_EQ(tick_count(), 1234u);
  EXPECT_EQ(latch_count(), 65435);
  EXPECT_EQ(latch_count(), 65435);
  pc::freeze_timer(0, 65535 - 100);
  EXPECT_EQ(microseconds(), 83u);
  pc::unfreeze_timer();
  EXPECT_LT(tick_count(), 1000u);
}

TEST(PlatformTimer, LatchHoldsTheCountUntilBothBytesAreRead) {
  boot();
  program_rate_generator();
  pc::outportb(0x43, 0x00);
  uint8_t lo = pc::inportb(0x40);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  pc::outportb(0x43, 0x00);  // a second latch before the first is read is ignored
  uint8_t hi = pc::inportb(0x40);
  uint16_t first = static_cast<uint16_t>(hi << 8 | lo);
  uint16_t second = latch_count();
  // 2 ms is about 2386 counts; the count went down (or through a reload).
  EXPECT_NE(first, second);
  EXPECT_GE(static_cast<uint16_t>(first - second), 2000);
}

// The host's clock in microseconds, which the machine's timer follows.
int64_t host_microseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TEST(PlatformTimer, ReadingsFromCountAndTicksRiseSteadilyAcrossTicks) {
  boot();
  program_rate_generator();
  uint32_t start_ticks = tick_count();
  int64_t previous_started = host_microseconds();
  uint32_t previous = microseconds();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int reads = 0;
  while (tick_count() < start_ticks + 3 && std::chrono::steady_clock::now() < deadline) {
    int64_t started = host_microseconds();
    uint32_t now = microseconds();
    int64_t ended = host_microseconds();
    ASSERT_GE(now, previous) << "after " << reads << " readings";
    // No step runs ahead of the host time between the two readings (a tick count
    // that does not belong with its count would jump by a tick), however long the
    // host took between them.
    ASSERT_LE(int64_t{now - previous}, ended - previous_started + 10) << "after " << reads << " readings";
    previous = now;
    previous_started = started;
    ++reads;
  }
  EXPECT_GE(tick_count(), start_ticks + 3);
}

TEST(PlatformTimer, TickCountFollowsTheClockAtEighteenPointTwoHertz) {
  boot();
  uint32_t before = tick_count();
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  uint32_t after = tick_count();
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(after - before, 4u);  // 250 ms is 4.55 ticks
  EXPECT_LE(after - before, static_cast<uint32_t>(elapsed * 18.2065) + 1);
}

}  // namespace
