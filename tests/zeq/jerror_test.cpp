// The runtime backbone: trace lines, diagnostic lines, the exit banners, the fatal
// report, the message table, the validators and the fatal-signal handlers.
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string>

#include "tests/support/fatal_exit.h"
#include "tests/support/process.h"
#include "zeq/bblit.h"
#include "zeq/bmisc.h"
#include "zeq/jerror_private.h"
#include "zeq/sprite.h"

namespace {

using namespace test_support;

// The trace depth, debug level, exit handler and title are globals of the whole process, so they
// are put back both before and after a test. A test that ends early with entries still on the
// trace, or with its own exit handler installed, then cannot spoil the next one.
class Runtime : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    __zeq_debug_level = 0;
    __zeq_stack_end = 0;
    __zeq_error_handler = nullptr;
    // Without a title the report names the program "ZeqLib Application", which the tests below
    // that set no title expect.
    screen_set_app_title(nullptr);
  }
};

// At level 2 each traced call prints a line on entry and on return, indented by one "| " for each
// call around it. The buffer is made before the level goes up, so that only the lines of the check
// itself are captured.
TEST_F(Runtime, TraceOfAValidImageCheckNestsTheBufferAndPaletteChecks) {
  uint8_t pixels[4] = {}, palette[768] = {};
  buffer_rec* buff = buff_init(2, 2);
  image img{2, 2, pixels, palette, buff};
  __zeq_debug_level = 2;
  testing::internal::CaptureStdout();
  zeq_check_image(&img);
  const std::string out = testing::internal::GetCapturedStdout();
  __zeq_debug_level = 0;
  buff_free(buff);
  EXPECT_EQ(out,
            "/zeq_check_image\n"
            "| /zeq_check_buffer\n"
            "| \\end\n"
            "| /zeq_check_palette\n"
            "| \\end\n"
            "\\end\n");
  EXPECT_EQ(__zeq_stack_end, 0);
}

TEST_F(Runtime, LevelZeroPrintsNothingAndLevelOneOnlyDiagnosticsAndBanner) {
  // Level 0 must still end with the message, though it prints nothing. Level 1 adds the diagnostic
  // and the banner but none of the enter and leave lines of level 2. The diagnostic is indented
  // once because the validator itself is already on the trace.
  for (char level : {0, 1}) {
    __zeq_debug_level = level;
    testing::internal::CaptureStdout();
    EXPECT_EQ(exit_message_of([] { zeq_check_palette(nullptr); }), "NULL Parameter.");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, level ? "| Palette is NULL\n| Custom Exit:\n" : "") << int(level);
  }
}

