// The fatal signals reach the running game: each of SIGINT, SIGFPE, SIGSEGV and
// SIGILL, sent while the game sits in its title menu, prints the report with the
// signal's text once and ends the process by that same signal, also where the game
// was started with the signal ignored (a job in the background, or under nohup).
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/process.h"

namespace {

using namespace test_support;

// Through the logo into the menu, a screenshot to say so, then the menu redraws
// until the signal comes.
constexpr const char* kToTheMenu =
    "wait pictures 1\n"
    "key Space\n"
    "wait pictures 300\n"
    "screenshot in-menu.png\n"
    "wait pictures 1000000000\n";

struct SignalCase {
  int sig;
  const char* text;
};

class FatalSignal : public ::testing::TestWithParam<SignalCase> {};

void expect_one_report_and_the_end_by(const SignalCase& c, const ProcessResult& r, const std::string& errors) {
  EXPECT_TRUE(r.killed_by(c.sig)) << "status " << r.status << "\n" << r.output << errors;
  EXPECT_EQ(r.output.rfind(std::string("PebbleDriftSaga: Internal Error.\n ") + c.text + "\n", 0), 0u) << r.output;
  EXPECT_EQ(occurrences(r.output, "Internal Error."), 1) << r.output;
  // Wherever the signal landed, the report ends with the stack: empty, or a whole dump.
  const bool empty = r.output.ends_with("\nStack Is Empty.\n");
  const bool dumped = r.output.find("\nStack Dump:\n") != std::string::npos && r.output.ends_with("End of Stack Dump.\n");
  EXPECT_TRUE(empty || dumped) << r.output;
}

TEST_P(FatalSignal, InTheMenuPrintsTheReportOnceAndEndsBySignal) {
  const SignalCase c = GetParam();
  GameProcess game(std::string("signal-") + std::to_string(c.sig));
  game.start(kToTheMenu);
  ASSERT_TRUE(game.wait_for_file("in-menu.png")) << game.error_output();
  ASSERT_EQ(kill(game.pid(), c.sig), 0);
  expect_one_report_and_the_end_by(c, game.finish(), game.error_output());
}

// An ignoring disposition survives exec: the game starts with the signal ignored.
TEST_P(FatalSignal, InheritedAsIgnoredStillEndsBySignalAfterOneReport) {
  const SignalCase c = GetParam();
  RunDir dir(std::string("ignored-signal-") + std::to_string(c.sig));
  dir.write_file("script.txt", kToTheMenu);
  GameOptions options;
  options.game_handles_fatal_signals = true;
  options.alarm_seconds = 60;
  ChildProcess game(
      [&] {
        std::signal(c.sig, SIG_IGN);
        exec_game(dir.path(), options);
      },
      dir.path() / "stderr.txt");
  ASSERT_TRUE(game.wait_for_file(dir.path() / "in-menu.png"));
  ASSERT_EQ(kill(game.pid(), c.sig), 0);
  const ProcessResult r = game.finish();
  std::ifstream errors(dir.path() / "stderr.txt");
  expect_one_report_and_the_end_by(c, r, std::string(std::istreambuf_iterator<char>(errors), {}));
}

INSTANTIATE_TEST_SUITE_P(EachSignal, FatalSignal,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT Recieved."}, SignalCase{SIGFPE, "SIGFPE Recieved."},
                                           SignalCase{SIGSEGV, "SIGSEGV Recieved."}, SignalCase{SIGILL, "SIGILL Recieved."}),
                         [](const auto& info) { return std::string(info.param.text).substr(0, 6); });

}  // namespace
