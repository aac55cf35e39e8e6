// Palettes: what reaches the DAC ports, the fades' step palettes and step waits,
// palette files, tints, closest colours, remap tables and the default palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/fatal_exit.h"
#include "vpc/observe.h"
#include "zeq/def_pal.h"
#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the trace's depth
#include "zeq/misc.h"
#include "zeq/palette.h"
#include "tests/support/machine.h"

namespace {

using Palette = std::array<uint8_t, 768>;
using DacBlock = std::vector<uint8_t>;  // the data bytes that followed one index write

// Builds a palette of 256 equal entries, three bytes each in the order red, green, blue. Equal
// entries make a wrong value show up at whatever index it occurs.
Palette filled(uint8_t r, uint8_t g, uint8_t b) {
  Palette pal;
  for (size_t n = 0; n < 256; ++n) {
    pal[3 * n] = r;
    pal[3 * n + 1] = g;
    pal[3 * n + 2] = b;
  }
  return pal;
}

// The cast wraps modulo 256, so a ramp longer than 256 bytes starts over: ramp(0, 1) holds 255 at
// byte 255 and 0 at byte 256. ramp(255, -3) reaches 0 at byte 85 and goes on with 253 at byte 86.
Palette ramp(int start, int direction) {
  Palette pal;
  for (size_t j = 0; j < pal.size(); ++j) pal[j] = static_cast<uint8_t>(start + direction * static_cast<int>(j));
  return pal;
}

// Turns a palette of 8-bit components into the 768 bytes expected at the data port. The DAC takes
// six bits a component, so 255 becomes 63 and 3 becomes 0.
DacBlock shifted(const Palette& pal) {
  DacBlock block;
  for (uint8_t component : pal) block.push_back(component >> 2);
  return block;
}

// Each test starts on a new silent machine with the screen set up. A fatal exit is thrown as an
// exception, so a test can catch the one it expects through failure_of, and an unexpected one
// fails the test instead of ending the run.
class Palettes : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_restore_video_mode();
    test_support::boot_silent_machine();
    // Installed before the screen is set up, so that a fatal exit in that call is thrown as well.
    zeq_set_exit_function(throwing_exit);
    screen_set_video_mode();
  }
  void TearDown() override {
    // The tap may hold a pointer to this fixture or to a test's local variables, so it goes first,
    // before restoring the mode can touch any port.
    vpc::set_port_tap(nullptr);
    screen_restore_video_mode();
    zeq_set_exit_function(nullptr);
    __zeq_debug_level = 0;
  }

  // Records every DAC load as one block: the bytes written to 3C9h after a write to 3C8h.
  void record_dac_blocks() {
    // Data bytes are added to the newest block. Those that come before the first index write have
    // no block to go to and are dropped, since back() on an empty vector is undefined.
    vpc::set_port_tap([this](uint16_t port, uint8_t value, bool is_write) {
      if (!is_write) return;
      if (port == 0x3C8) blocks_.emplace_back();
      if (port == 0x3C9 && !blocks_.empty()) blocks_.back().push_back(value);
    });
  }

  // The entry as the machine's DAC holds it: three components from 0 to 63, not the 8-bit values
  // of a palette.
  static std::array<uint8_t, 3> dac(int index) {
    std::array<uint8_t, 3> rgb6;
    vpc::dac_entry(index, rgb6.data());
    return rgb6;
  }

  // Grows until a test clears it. GoogleTest makes a new fixture object for each test, so it
  // starts empty.
  std::vector<DacBlock> blocks_;
};

// ---- Writing the DAC ------------------------------------------------------------------------
TEST_F(Palettes, PutPalWritesIndexAndShiftedComponentsWithDelays) {
  std::vector<std::tuple<uint16_t, uint8_t, bool>> accesses;
  // The value of a read is recorded as 0, because only the place of the delay reads in the
  // sequence matters, not what port 80h returns.
  vpc::set_port_tap([&](uint16_t port, uint8_t value, bool is_write) {
    accesses.emplace_back(port, is_write ? value : 0, is_write);
  });
  // The arguments come down to index 5 and the colour 255, 0, 8, which the shift by two turns into
  // 63, 0, 2.
  screen_put_pal(256 + 5, 255, 256, 512 + 8);  // every argument modulo 256
  vpc::set_port_tap(nullptr);
  // One read of port 80h stands between each write and the next, and none follows the last. The
  // comparison is exact, so an added or missing access fails.
  const std::vector<std::tuple<uint16_t, uint8_t, bool>> expected = {
      {0x3C8, 5, true}, {0x80, 0, false}, {0x3C9, 63, true}, {0x80, 0, false},
      {0x3C9, 0, true}, {0x80, 0, false}, {0x3C9, 2, true}};
  EXPECT_EQ(accesses, expected);
  EXPECT_EQ(dac(5), (std::array<uint8_t, 3>{63, 0, 2}));
}

