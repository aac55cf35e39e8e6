// The screen: the VBE probe on every kind of machine, the restore, where screen
// output lands in each mode, the clipped rectangle copy against a brute-force
// reference, fill, retrace, and the fatal path's restore of the video mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fatal_exit.h"
#include "vpc/observe.h"
#include "tests/support/process.h"
#include "zeq/blit.h"
#include "zeq/bmisc.h"
#include "zeq/brect.h"
#include "zeq/kb.h"
#include "zeq/jerror_private.h"
#include "zeq/misc_private.h"
#include "tests/support/machine.h"

namespace {

using namespace test_support;

// A fresh machine of the given kind and a library that has not set the screen up.
void boot(const char* profile_name) {
  test_support::boot_silent_machine(profile_name);
  // Several tests boot more than once in one process, and a set-up that finds the initialised flag
  // on returns at once without probing. Clearing these globals with each new machine makes the
  // next screen_set_video_mode run in full.
  __zeq_screen_initted = 0;
  __zeq_is_13h = 0;
  __zeq_is_linear = 0;
  __zeq_previous_mode = 3;
  _zeq_sel = 0;
  address = 0;
}

// Holds the clean-up and helpers shared by the tests. Buffers from make_buffer belong to the
// fixture, so a test can stop at a failed ASSERT without freeing them itself.
class Screen : public ::testing::Test {
 protected:
  void TearDown() override {
    // These are process-wide globals, so a trace depth, debug level or exit function left by one
    // test would otherwise carry over into the next.
    __zeq_debug_level = 0;
    __zeq_stack_end = 0;
    zeq_set_exit_function(nullptr);
    for (buffer_rec* b : buffers) buff_free(b);
  }
  buffer_rec* make_buffer(int w, int h) {
    buffer_rec* b = buff_init(w, h);
    // Pixels run from 1 to 251 and then start again: i = 250 gives 251 and i = 251 gives 1. No
    // pixel is 0, so on a cleared screen any non-zero byte was copied. As 251 divides none of the
    // widths used, neighbouring rows differ and a copy shifted by a row shows up.
    for (int i = 0; i < w * h; ++i) b->buffer[i] = static_cast<uint8_t>(1 + i % 251);
    buffers.push_back(b);
    return b;
  }
  // Sets the screen up at debug level 1 and gives what it printed.
  static std::string set_up_screen(int& result) {
    // Printing is on just for the set-up call, so the captured text is what the probe itself says.
    // The return value goes out through result because the function returns the text.
    __zeq_debug_level = 1;
    testing::internal::CaptureStdout();
    result = screen_set_video_mode();
    __zeq_debug_level = 0;
    return testing::internal::GetCapturedStdout();
  }
  static const uint8_t* screen_memory() {
    // The mode flag is read at each call, so one test body serves both modes. The answer only
    // means something after a set-up has chosen the mode.
    return __zeq_is_13h ? vpc::conventional_memory() + 0xA0000 : vpc::frame_buffer_memory();
  }
  std::vector<buffer_rec*> buffers;
};

TEST_F(Screen, ProbeChoosesLinearModeOrFallsBackToMode13h) {
  struct Case {
    const char* profile;
    const char* printed;
    bool linear;
  };
  const char* const fell_back =
      "| Found VESA 2.0 interface...\n| Set Linear mode failed\n| Using Mode 13h...\n";
  // Two ways to reach mode 13h are told apart by the text: with no VESA 2.0 interface found, just
  // the last line is printed, while a failure after finding it prints all three. Set-up returns 1
  // in every row, since falling back still counts as success.
  const Case cases[] = {
      {"vbe2", "| Found VESA 2.0 interface...\n| Set Linear mode OK\n", true},
      {"novbe", "| Using Mode 13h...\n", false},
      {"vbe12", "| Using Mode 13h...\n", false},
      {"nolinear", fell_back, false},
      {"mapfail", fell_back, false},
      {"setfail", fell_back, false},
  };
  for (const Case& c : cases) {
    boot(c.profile);
    int result = -1;
    EXPECT_EQ(set_up_screen(result), c.printed) << c.profile;
    EXPECT_EQ(result, 1) << c.profile;
    EXPECT_EQ(__zeq_screen_initted, 1) << c.profile;
    EXPECT_EQ(__zeq_is_linear, c.linear ? 1 : 0) << c.profile;
    EXPECT_EQ(__zeq_is_13h, c.linear ? 0 : 1) << c.profile;
    EXPECT_EQ(vpc::linear_frame_buffer_on(), c.linear) << c.profile;
    if (!c.linear) {
      EXPECT_EQ(vpc::video_mode(), 0x13) << c.profile;
    }
    EXPECT_EQ(__zeq_previous_mode, 3) << c.profile;
  }
}

TEST_F(Screen, LinearProbeQueriesModesInListOrderUpToTheFirstUsableOne) {
  boot("vbe2");
  ASSERT_EQ(screen_set_video_mode(), 1);
  std::vector<uint16_t> video_calls;
  // Only the AX values of interrupt 10h are kept, in call order. The expected list reads: get
  // current mode, controller information, five mode queries, set mode, then scan line length and
  // display start.
  for (const vpc::BiosCall& call : vpc::bios_calls())
    if (call.number == 0x10) video_calls.push_back(call.ax);
  // The default card lists 100h, 101h, 10Dh, 150h and then the usable 153h.
  const std::vector<uint16_t> expected = {0x0F00, 0x4F00, 0x4F01, 0x4F01, 0x4F01, 0x4F01,
                                          0x4F01, 0x4F02, 0x4F06, 0x4F07};
  EXPECT_EQ(video_calls, expected);
  // The fifth entry is the one chosen, which matches the five 4F01 calls above. The list goes on
  // to index 6, so the probe stopped at a usable mode and not at the end of the list.
  EXPECT_EQ(vesa_modes[4], 0x153);
  EXPECT_EQ(vesa_modes[6], -1);
}

TEST_F(Screen, TooSmallTransferBufferFailsWithoutTouchingTheBios) {
  boot("tb511");
  int result = -1;
  EXPECT_EQ(set_up_screen(result), "| Transfer buffer too small\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(__zeq_screen_initted, 0);
  // An empty log shows that the size is checked before the first BIOS call, even before the one
  // that reads the current mode.
  EXPECT_TRUE(vpc::bios_calls().empty());
}

TEST_F(Screen, SecondSetUpIsANoOpAndRestoreGivesTheTextModeBack) {
  boot("vbe2");
  screen_restore_video_mode();  // before any set-up: nothing happens
  EXPECT_TRUE(vpc::bios_calls().empty());
  ASSERT_EQ(screen_set_video_mode(), 1);
  // Comparing the call count before and after shows that the second set-up does no BIOS work,
  // which its return value of 1 alone would not tell.
  const size_t calls = vpc::bios_calls().size();
  EXPECT_EQ(screen_set_video_mode(), 1);
  EXPECT_EQ(vpc::bios_calls().size(), calls);
  screen_restore_video_mode();
  EXPECT_EQ(__zeq_screen_initted, 0);
  EXPECT_EQ(vpc::video_mode(), 3);
  EXPECT_FALSE(vpc::linear_frame_buffer_on());
  EXPECT_EQ(__zeq_is_linear, 1);  // the mode flag stays behind
}

TEST_F(Screen, OutputLandsInVgaMemoryOrTheFrameBuffer) {
  for (const char* profile : {"novbe", "vbe2"}) {
    boot(profile);
    ASSERT_EQ(screen_set_video_mode(), 1);
    buffer_rec* picture = make_buffer(320, 200);
    screen_blit_fs_buffer(picture);
    EXPECT_EQ(std::memcmp(screen_memory(), picture->buffer, 64000), 0) << profile;
    EXPECT_EQ(std::memcmp(vpc::visible_screen(), picture->buffer, 64000), 0) << profile;

    // The colour is wider than a byte on purpose: 0x1FF must be cut to its low byte, 0xFF, in both
    // modes.
    screen_fill(0x1FF);
    int filled = 0;
    for (int i = 0; i < 64000; ++i) filled += screen_memory()[i] == 0xFF;
    EXPECT_EQ(filled, 64000) << profile;
    screen_clear();
    int cleared = 0;
    for (int i = 0; i < 64000; ++i) cleared += screen_memory()[i] == 0;
    EXPECT_EQ(cleared, 64000) << profile;
  }
}

// What a clipped copy must do: every source pixel inside both the rectangle and the
// source clip, placed relative to the rectangle's corner, if it falls on the screen.
std::vector<uint8_t> reference_copy(const std::vector<uint8_t>& screen, int x, int y,
                                    const buffer_rec* s, int x1, int y1, int x2, int y2) {
  // Starting from the given screen keeps each pixel the copy doesn't reach as it was.
  std::vector<uint8_t> out = screen;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  for (int sy = y1; sy <= y2; ++sy)
    for (int sx = x1; sx <= x2; ++sx) {
      // Both clip edges are inclusive. The test comes before the pixel is read, so rectangle
      // corners outside the clip are not used as indexes.
      if (sx < s->cx1 || sx > s->cx2 || sy < s->cy1 || sy > s->cy2) continue;
      // The offset counts from the rectangle's corner, not from the clip's edge. With x = 0, x1 =
      // 0 and a clip starting at column 50, source column 50 lands on screen column 50, not 0.
      const int dx = x + sx - x1, dy = y + sy - y1;
      if (dx < 0 || dx >= 320 || dy < 0 || dy >= 200) continue;
      out[dy * 320 + dx] = s->offset[sy][sx];
    }
  return out;
}

TEST_F(Screen, ClippedCopyKeepsToSourceClipAndScreenEdges) {
  boot("vbe2");
  ASSERT_EQ(screen_set_video_mode(), 1);
  buffer_rec* source = make_buffer(100, 10);
  const std::vector<uint8_t> blank(64000, 0);
  // Clearing first makes each result independent of the copy before it, and lets the random cases
  // use a blank screen as the reference's starting point.
  auto copy_and_read = [&](int x, int y, int x1, int y1, int x2, int y2) {
    screen_clear();
    screen_blit_buff_to(x, y, source, x1, y1, x2, y2);
    return std::vector<uint8_t>(screen_memory(), screen_memory() + 64000);
  };
  auto changed = [&](const std::vector<uint8_t>& s) {
    int n = 0;
    for (uint8_t b : s) n += b != 0;
    return n;
  };

  // x = -10: source columns 10 to 99 land on screen columns 0 to 89.
  std::vector<uint8_t> s = copy_and_read(-10, 0, 0, 0, 99, 9);
  EXPECT_EQ(changed(s), 90 * 10);
  EXPECT_EQ(s[0], source->offset[0][10]);
  EXPECT_EQ(s[9 * 320 + 89], source->offset[9][99]);
  EXPECT_EQ(changed(copy_and_read(320, 0, 0, 0, 99, 9)), 0);
  EXPECT_EQ(changed(copy_and_read(0, 200, 0, 0, 99, 9)), 0);
  // Only source column 0 fits, on screen column 319, so the ten rows give ten pixels. A copy that
  // ran on past the edge would show up at the start of the next row.
  s = copy_and_read(319, 5, 0, 0, 99, 9);
  EXPECT_EQ(changed(s), 10);
  EXPECT_EQ(s[5 * 320 + 319], source->offset[0][0]);
  EXPECT_EQ(copy_and_read(7, 3, 99, 9, 0, 0), copy_and_read(7, 3, 0, 0, 99, 9));
  buff_set_clip_region(source, 50, 2, 60, 5);
  EXPECT_EQ(changed(copy_and_read(0, 0, 0, 0, 40, 9)), 0);  // left of the clip
  EXPECT_EQ(changed(copy_and_read(0, 0, 70, 0, 99, 9)), 0);  // right of it
  EXPECT_EQ(changed(copy_and_read(0, 0, 0, 6, 99, 9)), 0);   // below it

  // Points and corners at the ends of the int range: the source's column c lands at
  // x + c - x1 however far apart x and x1 are, without the sums wrapping.
  buff_reset_clip_region(source);
  // The clip was reset above because rectangles ending at column 9 would miss a clip of columns 50
  // to 60 and give 0 pixels whatever the arithmetic did.
  const int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
  EXPECT_EQ(changed(copy_and_read(high, 0, low, 0, 9, 9)), 0);
  EXPECT_EQ(changed(copy_and_read(0, high, 0, low, 9, 9)), 0);
  EXPECT_EQ(changed(copy_and_read(low, 0, 0, 0, 99, 9)), 0);
  EXPECT_EQ(changed(copy_and_read(0, low, 0, 0, 99, 9)), 0);
  // Column 0 would land at high - 5 + 10, which is 5 past the largest int. A wrapped sum would
  // come out negative instead of far to the right.
  EXPECT_EQ(changed(copy_and_read(high - 5, 0, -10, 0, 9, 9)), 0);
  // Here the two extremes cancel: column c lands at low + c - low = c, so the whole source must
  // appear at the top left corner.
  EXPECT_EQ(copy_and_read(low, low, low, low, 99, 9), copy_and_read(0, 0, 0, 0, 99, 9));

  // Many random cases against the reference.
  std::mt19937 random(7);
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int i = 0; i < 400; ++i) {
    buff_set_clip_region(source, in(0, 99), in(0, 9), in(0, 99), in(0, 9));
    // The ranges reach beyond every screen edge. At x = -120 the 100 columns end at -21 at the
    // latest, and at x = 330 they start past column 319.
    const int x = in(-120, 330), y = in(-20, 210);
    const int x1 = in(0, 99), y1 = in(0, 9), x2 = in(0, 99), y2 = in(0, 9);
    ASSERT_EQ(copy_and_read(x, y, x1, y1, x2, y2),
              reference_copy(blank, x, y, source, x1, y1, x2, y2))
        << "x " << x << " y " << y << " rect " << x1 << "," << y1 << "-" << x2 << "," << y2
        << " clip " << source->cx1 << "," << source->cy1 << "-" << source->cx2 << ","
        << source->cy2;
  }
}

TEST_F(Screen, UnclippedCopyTakesReversedCornersInMode13h) {
  boot("novbe");
  ASSERT_EQ(screen_set_video_mode(), 1);
  buffer_rec* source = make_buffer(20, 20);
  screen_clear();
  // The rectangle just fits: 300 + 19 = 319 and 190 + 9 = 199, the last column and row. The
  // corners are passed in reverse, while the reference gets them in order.
  screen_blit_buff_toNC(300, 190, source, 19, 9, 0, 0);
  const std::vector<uint8_t> expected =
      reference_copy(std::vector<uint8_t>(64000, 0), 300, 190, source, 0, 0, 19, 9);
  EXPECT_EQ(std::vector<uint8_t>(screen_memory(), screen_memory() + 64000), expected);
}

TEST_F(Screen, WaitForRetraceReturnsAtTheStartOfARetrace) {
  boot("vbe2");
  ASSERT_EQ(screen_set_video_mode(), 1);
  std::vector<uint8_t> status_reads;
  // Port 3DAh is the VGA input status register, and bit 3 is set during vertical retrace. Other
  // ports and writes are left out, so the list holds just what the wait loop saw.
  vpc::set_port_tap([&](uint16_t port, uint8_t value, bool is_write) {
    if (port == 0x3DA && !is_write) status_reads.push_back(value & 0x08);
  });
  screen_wait_vsync();
  // The tap holds a reference to the local status_reads, so it has to go before the test returns.
  vpc::set_port_tap(nullptr);
  // The last read must see retrace and the one before it must not, which proves the wait ended on
  // the change and not in the middle of a retrace. Two reads are needed before indexing from the
  // end.
  ASSERT_GE(status_reads.size(), 2u);
  EXPECT_EQ(status_reads.back(), 0x08);
  EXPECT_EQ(status_reads[status_reads.size() - 2], 0);
}

// A game's loop of "empty the key queue, clear, draw a rectangle, present" makes 70
// pictures a second of the machine's own time, as a PC's 70 Hz screen gives it: a
// queue read that finds nothing returns at once, as on a PC, and the picture's copy is
// what takes the time. 140 pictures: 2.00 s.
TEST_F(Screen, APollDrawPresentLoopMakesSeventyPicturesASecondOfTheMachinesTime) {
  boot("vbe2");
  ASSERT_EQ(screen_set_video_mode(), 1);
  kb_init();
  buffer_rec* picture = make_buffer(320, 200);
  const uint64_t start = vpc::machine_time_ns();
  for (int i = 0; i < 140; ++i) {
    while (kb_get_next_code() != KEY_QUEUE_EMPTY) {
    }
    buff_clear(picture);
    buff_draw_rect(picture, i, 90, i + 19, 109, 15);
    screen_blit_fs_buffer(picture);
  }
  EXPECT_NEAR((vpc::machine_time_ns() - start) / 1e9, 2.00, 0.04);
  kb_closedown();
}

TEST_F(Screen, OutputBeforeSetUpEndsWithScreenInitialisationMessage) {
  boot("vbe2");
  buffer_rec* b = make_buffer(320, 200);
  // The buffer is a valid 320 by 200 one and the coordinates are in range, so the missing set-up
  // is the only reason for these calls to end.
  const std::function<void()> calls[] = {
      [&] { screen_blit_fs_buffer(b); },
      [&] { screen_blit_buff_to(0, 0, b, 0, 0, 9, 9); },
      [&] { screen_blit_buff_toNC(0, 0, b, 0, 0, 9, 9); },
      [] { screen_fill(3); },
      [] { screen_clear(); },
      [] { screen_wait_vsync(); },
      [] { screen_get_page(); },
      [] { screen_show_page(0); },
      [] { screen_set_page(0); },
      [] { screen_buff_init(); },
  };
  int index = 0;
  for (const auto& call : calls)
    EXPECT_EQ(exit_message_of(call), "Function Requires Screen Initialisation.") << "call " << index++;
  // Each call ended through the fatal path, yet the trace stack must be empty again afterwards.
  EXPECT_EQ(__zeq_stack_end, 0);
}

TEST_F(Screen, PagesAreOneAndNoScreenBuffer) {
  boot("vbe2");
  ASSERT_EQ(screen_set_video_mode(), 1);
  EXPECT_EQ(screen_get_page(), 1);
  screen_show_page(2);
  screen_set_page(2);
  EXPECT_EQ(screen_buff_init(), nullptr);
}

// The report and the restored mode, seen from inside the dying child.
void print_video_mode_at_exit() { std::printf("video mode %d\n", vpc::video_mode()); }

TEST_F(Screen, FatalEndRestoresTheTextModeBeforeItsReport) {
  // The fatal path ends the process, so it runs in a child whose output and exit code are compared
  // here. If set-up fails, the child returns early and the missing report fails the test.
  const ProcessResult r = run_in_child([] {
    boot("vbe2");
    screen_set_app_title("PebbleDriftSaga");
    if (screen_set_video_mode() != 1) return;
    std::atexit(print_video_mode_at_exit);
    buffer_rec* none = nullptr;
    screen_blit_fs_buffer(none);
  });
  ASSERT_TRUE(r.exited());
  EXPECT_EQ(r.exit_code(), 0);
  // The dump lists the outermost function first. The null pointer is caught in zeq_check_buffer,
  // called from the copy; a wrong size in the next test leaves only the copy itself on the stack.
  EXPECT_EQ(r.output,
            "PebbleDriftSaga: Internal Error.\n NULL Parameter.\n"
            "Stack Dump:\nscreen_blit_fs_buffer\nzeq_check_buffer\nEnd of Stack Dump.\n"
            "video mode 3\n");
}

TEST_F(Screen, FullScreenCopyOfABufferNotOf320By200EndsTheProgramUnread) {
  // One column short, one row short, one column too wide and far too small: the size must match
  // exactly, so a larger buffer is refused too.
  for (const auto& [w, h] : {std::pair{319, 200}, std::pair{320, 199}, std::pair{321, 200}, std::pair{1, 1}}) {
    const ProcessResult r = run_in_child([w = w, h = h] {
      boot("vbe2");
      screen_set_app_title("PebbleDriftSaga");
      if (screen_set_video_mode() != 1) return;
      std::atexit(print_video_mode_at_exit);
      buffer_rec* small = buff_init(w, h);
      screen_blit_fs_buffer(small);
      // This text is absent from the expected output, so a copy that returned would fail the
      // comparison.
      std::printf("copied\n");
    });
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(r.exit_code(), 0);
    EXPECT_EQ(r.output,
              "PebbleDriftSaga: Internal Error.\n NULL Parameter.\n"
              "Stack Dump:\nscreen_blit_fs_buffer\nEnd of Stack Dump.\n"
              "video mode 3\n")
        << w << " x " << h;
  }
}

TEST_F(Screen, FatalErrorInsideTheFatalPathStillReportsOnce) {
  // With a full trace stack the restore itself overflows the stack.
  const ProcessResult r = run_in_child([] {
    boot("novbe");
    if (screen_set_video_mode() != 1) return;
    std::atexit(print_video_mode_at_exit);
    // The scopes must still be alive when zeq_exit runs, so that their names are on the trace
    // stack. A deque builds them in place and does not move them as it grows at the end.
    std::deque<__zeq_trace_scope> deep;
    for (int i = 0; i < 255; ++i) deep.emplace_back("deep");
    zeq_exit("First failure.");
  });
  ASSERT_TRUE(r.exited());
  EXPECT_EQ(r.exit_code(), 0);
  std::string dump;
  for (int i = 0; i < 255; ++i) dump += "deep\n";
  // The overflow met during the restore must add no second report: one message, 255 names, and the
  // text mode still given back. No title was set in this child, so the default one appears.
  EXPECT_EQ(r.output, "ZeqLib Application: Internal Error.\n First failure.\nStack Dump:\n" + dump +
                          "End of Stack Dump.\nvideo mode 3\n");
}

}  // namespace
