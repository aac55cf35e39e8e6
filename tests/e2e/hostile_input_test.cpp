// The game binary on the headless host in hostile surroundings: a data file that
// blocks its open or takes ages to decode, too little memory, a small stack. Each run
// ends by the host's own rules, with one line saying why, never by a hang or a crash.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/process.h"

namespace {

using test_support::GameProcess;
using test_support::ProcessResult;
using test_support::RunDir;

using Clock = std::chrono::steady_clock;

// Waits for the game to end, without reaping it (finish() does), and kills it after
// `patience`; gives how long it ran.
Clock::duration run_time(GameProcess& game, Clock::time_point started, std::chrono::seconds patience) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(game.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
      return Clock::now() - started;
    if (Clock::now() - started > patience) {
      kill(game.pid(), SIGKILL);
      return Clock::now() - started;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The title picture's header: the magic, its version, 320 x 200, a skipped pair and a
// black palette; what follows decides how long the decoding takes.
std::string picture_header() {
  std::string header = "GRAVENIXV6.0";
  header += {static_cast<char>(319 >> 4), static_cast<char>(((319 & 15) << 4) | (199 >> 8)), static_cast<char>(199)};
  header += std::string(3, '\0');
  header += std::string(768, '\0');
  return header;
}

// A run that never reaches a pump point still ends by its time limit: blocked in the
// open of a fifo that no one writes, or decoding a picture of 64 GiB of zeros (runs of
// no pixels), which would take a minute.
TEST(HostileSurroundings, TimeLimitEndsARunThatReachesNoPumpPoint) {
  const struct {
    const char* file;
    const char* what;
    int line;  // the font is read before the first picture, the title after the logo
  } cases[] = {{"qlix1.fnt", "fifo", 2}, {"qlix1.qlx", "sparse picture", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameProcess game(std::string("watchdog-") + c.file);
    const std::string path = (game.dir() / c.file).string();
    std::filesystem::remove(path);
    if (std::string(c.what) == "fifo") {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else {
      game.write_file(c.file, picture_header());
      ASSERT_EQ(truncate(path.c_str(), 64ll << 30), 0);
    }
    Clock::time_point started = Clock::now();
    game.start("time-limit 2\nwait pictures 1\nkey Space\nwait pictures 1000000\n");
    Clock::duration took = run_time(game, started, std::chrono::seconds(30));
    ProcessResult result = game.finish();
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_TRUE(result.exited()) << result.status;
    EXPECT_EQ(result.exit_code(), 124);
    EXPECT_EQ(game.error_output(), "headless: the run took longer than its time limit of 2 s of host time (script.txt, at line " +
                                       std::to_string(c.line) + ")\n");
  }
}

// AddressSanitizer reserves far more address space than any limit here leaves, and
// its allocator reports a failure itself instead of throwing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Runs the game on `script` with `resource` (its address space, its stack) limited
// to `limit_kib`.
ProcessResult run_with_limit(const RunDir& dir, const std::string& script, int resource, rlim_t limit_kib) {
  dir.write_file("script.txt", script);
  test_support::ChildProcess game(
      [&] {
        rlimit limit{limit_kib * 1024, limit_kib * 1024};
        if (setrlimit(resource, &limit) != 0) _exit(125);
        test_support::GameOptions options;
        options.alarm_seconds = 60;
        test_support::exec_game(dir.path(), options);
      },
      dir.path() / "stderr.txt");
  return game.finish();
}

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A legal script of 16 MiB (2.8 million key lines) needs some 400 MB once parsed; in
// 250 MB the run ends with one line and status 1, where the game alone runs well.
TEST(HostileSurroundings, OutOfMemoryEndsTheRunWithOneLineAndStatus1) {
  if (kAddressSanitizer) GTEST_SKIP() << "address limits do not work under AddressSanitizer";
  constexpr rlim_t kLimitKib = 250000;
  RunDir dir("out-of-memory");
  ProcessResult small = run_with_limit(dir, "wait pictures 1\nexit 3\n", RLIMIT_AS, kLimitKib);
  EXPECT_TRUE(small.exited() && small.exit_code() == 3) << small.status << text_of(dir.path() / "stderr.txt");

  std::string script;
  while (script.size() < 16 * 1024 * 1024 - 6) script += "key A\n";
  ProcessResult big = run_with_limit(dir, script, RLIMIT_AS, kLimitKib);
  EXPECT_TRUE(big.exited()) << big.status;
  EXPECT_EQ(big.exit_code(), 1);
  EXPECT_EQ(text_of(dir.path() / "stderr.txt"), "vpc: out of memory\n");
}

// With a stack of 64 KiB (ulimit -s 64) the game still runs: through the logo and the
// menu into play, until the script ends the run with its own status.
TEST(HostileSurroundings, SmallStackStillRunsTheGameIntoPlay) {
  RunDir dir("small-stack");
  ProcessResult r = run_with_limit(dir,
                                   "wait pictures 1\nkey Space\nwait pictures 300\nkey Enter\n"
                                   "wait pictures 300\nscreenshot play.png\nexit 3\n",
                                   RLIMIT_STACK, 64);
  EXPECT_TRUE(r.exited() && r.exit_code() == 3) << r.status << text_of(dir.path() / "stderr.txt");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "play.png"));
}

}  // namespace