TEST_F(Palettes, BlockSetPalLoadsAllEntriesFromIndexZeroAfterOneDelay) {
  const Palette pal = ramp(0, 1);
  std::vector<std::pair<uint16_t, bool>> ports;
  // Only the port and the direction are kept. The values are checked afterwards through the DAC's
  // contents.
  vpc::set_port_tap([&](uint16_t port, uint8_t, bool is_write) { ports.emplace_back(port, is_write); });
  screen_block_set_pal(pal.data());
  vpc::set_port_tap(nullptr);
  // One index write, one delay read and 256 x 3 data writes. This has to stop the test on failure,
  // as the next lines index the first two elements.
  ASSERT_EQ(ports.size(), 2u + 768u);
  EXPECT_EQ(ports[0], std::make_pair(uint16_t{0x3C8}, true));
  EXPECT_EQ(ports[1], std::make_pair(uint16_t{0x80}, false));
  // No test of the index value is needed: had loading begun anywhere but at entry 0, the triplets
  // would sit at the wrong entries here.
  for (int n = 0; n < 256; ++n) {
    EXPECT_EQ(dac(n), (std::array<uint8_t, 3>{static_cast<uint8_t>(pal[3 * n] >> 2),
                                              static_cast<uint8_t>(pal[3 * n + 1] >> 2),
                                              static_cast<uint8_t>(pal[3 * n + 2] >> 2)}));
  }
}

