// The fatal path under stress: a call trace driven past its 255 entries while the
// screen and keyboard are taken over, so that the fatal path's own restoring steps
// fail again while it runs, and a fatal signal arriving in the same state. Either
// way the report is printed once, whole, and the machine is given back. And a crash
// inside a drawing operation's pixel work at debug level 0 names the operation.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <sys/mman.h>

#include "vpc/observe.h"
#include "tests/support/process.h"
#include "zeq/bmisc.h"
#include "zeq/bline.h"
#include "zeq/bpoint.h"
#include "zeq/bsprite.h"
#include "zeq/jerror_private.h"
#include "zeq/kb_private.h"
#include "zeq/misc.h"
#include "zeq/sprite.h"
#include "tests/support/machine.h"

namespace {

using namespace test_support;

const char* const kDeep = "deep";

// The game's situation: screen and keyboard taken over, its title set; then the trace
// is filled to the brim.
void take_over_machine_and_fill_trace() {
  test_support::boot_silent_machine();
  screen_set_app_title("PebbleDriftSaga");
  if (screen_set_video_mode() != 1) std::abort();
  kb_init();
  static std::deque<__zeq_trace_scope> deep;  // held to the end of the process
  for (int i = 0; i < 255; ++i) deep.emplace_back(kDeep);
}

std::string report_with_full_stack(const char* message) {
  std::string report = std::string("PebbleDriftSaga: Internal Error.\n ") + message + "\nStack Dump:\n";
  for (int i = 0; i < 255; ++i) report += std::string(kDeep) + "\n";
  return report + "End of Stack Dump.\n";
}

TEST(FatalPathFaults, TracePastTwoHundredFiftyFiveEndsWithOverflowReportedOnce) {
  const ProcessResult r = run_in_child([] {
    buffer_rec* buff = noscreen_buff_init(4, 4);  // made before the trace is full
    take_over_machine_and_fill_trace();
    // What the machine looks like once the process ends: the fatal path restored it.
    std::atexit([] {
      std::printf("mode %d, keyboard %s\n", vpc::video_mode(), __zeq_kb_initted ? "taken" : "given back");
      std::fflush(stdout);
    });
    buff_draw_point(buff, 1, 1, 7);  // the 256th entry
  });
  ASSERT_TRUE(r.exited()) << r.status;
  EXPECT_EQ(r.exit_code(), 0);
  EXPECT_EQ(r.output, report_with_full_stack("Debug Stack Overflow.") + "mode 3, keyboard given back\n");
}

TEST(FatalPathFaults, SignalWithFullTraceReportsOnceAndEndsBySignal) {
  const ProcessResult r = run_in_child([] {
    std::signal(SIGSEGV, SIG_DFL);  // the sanitizer's handler is not the course to take
    take_over_machine_and_fill_trace();
    std::raise(SIGSEGV);
  });
  EXPECT_TRUE(r.killed_by(SIGSEGV)) << r.status;
  EXPECT_EQ(r.output, report_with_full_stack("SIGSEGV Recieved."));
}

// A buffer whose row 5 lies in memory that cannot be touched: the pixel work of an operation
// on that row crashes, as it would on a buffer record gone bad.
buffer_rec* buffer_with_a_bad_row() {
  buffer_rec* buff = buff_init(32, 16);
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  buff->offset[5] = static_cast<uint8_t*>(page);
  return buff;
}

struct CrashCase {
  const char* name;
  void (*draw)(buffer_rec* buff);
  const char* stack;  // the report's dump
};

class CrashInPixelWork : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashInPixelWork, ReportsTheOperationOnTheStack) {
  const CrashCase c = GetParam();
  const ProcessResult r = run_in_child([&] {
    std::signal(SIGSEGV, SIG_DFL);  // the sanitizer's handler is not the course to take
    test_support::boot_silent_machine();
    screen_set_app_title("PebbleDriftSaga");
    if (screen_set_video_mode() != 1) std::abort();
    c.draw(buffer_with_a_bad_row());
  });
  EXPECT_TRUE(r.killed_by(SIGSEGV)) << r.status << "\n" << r.output;
  EXPECT_EQ(r.output, std::string("PebbleDriftSaga: Internal Error.\n SIGSEGV Recieved.\nStack Dump:\n") + c.stack +
                          "End of Stack Dump.\n");
}

INSTANTIATE_TEST_SUITE_P(
    AtLevelZero, CrashInPixelWork,
    ::testing::Values(CrashCase{"HLine", [](buffer_rec* b) { buff_draw_h_line(b, 0, 5, 20, 7); },
                                "buff_draw_h_line\nbuff_draw_h_lineNC\n"},
                      CrashCase{"Sprite",
                                [](buffer_rec* b) {
                                  sprite_system* s = sprite_init(1, 1);
                                  buffer_rec* frame = buff_init(4, 4);
                                  buff_fill(frame, 3);
                                  sprite_build_from_buff(s, 0, frame, 0, 0, 3, 3);
                                  sprite_turn_on(s, 0);
                                  sprite_set_xy(s, 0, 2, 5);  // its first row is the bad one
                                  buff_draw_all_sprites(s, b);
                                },
                                "buff_draw_all_sprites\nbuff_draw_sprite\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