TEST_F(Runtime, ValidatorsReportTheirFirstFailingTest) {
  uint8_t pixels[4] = {}, palette[768] = {};
  uint8_t* rows[2] = {pixels, pixels + 2};
  buffer_rec good{2, 2, 0, 0, 1, 1, pixels, rows};
  buffer_rec no_pixels{2, 2, 0, 0, 1, 1, nullptr, rows};
  buffer_rec no_rows{2, 2, 0, 0, 1, 1, pixels, nullptr};
  image no_data{2, 2, nullptr, palette, &good};
  image no_palette{2, 2, pixels, nullptr, &good};
  image no_buffer{2, 2, pixels, palette, nullptr};
  // The image's own fields are valid here, so the failure comes from the nested buffer check, one
  // level deeper in the trace.
  image bad_buffer{2, 2, pixels, palette, &no_rows};
  sprite_data_rec frame{};
  // Two frames count as loaded but the second slot is empty. Frame 1 therefore passes the range
  // test and fails on its NULL record, while frame 2 already fails the range test.
  sprite_data_rec* frames[2] = {&frame, nullptr};
  sprite_system sys{};
  sys.no_sprites = 4;
  sys.number_loaded = 2;
  sys.sprite_data = frames;
  // Copied after the counts are set, so frame 0 is in range and only the missing table can stop
  // it.
  sprite_system no_table = sys;
  no_table.sprite_data = nullptr;

  struct Case {
    const char* what;
    std::function<void()> call;
    const char* printed;  // at debug level 1
    const char* message;
  };
  const Case cases[] = {
      {"no buffer", [] { zeq_check_buffer(nullptr); }, "| NULL buffer_rec ptr\n", "NULL Parameter."},
      {"no pixels", [&] { zeq_check_buffer(&no_pixels); }, "| NULL B_BUFF_PTR()\n", "NULL Parameter."},
      {"no rows", [&] { zeq_check_buffer(&no_rows); }, "| NULL B_OFFSET_PTR\n", "NULL Parameter."},
      {"no image", [] { zeq_check_image(nullptr); }, "| NULL image ptr\n", "NULL Parameter."},
      {"no data", [&] { zeq_check_image(&no_data); }, "| NULL IMG_DATA_PTR\n", "NULL Parameter."},
      {"no palette", [&] { zeq_check_image(&no_palette); }, "| NULL IMG_PALETTE\n", "NULL Parameter."},
      {"no image buffer", [&] { zeq_check_image(&no_buffer); }, "| NULL IMG_BUFFER\n", "NULL Parameter."},
      {"image buffer bad", [&] { zeq_check_image(&bad_buffer); }, "| | NULL B_OFFSET_PTR\n", "NULL Parameter."},
      {"no system", [] { zeq_check_sprite_system(nullptr); }, "| sprite system is NULL\n", "NULL Parameter."},
      {"sprite = count", [&] { zeq_check_sprite(&sys, 4); }, "| Sprite number 4 invalid\n", "Invalid sprite number"},
      {"sprite < 0", [&] { zeq_check_sprite(&sys, -1); }, "| Sprite number -1 invalid\n", "Invalid sprite number"},
      {"frame = loaded", [&] { zeq_check_frame(&sys, 2); }, "| Frame number 2 invalid\n", "Invalid frame number"},
      {"frame < 0", [&] { zeq_check_frame(&sys, -3); }, "| Frame number -3 invalid\n", "Invalid frame number"},
      {"empty frame", [&] { zeq_check_frame(&sys, 1); }, "| Frame 1,record is NULL\n", "NULL Parameter."},
      {"no frame table", [&] { zeq_check_frame(&no_table, 0); }, "| Frame 0,record is NULL\n", "NULL Parameter."},
      {"no palette", [] { zeq_check_palette(nullptr); }, "| Palette is NULL\n", "NULL Parameter."},
  };
  for (const Case& c : cases) {
    __zeq_debug_level = 1;
    testing::internal::CaptureStdout();
    const std::string message = exit_message_of(c.call);
    const std::string out = testing::internal::GetCapturedStdout();
    // The banner is printed at the depth of the validator that failed, so its indent follows the
    // diagnostic's: two bars for the nested buffer check, one for the others. rfind with position
    // 0 serves as a "starts with" test.
    const std::string banner_indent = std::string(c.printed).rfind("| | ", 0) == 0 ? "| | " : "| ";
    EXPECT_EQ(message, c.message) << c.what;
    EXPECT_EQ(out, c.printed + banner_indent + "Custom Exit:\n") << c.what;
    // The exit leaves the validators without a normal return, and their trace entries must be
    // taken off all the same.
    EXPECT_EQ(__zeq_stack_end, 0) << c.what;
  }

  __zeq_debug_level = 1;
  testing::internal::CaptureStdout();
  // The valid side of the same limits: sprite 3 is the last of 4, frame 0 has a record, and the
  // image is complete. Level 1 would show a diagnostic if a test failed wrongly.
  EXPECT_EQ(exit_message_of([&] {
              zeq_check_sprite(&sys, 3);
              zeq_check_frame(&sys, 0);
              uint8_t* img_rows[2] = {pixels, pixels + 2};
              buffer_rec b{2, 2, 0, 0, 1, 1, pixels, img_rows};
              image img{2, 2, pixels, palette, &b};
              zeq_check_image(&img);
            }),
            "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Runtime, MessageTableGivesUnrecognisedOutsideOneToFive) {
  EXPECT_STREQ(zeq_msg(1), "Memory Allocation Failure.");
  EXPECT_STREQ(zeq_msg(2), "NULL Parameter.");
  EXPECT_STREQ(zeq_msg(3), "File I/O Failure.");
  EXPECT_STREQ(zeq_msg(4), "Keyboard Initialisation Failure.");
  EXPECT_STREQ(zeq_msg(5), "Function Requires Screen Initialisation.");
  // 0 and 6 are the nearest codes on either side of the table, and -1 would index in front of it
  // if only the upper limit were tested.
  for (int code : {0, 6, -1}) EXPECT_STREQ(zeq_msg(code), "Unrecognised Failure.") << code;
}

TEST_F(Runtime, TraceStackHoldsTwoHundredFiftyFiveAndRejectsTheNext) {
  static const char* const name = "deep";
  // An exit that throws lets the test go on after the overflow and look at the depth.
  zeq_set_exit_function(throwing_exit);
  // A deque builds each scope in place and does not move the earlier ones as it grows, so each
  // scope enters the trace once and leaves it once.
  std::deque<__zeq_trace_scope> entries;
  for (int i = 0; i < 255; ++i) entries.emplace_back(name);
  EXPECT_EQ(__zeq_stack_end, 255);
  std::string message;
  try {
    // The 256th entry must be refused with the depth left at 255. If it were counted, the 255
    // removals below would not bring the depth back to 0.
    ZEQ_TRACE(name);
  } catch (const Exited& e) {
    message = e.message;
  }
  EXPECT_EQ(message, "Debug Stack Overflow.");
  EXPECT_EQ(__zeq_stack_end, 255);
  while (!entries.empty()) entries.pop_back();  // innermost first, as the calls return
  EXPECT_EQ(__zeq_stack_end, 0);
  // A leave step that finds the stack empty: an entry made at level 2 (the full steps) whose
  // depth was lost meanwhile.
  static std::string underflow;
  // This handler returns instead of throwing, because the leave step runs in a destructor, and an
  // exception leaving a destructor ends the program. The string is static so that a lambda without
  // captures, which converts to a plain function pointer, can reach it.
  zeq_set_exit_function([](const char* m) { underflow = m; });
  __zeq_debug_level = 2;
  testing::internal::CaptureStdout();
  {
    ZEQ_TRACE(name);
    // The entry made above is now unknown to the stack. Its leave step at the closing brace must
    // report this and keep the depth at 0, not take it to -1.
    __zeq_stack_end = 0;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(underflow, "Debug Stack Underflow.");
  EXPECT_EQ(__zeq_stack_end, 0);
}

// The default exit ends the process, so it runs in a child. The banner carries three bars for the
// three open scopes, the dump lists the outermost call first, and the exit code is 0 in spite of
// the error.
TEST_F(Runtime, DefaultExitAtDepthThreePrintsBannerAndWholeReport) {
  const ProcessResult r = run_in_child([] {
    __zeq_debug_level = 1;
    screen_set_app_title("PebbleDriftSaga");
    ZEQ_TRACE("outer");
    {
      ZEQ_TRACE("middle");
      {
        ZEQ_TRACE("inner");
        zeq_exit("Something failed.");
      }
    }
  });
  ASSERT_TRUE(r.exited());
  EXPECT_EQ(r.exit_code(), 0);
  EXPECT_EQ(r.output,
            "| | | Default Exit:\n"
            "PebbleDriftSaga: Internal Error.\n"
            " Something failed.\n"
            "Stack Dump:\n"
            "outer\n"
            "middle\n"
            "inner\n"
            "End of Stack Dump.\n");
}

TEST_F(Runtime, ReportAtLevelZeroDumpsTheStackOrSaysItIsEmpty) {
  // The name is on the stack although level 0 prints no trace lines: entries are recorded at that
  // level too.
  const ProcessResult r = run_in_child([] { buff_reset_clip_region(nullptr); });
  EXPECT_EQ(r.output,
            "ZeqLib Application: Internal Error.\n NULL Parameter.\n"
            "Stack Dump:\nbuff_reset_clip_region\nEnd of Stack Dump.\n");
  // With no call on the trace, a single line takes the place of the dump's heading, names and end
  // line.
  const ProcessResult empty = run_in_child([] { zeq_exit(zeq_msg(5)); });
  ASSERT_TRUE(empty.exited());
  EXPECT_EQ(empty.exit_code(), 0);
  EXPECT_EQ(empty.output,
            "ZeqLib Application: Internal Error.\n"
            " Function Requires Screen Initialisation.\n"
            "Stack Is Empty.\n");
}

TEST_F(Runtime, CustomExitGetsTheMessageWithoutReportAndNoneRestoresDefault) {
  const ProcessResult custom = run_in_child([] {
    // _exit does not flush stdio buffers, so the handler must flush its line first or the parent
    // would not see it. Status 7 shows that the handler itself ended the process.
    zeq_set_exit_function([](const char* message) {
      std::printf("custom got <%s>\n", message);
      std::fflush(stdout);
      _exit(7);
    });
    __zeq_debug_level = 1;
    ZEQ_TRACE("one");
    zeq_exit("Boom.");
  });
  EXPECT_EQ(custom.exit_code(), 7);
  EXPECT_EQ(custom.output, "| Custom Exit:\ncustom got <Boom.>\n");

  const ProcessResult restored = run_in_child([] {
    // A handler is installed first so that passing nullptr has something to remove. The default
    // report in the output shows that it is gone.
    zeq_set_exit_function(throwing_exit);
    zeq_set_exit_function(nullptr);
    zeq_exit("Boom.");
  });
  EXPECT_EQ(restored.exit_code(), 0);
  EXPECT_EQ(restored.output, "ZeqLib Application: Internal Error.\n Boom.\nStack Is Empty.\n");
}

TEST_F(Runtime, SignalPrintsReportAndTakesItsPreviousCourse) {
  struct Case {
    int sig;
    const char* text;
    // How often the handlers are installed. With 2, the second call finds the library's own
    // handler in place and must not take it for the previous course; the report must still come
    // once and the signal still end the process.
    int setups;
  };
  for (const Case c : {Case{SIGINT, "SIGINT Recieved.", 1}, Case{SIGFPE, "SIGFPE Recieved.", 1},
                       Case{SIGILL, "SIGILL Recieved.", 1}, Case{SIGINT, "SIGINT Recieved.", 2}}) {
    const ProcessResult r = run_in_child([&] {
      // This must come before the setup, since the course in force at that moment is the one the
      // signal takes after the report.
      std::signal(c.sig, SIG_DFL);  // a sanitizer may have taken some signals over
      for (int i = 0; i < c.setups; ++i) __zeq_setup_signals();
      __zeq_debug_level = 1;  // no banner: the handler goes straight to the report
      ZEQ_TRACE("screen_blit_fs_buffer");
      std::raise(c.sig);
    });
    // The process must die by the signal itself, so that its parent sees the true cause and not an
    // ordinary exit code.
    EXPECT_TRUE(r.killed_by(c.sig)) << c.text << " status " << r.status;
    EXPECT_EQ(r.output, std::string("ZeqLib Application: Internal Error.\n ") + c.text +
                            "\nStack Dump:\nscreen_blit_fs_buffer\nEnd of Stack Dump.\n")
        << c.text;
  }
}

}  // namespace