TEST_F(Palettes, LowTwoBitsNeverReachTheDisplay) {
  const Palette threes = filled(3, 3, 3);
  screen_block_set_pal(threes.data());
  for (int n = 0; n < 256; ++n) EXPECT_EQ(dac(n), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(Palettes, BlankPalTurnsEveryEntryBlack) {
  // White goes in first, so that an entry the blanking missed would still read 63 and not pass as
  // black.
  const Palette white = filled(255, 255, 255);
  screen_block_set_pal(white.data());
  screen_blank_pal();
  for (int n = 0; n < 256; ++n) EXPECT_EQ(dac(n), (std::array<uint8_t, 3>{0, 0, 0}));
}

// ---- Fades ---------------------------------------------------------------------------------
TEST_F(Palettes, FadeInLoads63ScaledStepsThenThePalette) {
  const Palette pal = ramp(0, 1);
  record_dac_blocks();
  screen_fade_in_pal(pal.data(), 2);  // below 64: no wait between steps
  // 63 scaled steps and the full palette. Step i is in block i - 1, and there is no all-black
  // block in front.
  ASSERT_EQ(blocks_.size(), 64u);
  for (uint32_t i = 1; i <= 63; ++i) {
    Palette step;
    // The product is taken before the division, which truncates. A component of 255 gives 3 at
    // step 1 and 251 at step 63, so the true 255 comes only with the final load.
    for (size_t j = 0; j < step.size(); ++j) step[j] = static_cast<uint8_t>(pal[j] * i / 64);
    EXPECT_EQ(blocks_[i - 1], shifted(step)) << "step " << i;
  }
  EXPECT_EQ(blocks_.back(), shifted(pal));
}

TEST_F(Palettes, FadeOutOfWhiteStepsDownFromWhiteToBlack) {
  const Palette white = filled(255, 255, 255);
  record_dac_blocks();
  screen_fade_out_pal(white.data(), 2);
  // Steps 64 down to 1, then black. Step 64 is the palette unscaled and lands in block 0.
  ASSERT_EQ(blocks_.size(), 65u);
  for (uint32_t i = 64; i >= 1; --i) {
    const uint8_t component = static_cast<uint8_t>(255 * i / 64);  // 255, 251, 247, ..., 3
    EXPECT_EQ(blocks_[64 - i], shifted(filled(component, component, component))) << "step " << i;
  }
  // Step 1 has the component 3, which the shift already makes 0, so the last two blocks look the
  // same. It is the count of 65 that shows the closing black load is made.
  EXPECT_EQ(blocks_.back(), shifted(filled(0, 0, 0)));
}

TEST_F(Palettes, FadeToMovesEachComponentTowardsTheTarget) {
  const Palette from = ramp(0, 1);
  const Palette to = ramp(255, -3);  // some components rise, some fall
  record_dac_blocks();
  screen_fade_to_pal(from.data(), to.data(), 2);
  // The starting palette, 63 steps between, and the target itself.
  ASSERT_EQ(blocks_.size(), 65u);
  EXPECT_EQ(blocks_.front(), shifted(from));
  for (int i = 1; i <= 63; ++i) {
    Palette step;
    for (size_t j = 0; j < step.size(); ++j) {
      const int a = from[j], b = to[j];
      // The difference is kept positive in both directions, so truncation leaves a value on the
      // side of its start. Byte 200 falls from 200 to 167: at step 32 it is 200 - 33 * 32 / 64 =
      // 184. Byte 0 rises from 0 to 255 and is then at 127.
      step[j] = static_cast<uint8_t>(b < a ? a - (a - b) * i / 64 : a + (b - a) * i / 64);
    }
    EXPECT_EQ(blocks_[i], shifted(step)) << "step " << i;
  }
  EXPECT_EQ(blocks_.back(), shifted(to));
}

TEST_F(Palettes, FadeBetweenEqualPalettesLoadsTheSamePalette65Times) {
  const Palette pal = ramp(7, 5);
  record_dac_blocks();
  screen_fade_to_pal(pal.data(), pal.data(), 2);
  // Equal palettes are no shortcut: with every difference 0 the fade still makes all its loads,
  // and so keeps its usual length.
  ASSERT_EQ(blocks_.size(), 65u);
  for (const DacBlock& block : blocks_) EXPECT_EQ(block, shifted(pal));
}

TEST_F(Palettes, FadeOutIsTracedUnderItsEntryText) {
  const Palette pal = filled(9, 9, 9);
  __zeq_debug_level = 2;
  ::testing::internal::CaptureStdout();
  screen_fade_out_pal(pal.data(), 0);
  const std::string trace = ::testing::internal::GetCapturedStdout();
  __zeq_debug_level = 0;
  // Finding the text at position 0 means the trace starts with it. This entry line has the word
  // "Entering", unlike the plain names in the next test, which is why the fade out is tested
  // apart.
  EXPECT_EQ(trace.rfind("/Entering screen_fade_out_pal\n", 0), 0u) << trace.substr(0, 200);
}

// Each operation's own trace entry comes first, except for the two that are not
// traced: pal_get_default shows only pal_init's, the remap only the closest colour's.
TEST_F(Palettes, OperationsAreTracedUnderTheirOwnNames) {
  // The cases share this palette and the tints change it in place. That does no harm, as only the
  // trace is compared and not the colours.
  Palette pal = filled(9, 9, 9);
  uint8_t* p = pal.data();
  const std::string missing = ::testing::TempDir() + "no_such_palette.qlx";
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"screen_put_pal", [] { screen_put_pal(1, 2, 3, 4); }},
      {"screen_block_set_pal", [&] { screen_block_set_pal(p); }},
      {"pal_init", [] { std::free(pal_init()); }},
      {"pal_copy", [&] { pal_copy(p, p); }},
      {"screen_blank_pal", [] { screen_blank_pal(); }},
      {"screen_fade_in_pal", [&] { screen_fade_in_pal(p, 0); }},
      {"screen_fade_to_pal", [&] { screen_fade_to_pal(p, p, 0); }},
      {"pal_load", [&] { pal_load(missing.c_str()); }},
      {"pal_load_fp", [] {
         // An empty file makes the read fail, which shows that the entry line and the trace's
         // depth are right on the failing path too.
         FILE* empty = std::tmpfile();
         pal_load_fp(empty);
         std::fclose(empty);
       }},
      {"pal_to_grey", [&] { pal_to_grey(p); }},
      {"pal_to_red", [&] { pal_to_red(p); }},
      {"pal_to_green", [&] { pal_to_green(p); }},
      {"pal_to_blue", [&] { pal_to_blue(p); }},
      {"pal_closest_color_rgb", [&] { pal_closest_color_rgb(p, 1, 2, 3); }},
      {"pal_init", [] { std::free(pal_get_default()); }},
      {"pal_closest_color_rgb", [&] { std::free(pal_create_remap_index(p, p)); }},
  };
  for (const auto& [name, operation] : cases) {
    __zeq_debug_level = 2;
    ::testing::internal::CaptureStdout();
    operation();
    const std::string trace = ::testing::internal::GetCapturedStdout();
    __zeq_debug_level = 0;
    // Only the first line is compared, since operations that call others go on to print those
    // calls below it.
    EXPECT_EQ(trace.substr(0, trace.find('\n')), std::string("/") + name) << trace.substr(0, 200);
    // The depth must be back at 0 after each operation, the failed loads included. Otherwise every
    // later trace line would be indented too far.
    EXPECT_EQ(__zeq_stack_end, 0) << name;
  }
  __zeq_debug_level = 2;
  ::testing::internal::CaptureStdout();
  std::free(pal_get_default());
  // The whole output is compared here, so a trace entry of pal_get_default's own would fail even
  // if it came after pal_init's.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "/pal_init\n\\end\n");
  __zeq_debug_level = 0;
}

// The machine's clock in the units the fade's steps wait in. Channel 0 counts from
// boot, so tick n begins at input clock n x 65536.
constexpr uint64_t kStepWaitUs = 5000;  // a fade's step: delay / 64
// 64 x 5000 = 320,000 microseconds for the whole fade, which its 64 steps share out as 5000 each.
constexpr uint32_t kStepDelay = 64 * kStepWaitUs;
constexpr uint64_t kTicksAtMidnight = 0x1800B0;

