// The machine's own clock and what reads it: channel 0's latch and reload, the
// timer's square wave and rate generator, its read-back command, the BIOS tick count, the retrace bit, the bus time that accesses and copies cost,
// how long an idle wait lasts, and a headless run that comes out the same every time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "tests/support/machine.h"

namespace {

constexpr uint64_t kHz = 1193182;
constexpr uint64_t kNsPerSecond = 1000000000;
constexpr uint64_t kFullScreenCopyNs = kNsPerSecond / 70;  // the bus time of a 64000-byte copy
// Mode 13h's CRT timing: 25.175 MHz dots, 800 a line, 449 lines a frame; the vertical
// retrace is lines 412 and 413.
constexpr uint64_t kDotHz = 25175000;
constexpr uint64_t kFrameDots = 800 * 449;
constexpr uint64_t kRetraceStartDot = 412 * 800, kRetraceEndDot = 414 * 800;

void boot(vpc::Speed speed = vpc::Speed::unthrottled) {
  test_support::boot_silent_machine("vbe2", speed);
}

// The first machine time at which `clocks` input clocks have passed since boot.
uint64_t time_of_clock(uint64_t clocks) { return clocks / kHz * kNsPerSecond + (clocks % kHz * kNsPerSecond + kHz - 1) / kHz; }
// The first machine time at which `dots` of the VGA's dot clock have passed since boot.
uint64_t time_of_dot(uint64_t dots) { return dots / kDotHz * kNsPerSecond + (dots % kDotHz * kNsPerSecond + kDotHz - 1) / kDotHz; }

void advance_to(uint64_t ns) {
  ASSERT_GE(ns, vpc::machine_time_ns());
  vpc::advance_machine_clock(ns - vpc::machine_time_ns());
}

uint16_t latch_count() {
  vpc::outportb(0x43, 0x00);
  uint8_t lo = vpc::inportb(0x40);
  uint8_t hi = vpc::inportb(0x40);
  return static_cast<uint16_t>(hi << 8 | lo);
}

// Channel 0 in the rate generator mode with the BIOS's 65536, as uclock_init sets it.
void rate_generator() {
  vpc::outportb(0x43, 0x34);
  vpc::outportb(0x40, 0x00);
  vpc::outportb(0x40, 0x00);
}

// The read-back command for one channel (0 to 2): its status byte, then its count.
struct Readback {
  uint8_t status;
  uint16_t count;
};
Readback read_back(int channel) {
  vpc::outportb(0x43, static_cast<uint8_t>(0xC0 | 2 << channel));  // count and status
  const uint16_t port = static_cast<uint16_t>(0x40 + channel);
  Readback r;
  r.status = vpc::inportb(port);
  uint8_t lo = vpc::inportb(port);
  r.count = static_cast<uint16_t>(vpc::inportb(port) << 8 | lo);
  return r;
}

uint32_t tick_count() { return vpc::far_peek32(vpc::first_megabyte_selector(), 0x46C); }

// The microsecond reading a program makes of the two: ticks of 54925 us, counts of
// 0.8381 us elapsed in the present tick.
uint32_t microseconds() {
  vpc::disable();
  uint16_t l = latch_count();
  uint32_t t = tick_count();
  vpc::enable();
  uint32_t a = t * 54925u;
  return a + ((65535u - l) * 8381u + a % 10000u) / 10000u;
}

// ---- The timer and the tick count ---------------------------------------------------

// Channel 0 as the BIOS leaves it: the square wave of 65536, two counts a clock.
TEST(PlatformTimer, LatchAndTickCountFollowTheMachineClock) {
  struct Point {
    uint64_t clocks;  // since boot; channel 0 counts 65536 from boot
    uint16_t count;
    uint32_t ticks;
  };
  const Point points[] = {
      {100, 65336, 0},
      {65530, 12, 0},
      {65536 * 2 + 3, 65530, 2},
      {65536 * 1234 + 32768, 0, 1234},             // the reload value, the second time in the tick
      {65536ull * 0x1800AF + 1, 65534, 0x1800AF},  // the last tick before midnight
      {65536ull * 0x1800B0 + 5, 65526, 0},         // midnight: the tick count starts again
  };
  boot();
  EXPECT_EQ(vpc::conventional_memory()[0x470], 0);
  for (const Point& p : points) {
    advance_to(time_of_clock(p.clocks));
    EXPECT_EQ(latch_count(), p.count) << "clock " << p.clocks;
    EXPECT_EQ(tick_count(), p.ticks) << "clock " << p.clocks;
  }
  EXPECT_EQ(vpc::conventional_memory()[0x470], 1);  // the BIOS's midnight flag
}

TEST(PlatformTimer, TickCountRisesAtEighteenPointTwoHertz) {
  boot();
  vpc::advance_machine_clock(kNsPerSecond / 4);
  EXPECT_EQ(tick_count(), 4u);  // 250 ms is 4.55 ticks
  vpc::advance_machine_clock(kNsPerSecond * 3 / 4);
  EXPECT_EQ(tick_count(), 18u);
}

TEST(PlatformTimer, LatchHoldsTheCountUntilBothBytesAreRead) {
  boot();
  rate_generator();
  vpc::outportb(0x43, 0x00);
  uint8_t lo = vpc::inportb(0x40);
  vpc::advance_machine_clock(2000000);
  vpc::outportb(0x43, 0x00);  // a second latch before the first is read is ignored
  uint8_t hi = vpc::inportb(0x40);
  uint16_t first = static_cast<uint16_t>(hi << 8 | lo);
  uint16_t second = latch_count();
  // 2 ms and the accesses between are about 2390 counts.
  EXPECT_NEAR(static_cast<uint16_t>(first - second), 2390, 10);
}

// The square wave's count, output and status through a period, and the microsecond
// reading of a program that reads it before setting the rate generator: it steps back
// at the half tick, where the count passes 65536 (read as 0) again.
TEST(PlatformTimer, SquareWaveCountsByTwoAndPassesTheReloadValueTwiceATick) {
  struct Point {
    uint64_t clocks;
    uint16_t count;
    bool output;
    uint32_t ticks;
  };
  const Point points[] = {  // a tick apart, as reading them takes time
      {100, 65336, true, 0},
      {65536 + 32767, 2, true, 1},
      {65536 * 2 + 32768, 0, false, 2},
      {65536 * 3 + 32769, 65534, false, 3},
      {65536 * 4 + 65530, 12, false, 4},
      {65536 * 6, 0, true, 6},
  };
  boot();
  for (const Point& p : points) {
    advance_to(time_of_clock(p.clocks));
    const Readback r = read_back(0);
    EXPECT_EQ(r.count, p.count) << "clock " << p.clocks;
    EXPECT_EQ(r.status, (p.output ? 0x80 : 0) | 0x36) << "clock " << p.clocks;  // low then high, mode 3
    EXPECT_EQ(tick_count(), p.ticks) << "clock " << p.clocks;
  }
  boot();
  advance_to(time_of_clock(32760));
  const uint32_t before_half = microseconds();
  advance_to(time_of_clock(32769));
  EXPECT_LT(microseconds(), before_half);
}

// Channel 2 (no interrupt behind it) in either mode with a short odd count, through
// its periods: the square wave's halves of 3 and 2 clocks, the rate generator's one
// low clock.
TEST(PlatformTimer, ModesTwoAndThreeWithAnOddCount) {
  struct Case {
    uint8_t command;
    uint16_t counts[5];  // in the period's clocks 0 to 4
    bool outputs[5];
  };
  const Case cases[] = {
      {0xB6, {5, 4, 2, 5, 2}, {true, true, true, false, false}},
      {0xB4, {4, 3, 2, 1, 0}, {true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << std::hex << int{c.command});
    boot();
    vpc::outportb(0x43, c.command);
    EXPECT_EQ(read_back(2).status & 0x40, 0x40);  // null count: waiting for its count
    vpc::outportb(0x42, 5);
    const uint64_t loaded_at = vpc::machine_time_ns();
    vpc::outportb(0x42, 0);
    const uint64_t anchor = loaded_at / kNsPerSecond * kHz + loaded_at % kNsPerSecond * kHz / kNsPerSecond;
    for (uint64_t phase = 0; phase < 5; ++phase) {
      advance_to(time_of_clock(anchor + 10 * (phase + 1) + phase));  // whole periods on, as reading takes
      const Readback r = read_back(2);
      EXPECT_EQ(r.count, c.counts[phase]) << "clock " << phase;
      EXPECT_EQ(r.status, (c.outputs[phase] ? 0x80 : 0) | (c.command & 0x3F)) << "clock " << phase;
    }
  }
}

// D2h-FEh: each channel whose bit is set latches its count (bit 5 clear) and its status
// (bit 4 clear); a latch not yet read keeps its value.
TEST(PlatformTimer, ReadBackLatchesTheChosenChannelsUntilRead) {
  boot();
  advance_to(time_of_clock(1000));
  vpc::outportb(0x43, 0xDA);  // the counts of channels 0 and 2
  advance_to(time_of_clock(3000));
  vpc::outportb(0x43, 0xD2);  // channel 0 again: its first latch stands
  auto count = [](uint16_t port) {
    uint8_t lo = vpc::inportb(port);
    return static_cast<uint16_t>(vpc::inportb(port) << 8 | lo);
  };
  EXPECT_EQ(count(0x40), 65536 - 2000);
  EXPECT_EQ(count(0x42), 65536 - 2000);
  vpc::outportb(0x43, 0xE4);  // the status of channel 1 alone
  EXPECT_EQ(vpc::inportb(0x41), 0x80 | 0x36);
  EXPECT_NE(vpc::inportb(0x41), 0x80 | 0x36);  // then its count, live
}

TEST(PlatformTimer, ReloadRestartsTheCountAndKeepsTheTicks) {
  boot();
  advance_to(time_of_clock(65536 * 3 + 1000));
  vpc::outportb(0x43, 0x34);  // channel 0, low then high, rate generator
  vpc::outportb(0x40, 0x00);
  vpc::outportb(0x40, 0x10);  // 1000h counts: 291 interrupts a second
  EXPECT_EQ(tick_count(), 3u);
  vpc::advance_machine_clock(time_of_clock(10 * 0x1000) + 10000);
  EXPECT_EQ(tick_count(), 13u);
}

// Readings taken between idle waits and accesses never go back, and never step ahead of
// the machine's time between them (a tick count that did not belong with its count
// would jump by a tick).
TEST(PlatformTimer, ReadingsFromCountAndTicksRiseSteadilyAcrossTicks) {
  boot();
  rate_generator();
  uint64_t previous_at = vpc::machine_time_ns();
  uint32_t previous = microseconds();
  for (int reads = 0; tick_count() < 3; ++reads) {
    if (reads % 3 == 0) vpc::idle();
    uint64_t at = vpc::machine_time_ns();
    uint32_t now = microseconds();
    ASSERT_GE(now, previous) << "after " << reads << " readings";
    ASSERT_LE(uint64_t{now - previous}, (at - previous_at) / 1000 + 2) << "after " << reads << " readings";
    previous = now;
    previous_at = at;
  }
}

// ---- Bus time and idle waits ------------------------------------------------------------

TEST(PlatformClock, PortAccessesAndScreenCopiesCostBusTimeAtEitherSpeed) {
  std::vector<uint8_t> screen(64000);
  for (vpc::Speed speed : {vpc::Speed::unthrottled, vpc::Speed::period}) {
    boot(speed);
    const uint64_t start = vpc::machine_time_ns();
    for (int i = 0; i < 1000; ++i) vpc::outportb(0x3C9, 0);
    EXPECT_EQ(vpc::machine_time_ns() - start, 1000000u);
    vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, screen.data(), 64000);
    EXPECT_EQ(vpc::machine_time_ns() - start, 1000000u + kFullScreenCopyNs);
    for (int i = 0; i < 64000; ++i) vpc::far_poke8(vpc::first_megabyte_selector(), 0xA0000 + i, 0);
    EXPECT_EQ(vpc::machine_time_ns() - start, 1000000u + 2 * kFullScreenCopyNs);  // byte by byte: the same
  }
}

TEST(PlatformClock, IdleWithNothingPolledLastsUntilTheNextTimerInterrupt) {
  boot();
  for (uint64_t tick = 1; tick <= 3; ++tick) {
    vpc::idle();
    EXPECT_EQ(vpc::machine_time_ns(), time_of_clock(65536 * tick));
    EXPECT_EQ(tick_count(), tick);
  }
}

TEST(PlatformClock, IdleAfterATimerReadingLastsAMillisecond) {
  boot();
  latch_count();
  const uint64_t before = vpc::machine_time_ns();
  vpc::idle();
  EXPECT_EQ(vpc::machine_time_ns() - before, 1000000u);
  vpc::idle();  // nothing polled since the last idle: the timer interrupt
  EXPECT_EQ(vpc::machine_time_ns(), time_of_clock(65536));
}

// The vertical retrace wait of a program: out of a retrace, then into the next one.
TEST(PlatformClock, RetraceWaitTakesTwoIdlesAndEndsAtTheRetraceStart) {
  boot();
  advance_to(time_of_dot(kFrameDots * 3 + kRetraceStartDot) + 1000);  // inside frame 3's retrace
  int idles = 0;
  while (vpc::inportb(0x3DA) & 0x08) vpc::idle(), ++idles;
  // The read after the retrace's end: the vertical sync's 2 lines, 63.6 us, in all.
  EXPECT_EQ(vpc::machine_time_ns(), time_of_dot(kFrameDots * 3 + kRetraceEndDot) + 1000);
  while (!(vpc::inportb(0x3DA) & 0x08)) vpc::idle(), ++idles;
  EXPECT_EQ(idles, 2);
  EXPECT_EQ(vpc::machine_time_ns(), time_of_dot(kFrameDots * 4 + kRetraceStartDot) + 1000);
}

// The VGA's mode-13h frame rate, 25.175 MHz / (800 x 449) = 70.086 Hz: a retrace
// start every 14268.1 us (about 17025 timer counts): 7008 in 100 seconds, where frames
// of 1/70 s would give 7000.
TEST(PlatformClock, RetraceStartsComeAtTheVgasSeventyPointZeroEightSixHertz) {
  boot();
  auto next_retrace_start = [] {
    while (vpc::inportb(0x3DA) & 0x08) vpc::idle();
    while (!(vpc::inportb(0x3DA) & 0x08)) vpc::idle();
    return vpc::machine_time_ns() - 1000;  // when the read that saw it began
  };
  const uint64_t first = next_retrace_start();
  EXPECT_EQ(first, time_of_dot(kRetraceStartDot));
  const uint64_t second = next_retrace_start();
  EXPECT_EQ(second - first, 14268123u);
  int starts = 2;
  while (next_retrace_start() < 100 * kNsPerSecond) ++starts;
  EXPECT_EQ(starts, 7008);
}

TEST(PlatformClock, IdleEndsAtOnceWhenAnInterruptCanBeTaken) {
  static std::vector<uint8_t> bytes;
  bytes.clear();
  boot();
  vpc::InterruptVector vector;
  vector.handler = [] {
    bytes.push_back(vpc::inportb(0x60));
    vpc::outportb(0x20, 0x20);
  };
  vpc::allocate_iret_wrapper(vector);
  vpc::set_protected_mode_vector(9, vector);
  vpc::host_queue_key_byte(0x1E);
  vpc::host_queue_key_byte(0x9E);
  const uint64_t before = vpc::machine_time_ns();
  vpc::idle();
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x1E, 0x9E}));
  EXPECT_EQ(vpc::machine_time_ns() - before, 4000u);  // the handler's accesses alone
  vpc::disable();
  vpc::host_queue_key_byte(0x1F);
  vpc::idle();  // held by the interrupt flag: no interrupt can wake the processor
  EXPECT_EQ(vpc::machine_time_ns(), time_of_clock(65536));
  vpc::enable();
  EXPECT_EQ(bytes.size(), 3u);
}

