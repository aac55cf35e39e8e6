// The game binary on the headless host in hostile surroundings: a data file that
// blocks its open or takes ages to decode, a script that never comes or is far longer
// than the usual, a recording that names files outside its folder, too little memory,
// a small stack. Each run ends by the host's own rules, with a line saying why, never
// by a hang or a crash, and changes no file but its screenshots.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "tests/support/process.h"

namespace {

using test_support::GameProcess;
using test_support::ProcessResult;
using test_support::RunDir;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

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

// The time limit holds before the script is read: a script that blocks (a fifo whose
// writer gives one line and then nothing, as `<(sleep 145)` gives nothing) ends the
// run at its time limit, here the one its first line set.
TEST(HostileSurroundings, AScriptThatNeverEndsIsCutOffByTheTimeLimit) {
  RunDir dir("script-fifo");
  const fs::path script = dir.path() / "script.txt";
  ASSERT_EQ(mkfifo(script.c_str(), 0644), 0);
  Clock::time_point started = Clock::now();
  test_support::ChildProcess game([&] { test_support::exec_game(dir.path(), {}); }, dir.path() / "stderr.txt");
  const int writer = open(script.c_str(), O_WRONLY);  // once the game opens it
  ASSERT_GE(writer, 0);
  const std::string first = "time-limit 1\nwait pictures 1\n";
  ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  for (siginfo_t info{}; Clock::now() - started < std::chrono::seconds(10); info = {}) {
    if (waitid(P_PID, static_cast<id_t>(game.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Clock::duration took = Clock::now() - started;
  kill(game.pid(), SIGKILL);  // a game still waiting for its script
  ProcessResult result = game.finish();
  close(writer);
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(result.exit_code(), 124) << result.status;
  std::ifstream in(dir.path() / "stderr.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "headless: the run took longer than its time limit of 1 s of host time (script.txt, while reading its line 3)\n");
}

// Every file under `root`, by its path within it, with its content ("/" for a folder).
std::map<std::string, std::string> files_under(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), root).string()] =
        entry.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A recording from a stranger, replayed in a scratch folder, tries every way a
// screenshot could reach another file: each such line is reported with its number
// before the game starts, the run ends with status 2, and no file changes, inside the
// folder or beside it.
TEST(HostileSurroundings, AHostileRecordingChangesNoFileAndReportsEachRefusedLine) {
  RunDir outside("hostile-recording");
  const fs::path run = outside.path() / "run";
  fs::create_directories(run / "shots");
  for (const char* file : test_support::kDataFiles) fs::copy_file(outside.path() / file, run / file);
  outside.write_file("victim.txt", "the user's own file");
  outside.write_file("x.png", "not even a picture");
  std::ofstream(run / "notes.txt") << "notes beside the game";
  const std::string script =
      "wait pictures 2\n"
      "screenshot fine.png\n"
      "screenshot ../victim.txt\n"                                   // 3
      "screenshot ../x.png\n"                                        // 4
      "screenshot " + (outside.path() / "victim.txt").string() + "\n"  // 5
      "screenshot notes.txt\n"                                       // 6
      "screenshot shots\n"                                           // 7
      "screenshot a\x1b[2Jb.png\n"                                   // 8
      "screenshot a\rb.png\n"                                        // 9
      "screenshot ..\n"                                              // 10
      "exit 0\n";
  std::ofstream(run / "script.txt") << script;
  const auto before = files_under(outside.path());
  test_support::ChildProcess game([&] { test_support::exec_game(run, {}); }, outside.path() / "stderr.txt");
  ProcessResult result = game.finish();
  std::ifstream in(outside.path() / "stderr.txt");
  const std::string errors(std::istreambuf_iterator<char>(in), {});
  fs::remove(outside.path() / "stderr.txt");
  EXPECT_EQ(result.exit_code(), 2) << result.status;
  for (int line = 3; line <= 10; ++line)
    EXPECT_EQ(test_support::occurrences(errors, "headless: script.txt:" + std::to_string(line) + ": "), 1) << line;
  EXPECT_EQ(test_support::occurrences(errors, "\n"), 8) << errors;
  const auto after = files_under(outside.path());
  for (const auto& [name, content] : before)
    EXPECT_TRUE(after.count(name) && after.at(name) == content) << name << " changed";
  for (const auto& [name, content] : after) EXPECT_TRUE(before.count(name)) << name << " was made";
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

// A script that is not a regular file (a pipe) is kept in memory as it is read; when
// that memory runs out the run ends with one line and status 1. The game is given a
// few MiB of address space more than it has once it opens the script, and then 16 MiB
// of a legal script.
TEST(HostileSurroundings, OutOfMemoryEndsTheRunWithOneLineAndStatus1) {
  if (kAddressSanitizer) GTEST_SKIP() << "address limits do not work under AddressSanitizer";
  RunDir dir("out-of-memory");
  const fs::path script = dir.path() / "script.txt";
  ASSERT_EQ(mkfifo(script.c_str(), 0644), 0);
  test_support::ChildProcess game(
      [&] {
        test_support::GameOptions options;
        options.alarm_seconds = 60;
        test_support::exec_game(dir.path(), options);
      },
      dir.path() / "stderr.txt");
  const int writer = open(script.c_str(), O_WRONLY);  // once the game opens it
  ASSERT_GE(writer, 0);
  std::ifstream status("/proc/" + std::to_string(game.pid()) + "/status");
  long vm_kib = 0;
  for (std::string word; status >> word;)
    if (word == "VmSize:") status >> vm_kib;
  ASSERT_GT(vm_kib, 0);
  const rlimit limit{static_cast<rlim_t>(vm_kib + 4096) * 1024, static_cast<rlim_t>(vm_kib + 4096) * 1024};
  ASSERT_EQ(prlimit(game.pid(), RLIMIT_AS, &limit, nullptr), 0);
  std::string text;
  while (text.size() < 16 * 1024 * 1024 - 6) text += "key A\n";
  void (*saved)(int) = signal(SIGPIPE, SIG_IGN);  // the game ends before it has read it all
  for (size_t put = 0; put < text.size();) {
    const ssize_t n = write(writer, text.data() + put, text.size() - put);
    if (n <= 0) break;
    put += static_cast<size_t>(n);
  }
  close(writer);
  signal(SIGPIPE, saved);
  ProcessResult result = game.finish();
  EXPECT_TRUE(result.exited()) << result.status;
  EXPECT_EQ(result.exit_code(), 1);
  EXPECT_EQ(text_of(dir.path() / "stderr.txt"), "vpc: out of memory\n");
}

// A script of any length replays, in little memory: it is read line by line, twice
// (once to check it, once to run it), never held whole. 40 MiB of it here, of which
// the game's commands come last.
TEST(HostileSurroundings, AScriptLongerThanAnyHeldOneReplaysInLittleMemory) {
  RunDir dir("long-script");
  {
    std::ofstream out(dir.path() / "script.txt");
    const std::string padding = "# a comment line of a long recording, as long as a line of mouse motion\n";
    for (size_t size = 0; size < (40u << 20); size += padding.size()) out << padding;
    out << "wait pictures 2\nscreenshot logo.png\nexit 3\n";
  }
  ProcessResult result = test_support::ChildProcess([&] {
                           test_support::GameOptions options;
                           options.alarm_seconds = 60;
                           test_support::exec_game(dir.path(), options);
                         }).finish();
  EXPECT_EQ(result.exit_code(), 3) << result.status;
  EXPECT_TRUE(fs::exists(dir.path() / "logo.png"));
  if (!kAddressSanitizer) {
    EXPECT_LT(result.peak_rss_kb, 20 * 1024);
  }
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