// The time in nanoseconds at which a tick begins, rounded up so that the clock is never left just
// short of it. Whole seconds and the remainder are converted apart: at midnight's tick there are
// about 1.03e11 input clocks, and multiplying those by 1e9 would overflow 64 bits, while the
// remainder stays below 1.2e15.
uint64_t time_of_tick(uint64_t tick) {
  constexpr uint64_t kHz = 1193182, kNs = 1000000000;
  const uint64_t clocks = tick * 65536;
  return clocks / kHz * kNs + (clocks % kHz * kNs + kHz - 1) / kHz;
}

// Moves the clock forward to an absolute time. The subtraction is unsigned, so a time already past
// would become a huge advance, and the assertion returns before that. It leaves this helper only,
// and the calling test runs on.
void advance_to(uint64_t ns) {
  ASSERT_GE(ns, vpc::machine_time_ns());
  vpc::advance_machine_clock(ns - vpc::machine_time_ns());
}

// The machine's time at each DAC load of a fade (each write of the index register).
std::vector<uint64_t> load_times(const std::function<void()>& fade) {
  std::vector<uint64_t> times;
  // Only the index write is timed. It comes once for each load, so the gap between two entries is
  // one whole step, loading included.
  vpc::set_port_tap([&](uint16_t port, uint8_t, bool is_write) {
    if (port == 0x3C8 && is_write) times.push_back(vpc::machine_time_ns());
  });
  fade();
  vpc::set_port_tap(nullptr);
  return times;
}

// A step begins with a reading of the clock a few port accesses before its load, and
// the wait polls the clock with idle waits of a millisecond: the next load follows
// after the step's share of the delay, and within a millisecond more.
void expect_steps_wait_their_share(const std::vector<uint64_t>& times, size_t from, size_t to) {
  // Checks the gaps inside the half-open range from..to. The gap that leads into load `from` is
  // left out, which lets a caller split the list at an irregular step.
  for (size_t i = from + 1; i < to; ++i) {
    const uint64_t us = (times[i] - times[i - 1]) / 1000;
    EXPECT_GE(us, kStepWaitUs - 5) << "load " << i;
    EXPECT_LE(us, kStepWaitUs + 1020) << "load " << i;
  }
}

TEST_F(Palettes, FadeStepsWaitTheirShareOfTheDelay) {
  const Palette pal = filled(200, 100, 50);
  const std::vector<uint64_t> times = load_times([&] { screen_fade_in_pal(pal.data(), kStepDelay); });
  // 64 loads give 63 gaps to check. The count is asserted first because a fade that stopped early
  // would otherwise pass on fewer gaps.
  ASSERT_EQ(times.size(), 64u);
  expect_steps_wait_their_share(times, 0, times.size());
}

TEST_F(Palettes, FadeStepWaitsSpanTheClockWrap) {
  // The microsecond count passes 2^32 in tick 78196, some 43 steps after tick 78193 begins.
  advance_to(time_of_tick(78193));
  const Palette pal = filled(200, 100, 50);
  const std::vector<uint64_t> times = load_times([&] { screen_fade_out_pal(pal.data(), kStepDelay); });
  ASSERT_EQ(times.size(), 65u);
  // Proves that the fade really ran across the wrap, and was not over before tick 78197. Four
  // ticks are about 220 ms, and the 64 waits take at least 320 ms.
  ASSERT_GT(times[64], time_of_tick(78197));
  expect_steps_wait_their_share(times, 0, times.size());
}

TEST_F(Palettes, FadeStepEndsWhenTheTickCountIsResetAtMidnight) {
  // Midnight comes a tick (about 11 steps) into the fade.
  advance_to(time_of_tick(kTicksAtMidnight - 1));
  const uint64_t midnight = time_of_tick(kTicksAtMidnight);
  const Palette pal = filled(200, 100, 50);
  const std::vector<uint64_t> times = load_times([&] { screen_fade_in_pal(pal.data(), kStepDelay); });
  ASSERT_EQ(times.size(), 64u);
  size_t after = 0;  // the first load after midnight
  while (after < times.size() && times[after] < midnight) ++after;
  // At least two loads must lie on each side of midnight, so that both range checks below have a
  // gap to look at.
  ASSERT_GT(after, 1u);
  ASSERT_LT(after, times.size() - 1);
  // The step that midnight cut short ended at the first reading after it.
  EXPECT_LT(times[after] - midnight, 1020000u);
  // The gap across midnight is shorter than a full wait. A step that went on waiting for its old
  // end time would fail here.
  EXPECT_LT((times[after] - times[after - 1]) / 1000, kStepWaitUs - 5);
  // The two ranges meet at `after` but leave out the gap between after - 1 and after, the short
  // one. The steps on both sides keep their full wait.
  expect_steps_wait_their_share(times, 0, after);
  expect_steps_wait_their_share(times, after, times.size());
}