// ---- A headless run comes out the same every time ---------------------------------------

namespace fs = std::filesystem;

struct RunResult {
  vpc::Counters counters;
  std::vector<std::string> screenshots;
};

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program whose pictures and counters follow the clock: every picture shows the
// microsecond reading, it waits for the retrace between pictures and for a timed
// moment now and then; the script takes screenshots at marks of each counter.
RunResult run_timed_program(const fs::path& dir) {
  std::ofstream(dir / "script.txt") << "grace 100000\n"
                                     << "wait pictures 5\nscreenshot a.png\n"
                                     << "wait idles 37\nscreenshot b.png\n"
                                     << "wait ports 150\nscreenshot c.png\n";
  for (const char* name : {"a.png", "b.png", "c.png"}) fs::remove(dir / name);
  vpc::Settings s;
  s.host = "headless";
  s.speed = vpc::Speed::unthrottled;
  test_support::boot_headless(s, (dir / "script.txt").string(), dir.string());
  vpc::RealModeRegs regs;
  regs.ax = 0x0013;
  vpc::real_mode_int(0x10, regs);

  std::vector<uint8_t> screen(64000);
  for (int picture = 0; picture < 40; ++picture) {
    const uint32_t now = microseconds();
    for (int i = 0; i < 64000; ++i) screen[i] = static_cast<uint8_t>((now >> (i / 8000)) + i / 320);
    vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, screen.data(), 64000);
    vpc::outportb(0x3C8, static_cast<uint8_t>(picture));
    for (int c = 0; c < 3; ++c) vpc::outportb(0x3C9, static_cast<uint8_t>(now >> (4 * c)));
    while (vpc::inportb(0x3DA) & 0x08) vpc::idle();
    while (!(vpc::inportb(0x3DA) & 0x08)) vpc::idle();
    if (picture % 8 == 0) {
      const uint32_t start = microseconds();
      while (microseconds() - start < 7777) vpc::idle();
    }
  }
  RunResult run;
  run.counters = vpc::counters();
  for (const char* name : {"a.png", "b.png", "c.png"}) run.screenshots.push_back(file_bytes(dir / name));
  boot();  // the headless host goes before its files do
  return run;
}

TEST(PlatformClock, SameHeadlessScriptGivesTheSameCountersAndScreenshots) {
  const fs::path dir = fs::temp_directory_path() / ("vpc_clock_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const RunResult first = run_timed_program(dir);
  const RunResult second = run_timed_program(dir);
  fs::remove_all(dir);
  EXPECT_EQ(first.counters.pictures, 40u);
  EXPECT_GT(first.counters.idles, 40u);
  EXPECT_EQ(second.counters.pictures, first.counters.pictures);
  EXPECT_EQ(second.counters.idles, first.counters.idles);
  EXPECT_EQ(second.counters.port_accesses, first.counters.port_accesses);
  for (size_t i = 0; i < first.screenshots.size(); ++i) {
    EXPECT_GT(first.screenshots[i].size(), 100u) << "screenshot " << i;
    EXPECT_TRUE(second.screenshots[i] == first.screenshots[i]) << "screenshot " << i;
  }
}

}  // namespace
