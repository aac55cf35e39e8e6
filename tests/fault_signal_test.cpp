// The fatal signals reach the running game: each of SIGINT, SIGFPE, SIGSEGV and
// SIGILL, sent while the game sits in its title menu, prints the report with the
// signal's text once and ends the process by that same signal.
#include <gtest/gtest.h>

#include <csignal>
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

TEST_P(FatalSignal, InTheMenuPrintsTheReportOnceAndEndsBySignal) {
  const SignalCase c = GetParam();
  GameProcess game(std::string("signal-") + std::to_string(c.sig));
  game.start(kToTheMenu);
  ASSERT_TRUE(game.wait_for_file("in-menu.png")) << game.error_output();
  ASSERT_EQ(kill(game.pid(), c.sig), 0);
  const ProcessResult r = game.finish();
  EXPECT_TRUE(r.killed_by(c.sig)) << "status " << r.status << "\n" << r.output << game.error_output();
  EXPECT_EQ(r.output.rfind(std::string("PebbleDriftSaga: Internal Error.\n ") + c.text + "\n", 0), 0u) << r.output;
  EXPECT_EQ(occurrences(r.output, "Internal Error."), 1) << r.output;
  // Wherever the signal landed, the report ends with the stack: empty, or a whole dump.
  const bool empty = r.output.ends_with("\nStack Is Empty.\n");
  const bool dumped = r.output.find("\nStack Dump:\n") != std::string::npos && r.output.ends_with("End of Stack Dump.\n");
  EXPECT_TRUE(empty || dumped) << r.output;
}

INSTANTIATE_TEST_SUITE_P(EachSignal, FatalSignal,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT Recieved."}, SignalCase{SIGFPE, "SIGFPE Recieved."},
                                           SignalCase{SIGSEGV, "SIGSEGV Recieved."}, SignalCase{SIGILL, "SIGILL Recieved."}),
                         [](const auto& info) { return std::string(info.param.text).substr(0, 6); });

}  // namespace