// ---- Palette files -----------------------------------------------------------------------------
class PaletteFiles : public Palettes {
 protected:
  // Writes byte `at` as at * 7 modulo 256 and returns the path, and the caller removes the file.
  // As 7 is odd, 256 bytes in a row all differ, so data read from a shifted position does not
  // match.
  std::string write_file(const char* name, size_t bytes) {
    const std::string path = ::testing::TempDir() + name;
    FILE* fp = std::fopen(path.c_str(), "wb");
    for (size_t at = 0; at < bytes; ++at) std::fputc(static_cast<int>((at * 7) & 0xFF), fp);
    std::fclose(fp);
    return path;
  }
};

TEST_F(PaletteFiles, LongerFileGivesItsFirst768Bytes) {
  const std::string path = write_file("pal_1000.qlx", 1000);
  uint8_t* pal = pal_load(path.c_str());
  ASSERT_NE(pal, nullptr);
  for (size_t at = 0; at < 768; ++at) ASSERT_EQ(pal[at], (at * 7) & 0xFF) << "byte " << at;
  // The palette is the caller's to release, with free.
  std::free(pal);
  std::remove(path.c_str());
}

TEST_F(PaletteFiles, ReadFromAnOpenFileLeavesItJustAfterThePalette) {
  const std::string path = write_file("pal_fp.qlx", 1000);
  FILE* fp = std::fopen(path.c_str(), "rb");
  uint8_t* pal = pal_load_fp(fp);
  ASSERT_NE(pal, nullptr);
  // Exactly the palette is consumed, so a caller can read what follows it in the same file. The
  // stream stays open and is closed by the caller.
  EXPECT_EQ(std::ftell(fp), 768);
  std::fclose(fp);
  std::free(pal);
  std::remove(path.c_str());
}

TEST_F(PaletteFiles, ShortFileIsNoPaletteAndSaysHowMuchWasRead) {
  // One byte short of a palette, the nearest length that must be refused.
  const std::string path = write_file("pal_767.qlx", 767);
  __zeq_debug_level = 1;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(pal_load(path.c_str()), nullptr);
  // At level 1 the message stands alone, without the entry and end lines that level 2 adds. It has
  // two bars in front, where the open error has one.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "| | File IO Read 767 bytes.\n");
  std::remove(path.c_str());
}

