// A soak of the whole game, headless and unthrottled: rounds of the title menu and
// 50000 pictures of play each, with arrow keys held and let go at random (a script
// made from a fixed seed), then the quit dialog. The run must end cleanly, with
// nothing on standard output and no sanitizer or leak report, and its peak memory
// must not grow with the number of rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

#include "io/png_image.h"
#include "tests/support/process.h"

namespace {

using namespace test_support;

constexpr int kPlayPictures = 50000;

// Each round: from the menu into play with N and Enter; arrows held and let go at
// random for a little less than the play loop's 50000 pictures, a screenshot halfway
// to show that play is on; everything let go; the play loop ends by itself and the
// title comes back. After the last round, Escape and Enter (YES) quit.
std::string soak_script(int rounds) {
  std::mt19937 random(424242);
  const char* const arrows[] = {"Up", "Down", "Left", "Right"};
  std::string script = "wait pictures 1\nkey Space\nwait pictures 300\n";
  for (int round = 0; round < rounds; ++round) {
    script += "key N\nkey Enter\n";
    bool held[4] = {};
    int shown = 0;
    bool screenshot_taken = false;
    while (shown < kPlayPictures - 1500) {
      const int arrow = static_cast<int>(random() % 4);
      script += std::string(held[arrow] ? "release " : "press ") + arrows[arrow] + "\n";
      held[arrow] = !held[arrow];
      const int wait = 20 + static_cast<int>(random() % 1500);
      script += "wait pictures " + std::to_string(wait) + "\n";
      shown += wait;
      if (!screenshot_taken && shown > kPlayPictures / 2) {
        script += "screenshot play" + std::to_string(round) + ".png\n";
        screenshot_taken = true;
      }
    }
    for (int arrow = 0; arrow < 4; ++arrow)
      if (held[arrow]) script += std::string("release ") + arrows[arrow] + "\n";
    // Past the end of play (at most 1500 pictures away) and into the menu again.
    script += "wait pictures 2000\n";
  }
  return script + "key Escape\nkey Enter\n";
}

// Most of the play screen is black: the character is small.
bool shows_play(const std::string& path) {
  io::PngImage image;
  if (!io::read_png(path, image).empty() || image.width != 320 || image.height != 200) return false;
  size_t black = 0;
  for (size_t i = 0; i + 2 < image.pixels.size(); i += image.channels)
    black += image.pixels[i] == 0 && image.pixels[i + 1] == 0 && image.pixels[i + 2] == 0;
  return black > 320 * 200 * 9 / 10;
}

ProcessResult soak(int rounds, const std::string& asan_extra = "") {
  GameProcess game("soak-" + std::to_string(rounds));
  game.start(soak_script(rounds), asan_extra);
  ProcessResult r = game.finish();
  const std::string errors = game.error_output();
  EXPECT_TRUE(r.exited() && r.exit_code() == 0) << rounds << " rounds: status " << r.status << "\n" << errors;
  EXPECT_EQ(r.output, "") << rounds << " rounds";
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  for (int round = 0; round < rounds; ++round)
    EXPECT_TRUE(shows_play((game.dir() / ("play" + std::to_string(round) + ".png")).string()))
        << "round " << round << " was not in play halfway";
  return r;
}

// Under AddressSanitizer (with its leak check at the end) this is also the run that
// finds a use after free or a leak anywhere in the menu and play.
TEST(Soak, FiveRoundsOfMenuAndPlayEndCleanly) { soak(5); }

// Each round makes and releases its own sprite system, palette and screenshot; four
// more rounds may cost a page or two of allocator bookkeeping, never a round's worth.
// AddressSanitizer holds freed memory back in its quarantine, which would grow with
// every round: these two runs go without it.
constexpr const char* kNoQuarantine = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
// Even without its quarantine, AddressSanitizer's allocator and shadow memory grow by
// about half a MiB over four more rounds, and its start differs by as much from run to
// run; its leak check at the end of the run above finds a round that keeps its memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kGrowthAllowedKb = 2048;
#else
constexpr long kGrowthAllowedKb = 512;
#endif
// A process's peak differs by up to a MiB from run to run whatever it then does, more
// than the growth allowed: on a loaded machine a one-round run now and then comes out
// that much lower, it seems by whether the C library's allocator has yet opened a
// second arena for the headless host's watchdog thread. The games here run with one
// arena, and the median of three runs of each leaves an odd run out, while a round
// that keeps its memory shows in every run of five.
long median_peak_rss_kb(int rounds) {
  long peaks[3];
  for (long& peak : peaks) peak = soak(rounds, kNoQuarantine).peak_rss_kb;
  std::sort(std::begin(peaks), std::end(peaks));
  return peaks[1];
}

TEST(Soak, PeakMemoryOfFiveRoundsIsThatOfOne) {
  setenv("MALLOC_ARENA_MAX", "1", 1);  // the games started below inherit it
  const long one = median_peak_rss_kb(1);
  const long five = median_peak_rss_kb(5);
  std::printf("peak resident memory, the median of three runs: 1 round %ld KiB, 5 rounds %ld KiB\n", one, five);
  EXPECT_LE(five, one + kGrowthAllowedKb);
  unsetenv("MALLOC_ARENA_MAX");
}

}  // namespace