TEST_F(PaletteFiles, MissingFileIsNoPaletteAndSaysWhich) {
  __zeq_debug_level = 1;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(pal_load("no_such_palette.qlx"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "| no_such_palette.qlx File Open Error.\n");
}

TEST_F(PaletteFiles, FailuresAreSilentAtDebugLevelZero) {
  ::testing::internal::CaptureStdout();
  // The null result is then the only sign of failure, so a caller has to test it.
  EXPECT_EQ(pal_load("no_such_palette.qlx"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// ---- Tints and grey --------------------------------------------------------------------------
struct TintCase {
  const char* name;
  // Changes the 768 bytes in place, as all four tint operations do.
  void (*operation)(uint8_t*);
  std::array<uint8_t, 3> before, after;
};

TEST_F(Palettes, TintsUseTheWeightedSumOfTheComponents) {
  // The cases of one component show its weight: 76 for red, 14 for green, 36 for blue. These add
  // up to 126, yet white gives 127, so the fractions are summed before truncation and not cut off
  // one by one.
  const TintCase cases[] = {
      {"grey of white", pal_to_grey, {255, 255, 255}, {127, 127, 127}},
      {"grey of pure green", pal_to_grey, {0, 255, 0}, {14, 14, 14}},
      {"grey of pure red", pal_to_grey, {255, 0, 0}, {76, 76, 76}},
      {"grey of pure blue", pal_to_grey, {0, 0, 255}, {36, 36, 36}},
      {"red of white", pal_to_red, {255, 255, 255}, {127, 0, 0}},
      {"green of white", pal_to_green, {255, 255, 255}, {0, 127, 0}},
      {"blue of white", pal_to_blue, {255, 255, 255}, {0, 0, 127}},
  };
  for (const TintCase& c : cases) {
    // All entries have the same colour, so comparing whole palettes also shows that none is
    // skipped, entry 0 included.
    Palette pal = filled(c.before[0], c.before[1], c.before[2]);
    c.operation(pal.data());
    EXPECT_EQ(pal, filled(c.after[0], c.after[1], c.after[2])) << c.name;
  }
}

// ---- Matching colours -----------------------------------------------------------------------
TEST_F(Palettes, ClosestColourTiesGoToTheHighestIndex) {
  Palette pal = filled(0, 0, 0);
  // Two exact matches for the request. Both are at distance 0, so only the rule for ties decides
  // between them.
  for (int n : {10, 200}) {
    pal[3 * n] = 40;
    pal[3 * n + 1] = 80;
    pal[3 * n + 2] = 120;
  }
  EXPECT_EQ(pal_closest_color_rgb(pal.data(), 40, 80, 120), 200);
  // 296, -176 and 632 come down to 40, 80 and 120, the same request as before.
  EXPECT_EQ(pal_closest_color_rgb(pal.data(), 40 + 256, 80 - 256, 120 + 512), 200);  // modulo 256
}

TEST_F(Palettes, ClosestColourUsesTheLargestComponentDifferenceAndNeverEntryZero) {
  Palette pal = filled(100, 100, 100);
  pal[0] = 7;  // entry 0 matches exactly, but is never a candidate
  pal[1] = 7;
  pal[2] = 7;
  pal[3 * 50] = 110;  // entry 50 is 10 off in red alone
  pal[3 * 60 + 1] = 95;
  pal[3 * 60 + 2] = 95;  // entry 60 is 5 off in green and blue
  // Entry 60 is at 93 because of its red, the same as the plain entries, and the tie goes to 255.
  // Had the differences been added up, entry 60 would win with 93 + 88 + 88 = 269 against 279.
  EXPECT_EQ(pal_closest_color_rgb(pal.data(), 7, 7, 7), 255);
  // Entry 60 is 2 away, the plain entries 7 and entry 50 is 10.
  EXPECT_EQ(pal_closest_color_rgb(pal.data(), 100, 93, 93), 60);
  // Entry 50 is 2 away in red, while the plain entries and entry 60 are 12 away.
  EXPECT_EQ(pal_closest_color_rgb(pal.data(), 112, 100, 100), 50);
}

TEST_F(Palettes, ClosestColourAgreesWithAPlainSearchOnRandomPalettes) {
  // A fixed seed, so that a failing round and request can be run again with the same colours.
  std::mt19937 random(1234);
  for (int round = 0; round < 50; ++round) {
    Palette pal;
    const int levels = 2 + round % 7;  // few levels: many ties
    // With two levels a component is 0 or 255. With eight, the spacing is 255 / 7 = 36 and the
    // highest value 252.
    for (uint8_t& component : pal) component = static_cast<uint8_t>(random() % levels * (255 / (levels - 1)));
    for (int request = 0; request < 40; ++request) {
      // Requests run from -128 to 383, so that values below 0 and above 255 take part as well.
      const int r = static_cast<int>(random() % 512) - 128, g = static_cast<int>(random() % 512) - 128,
                b = static_cast<int>(random() % 512) - 128;
      int best = 0, best_distance = 1000;
      for (int n = 1; n < 256; ++n) {
        const int d = std::max({std::abs(pal[3 * n] - (r & 0xFF)), std::abs(pal[3 * n + 1] - (g & 0xFF)),
                                std::abs(pal[3 * n + 2] - (b & 0xFF))});
        // The "or equal" lets a later entry replace an earlier one at the same distance, which
        // gives the highest index. The start value of 1000 is above the largest possible distance
        // of 255, so entry 1 is always taken first.
        if (d <= best_distance) best = n, best_distance = d;
      }
      ASSERT_EQ(pal_closest_color_rgb(pal.data(), r, g, b), best) << "round " << round << ", request " << request;
    }
  }
}

TEST_F(Palettes, RemapOfAPaletteWithItselfKeepsUniqueColoursAndPicksTheHighestCopy) {
  Palette pal;
  // Red alone tells these entries apart, so each has a single exact match: itself.
  for (int n = 0; n < 256; ++n) {
    pal[3 * n] = static_cast<uint8_t>(n);
    pal[3 * n + 1] = static_cast<uint8_t>(255 - n);
    pal[3 * n + 2] = 17;
  }
  for (int n : {30, 90, 150}) {  // three copies of one colour
    pal[3 * n] = 1;
    pal[3 * n + 1] = 2;
    pal[3 * n + 2] = 3;
  }
  uint8_t* remap = pal_create_remap_index(pal.data(), pal.data());
  ASSERT_NE(remap, nullptr);
  // Entry 0 is never a candidate for the closest colour, so the table must map 0 to itself as a
  // case of its own.
  EXPECT_EQ(remap[0], 0);
  for (int n = 1; n < 256; ++n) {
    // 30 and 90 move to 150, the highest of the three copies. Every other colour stays where it
    // is.
    const int expected = (n == 30 || n == 90 || n == 150) ? 150 : n;
    EXPECT_EQ(remap[n], expected) << "colour " << n;
  }
  std::free(remap);
}

// ---- The default palette -----------------------------------------------------------------------
TEST_F(Palettes, DefaultPaletteIsTheBiosPaletteScaledWithTheTextColoursAtTheTop) {
  uint8_t* pal = pal_get_default();
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(std::memcmp(pal, __zeq_pal, 768), 0);
  auto entry = [&](int n) { return std::array<uint8_t, 3>{pal[3 * n], pal[3 * n + 1], pal[3 * n + 2]}; };
  EXPECT_EQ(entry(6), (std::array<uint8_t, 3>{168, 84, 0}));    // brown
  // The brightest level is 252 and not 255: it is the six-bit maximum 63 times four.
  EXPECT_EQ(entry(15), (std::array<uint8_t, 3>{252, 252, 252}));
  EXPECT_EQ(entry(23), (std::array<uint8_t, 3>{96, 96, 96}));   // the grey ramp
  EXPECT_EQ(entry(32), (std::array<uint8_t, 3>{0, 0, 252}));    // first block starts at blue
  EXPECT_EQ(entry(44), (std::array<uint8_t, 3>{252, 252, 0}));  // (e, e, a)
  EXPECT_EQ(entry(55), (std::array<uint8_t, 3>{0, 64, 252}));   // (a, b, e) ends the block
  EXPECT_EQ(entry(56), (std::array<uint8_t, 3>{124, 124, 252}));
  EXPECT_EQ(entry(247), (std::array<uint8_t, 3>{44, 48, 64}));  // the last block's (a, b, e)
  // The top eight entries repeat 8 to 15, for example 248 is the dark grey of entry 8.
  for (int n = 248; n < 256; ++n) EXPECT_EQ(entry(n), entry(n - 240)) << "entry " << n;
  pal[0] = 99;  // a copy: the default itself stays
  EXPECT_EQ(__zeq_pal[0], 0);
  std::free(pal);
}

// Every entry, built from how the palette is made: the text colours, the grey ramp,
// then nine blocks that each go round the colour wheel on five levels a < b < c < d < e.
TEST_F(Palettes, DefaultPaletteHoldsEveryEntryOfTheBiosLayout) {
  using Rgb = std::array<uint8_t, 3>;
  const Rgb text[16] = {{0, 0, 0},     {0, 0, 168},    {0, 168, 0},    {0, 168, 168},
                        {168, 0, 0},   {168, 0, 168},  {168, 84, 0},   {168, 168, 168},
                        {84, 84, 84},  {84, 84, 252},  {84, 252, 84},  {84, 252, 252},
                        {252, 84, 84}, {252, 84, 252}, {252, 252, 84}, {252, 252, 252}};
  const uint8_t greys[16] = {0, 20, 32, 44, 56, 68, 80, 96, 112, 128, 144, 160, 180, 200, 224, 252};
  const uint8_t levels[9][5] = {{0, 64, 124, 188, 252},   {124, 156, 188, 220, 252}, {180, 196, 216, 232, 252},
                                {0, 28, 56, 84, 112},     {56, 68, 84, 96, 112},     {80, 88, 96, 104, 112},
                                {0, 16, 32, 48, 64},      {32, 40, 48, 56, 64},      {44, 48, 52, 60, 64}};
  // Level letters of the 24 steps from blue through magenta, red, yellow, green, cyan.
  const char* const wheel[24] = {"aae", "bae", "cae", "dae", "eae", "ead", "eac", "eab",
                                 "eaa", "eba", "eca", "eda", "eea", "dea", "cea", "bea",
                                 "aea", "aeb", "aec", "aed", "aee", "ade", "ace", "abe"};
  // Entries are appended in the order of their index: 0 to 15 here, then the greys at 16 to 31.
  std::vector<Rgb> expected(text, text + 16);
  for (uint8_t grey : greys) expected.push_back({grey, grey, grey});
  // Each block takes 24 entries from 32 on, and a step's letter minus 'a' picks the level. In the
  // first block "eea" is its 13th step, so entry 32 + 12 = 44 is 252, 252, 0. The ninth block ends
  // at entry 247.
  for (const auto& level : levels)
    for (const char* step : wheel)
      expected.push_back({level[step[0] - 'a'], level[step[1] - 'a'], level[step[2] - 'a']});
  expected.insert(expected.end(), text + 8, text + 16);
  // 16 + 16 + 9 x 24 + 8 = 256. The loop below indexes this list, so a wrong length has to stop
  // the test here.
  ASSERT_EQ(expected.size(), 256u);

  uint8_t* pal = pal_get_default();
  ASSERT_NE(pal, nullptr);
  for (int n = 0; n < 256; ++n) {
    EXPECT_EQ((Rgb{pal[3 * n], pal[3 * n + 1], pal[3 * n + 2]}), expected[n]) << "entry " << n;
  }
  std::free(pal);
}

// ---- Fatal misuse -----------------------------------------------------------------------------
std::string failure_of(const std::function<void()>& operation) {
  // Needs the throwing exit function that SetUp installs. An operation that returns normally gives
  // a text that equals no library message, so a missing check shows up as a failed comparison.
  try {
    operation();
  } catch (const Exited& e) {
    return e.message;
  }
  return "no fatal exit";
}

TEST_F(Palettes, MissingArgumentsEndTheProgram) {
  Palette pal = filled(1, 2, 3);
  uint8_t* p = pal.data();
  // Where an operation takes two palettes, each is left out in turn with the other one valid, so
  // one check cannot stand in for the other.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"pal_copy from", [&] { pal_copy(nullptr, p); }},
      {"pal_copy to", [&] { pal_copy(p, nullptr); }},
      {"fade in", [] { screen_fade_in_pal(nullptr, 2); }},
      {"fade to from", [&] { screen_fade_to_pal(nullptr, p, 2); }},
      {"fade to to", [&] { screen_fade_to_pal(p, nullptr, 2); }},
      {"fade out", [] { screen_fade_out_pal(nullptr, 2); }},
      {"pal_load", [] { pal_load(nullptr); }},
      {"pal_load_fp", [] { pal_load_fp(nullptr); }},
      {"grey", [] { pal_to_grey(nullptr); }},
      {"red", [] { pal_to_red(nullptr); }},
      {"green", [] { pal_to_green(nullptr); }},
      {"blue", [] { pal_to_blue(nullptr); }},
      {"closest", [] { pal_closest_color_rgb(nullptr, 1, 2, 3); }},
      {"remap first", [&] { pal_create_remap_index(nullptr, p); }},
      {"remap second", [&] { pal_create_remap_index(p, nullptr); }},
  };
  record_dac_blocks();
  for (const auto& [name, operation] : cases) EXPECT_EQ(failure_of(operation), "NULL Parameter.") << name;
  EXPECT_TRUE(blocks_.empty());  // the fades check before writing anything
}

TEST_F(Palettes, DacWritesAndFadesRequireTheScreen) {
  // Takes back the screen that SetUp set up. The arguments below are valid, so the missing screen
  // is the only reason left to exit.
  screen_restore_video_mode();
  Palette pal = filled(1, 2, 3);
  const uint8_t* p = pal.data();
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"put", [] { screen_put_pal(1, 2, 3, 4); }},
      {"block", [&] { screen_block_set_pal(p); }},
      {"blank", [] { screen_blank_pal(); }},
      {"fade in", [&] { screen_fade_in_pal(p, 2); }},
      {"fade to", [&] { screen_fade_to_pal(p, p, 2); }},
      {"fade out", [&] { screen_fade_out_pal(p, 2); }},
  };
  for (const auto& [name, operation] : cases) {
    EXPECT_EQ(failure_of(operation), "Function Requires Screen Initialisation.") << name;
  }
}

// An exit function that returns: the fade reports the missing screen once and
// returns. A clock that cannot be read must not hold a step's wait for ever, so the
// exit function gives up (by throwing) once it has been called far too often.
std::vector<std::string> returned_exits;
// Stands in for an exit function that does not end the program. It is a plain function without
// captures, so the messages go to a variable outside the fixture, which each use has to clear.
void record_and_return(const char* message) {
  returned_exits.emplace_back(message);
  if (returned_exits.size() > 100) throw std::runtime_error("a fade step waits for ever");
}

TEST_F(Palettes, FadeWithoutAScreenReturnsWhenTheExitFunctionDoes) {
  screen_restore_video_mode();
  zeq_set_exit_function(record_and_return);
  const Palette pal = filled(100, 100, 100);
  // 6400 is 100 for each step, above zero, so a fade that went on without a screen would get as
  // far as its waits.
  const std::vector<std::pair<const char*, std::function<void()>>> fades = {
      {"in", [&] { screen_fade_in_pal(pal.data(), 6400); }},
      {"to", [&] { screen_fade_to_pal(pal.data(), pal.data(), 6400); }},
      {"out", [&] { screen_fade_out_pal(pal.data(), 6400); }},
  };
  record_dac_blocks();
  for (const auto& [name, fade] : fades) {
    returned_exits.clear();
    // Catches the error thrown after too many calls, so an endless wait becomes a failed test with
    // the fade's name and not a hang.
    EXPECT_NO_THROW(fade()) << name;
    // Exactly one message: the fade must stop after its own check and not go on into loads that
    // would each report the screen again.
    EXPECT_EQ(returned_exits, std::vector<std::string>{"Function Requires Screen Initialisation."}) << name;
  }
  EXPECT_TRUE(blocks_.empty());
}

TEST_F(Palettes, BlockSetPalChecksThePalette) {
  // The screen is set up here, so the message can only come from the check of the palette.
  EXPECT_EQ(failure_of([] { screen_block_set_pal(nullptr); }), "NULL Parameter.");
}

}  // namespace
