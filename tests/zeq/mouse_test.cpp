// The mouse: detection in each mode, the library-drawn pointer of the linear mode
// (drawn, clipped, erased, following movement), position in pixels, shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fatal_exit.h"
#include "vpc/observe.h"
#include "zeq/blit.h"
#include "zeq/bmisc.h"
#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the trace's depth
#include "zeq/misc_private.h"
#include "zeq/mouse_private.h"
#include "tests/support/machine.h"

// Allocations of one size can be made to fail, to reach the paths on which a custom
// exit function returns from a failed buffer creation. AddressSanitizer keeps malloc
// to itself, so those cases are skipped under it.
namespace {
std::atomic<size_t> failing_size{0};
}
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t size);
void* malloc(size_t size) {
  if (size != 0 && size == failing_size.load(std::memory_order_relaxed)) return nullptr;
  return __libc_malloc(size);
}
}
#endif

namespace {

class Mouse : public ::testing::Test {
 protected:
  void TearDown() override {
    zeq_set_exit_function(throwing_exit);
    try {
      mouse_closedown();
    } catch (const Exited&) {
    }
    zeq_set_exit_function(nullptr);
    __zeq_mouse_initted = 0;
    __zeq_mouse_visible = 0;
    __zeq_stack_end = 0;
    if (background) buff_free(background);
  }
  // A fresh machine, the screen set up in the profile's mode and covered with a
  // pattern the pointer can be told apart from.
  void boot(const char* profile_name) {
    test_support::boot_silent_machine(profile_name);
    __zeq_screen_initted = 0;
    ASSERT_EQ(screen_set_video_mode(), 1);
    background = buff_init(320, 200);
    for (int i = 0; i < 64000; ++i) background->buffer[i] = static_cast<uint8_t>(1 + i % 13);
    screen_blit_fs_buffer(background);
  }
  static const uint8_t* screen() { return vpc::frame_buffer_memory(); }
  // The background with the arrow's opaque pixels at (x, y), cut at the screen edges.
  std::vector<uint8_t> expected_with_pointer_at(int x, int y) const {
    std::vector<uint8_t> out(background->buffer, background->buffer + 64000);
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 10; ++col) {
        const uint8_t c = __zeq_mouse_pic[row * 10 + col];
        if (c && x + col < 320 && y + row < 200) out[(y + row) * 320 + x + col] = c;
      }
    return out;
  }
  std::vector<uint8_t> shown() const { return {screen(), screen() + 64000}; }
  std::vector<uint8_t> plain() const { return {background->buffer, background->buffer + 64000}; }
  buffer_rec* background = nullptr;
};

TEST_F(Mouse, ClosedownBeforePresentDoesNothingEvenWithoutScreen) {
  __zeq_screen_initted = 0;
  mouse_closedown();  // would end the program if it reached the screen test
  EXPECT_EQ(__zeq_mouse_initted, 0);
}

TEST_F(Mouse, OperationsBeforeScreenSetUpEndTheProgram) {
  __zeq_screen_initted = 0;
  int x, y, b;
  const std::function<void()> calls[] = {[] { mouse_present(); }, [] { mouse_show_pointer(); },
                                         [] { mouse_hide_pointer(); }, [] { mouse_set_status(1, 1); },
                                         [&] { mouse_get_status(&x, &y, &b); }};
  int index = 0;
  for (const auto& call : calls)
    EXPECT_EQ(exit_message_of(call), "Function Requires Screen Initialisation.") << "call " << index++;
}

TEST_F(Mouse, Mode13hLeavesThePointerToTheDriver) {
  boot("novbe");
  const size_t before = vpc::bios_calls().size();
  EXPECT_EQ(mouse_present(), 1);
  EXPECT_EQ(mouse_present(), 1);  // already initialised: no second reset
  std::vector<uint16_t> functions;
  for (size_t i = before; i < vpc::bios_calls().size(); ++i)
    if (vpc::bios_calls()[i].number == 0x33) functions.push_back(vpc::bios_calls()[i].ax);
  EXPECT_EQ(functions, (std::vector<uint16_t>{0x00, 0x03, 0x01}));
  EXPECT_EQ(__mouse_pic, nullptr);
  mouse_hide_pointer();
  EXPECT_EQ(vpc::bios_calls().back().ax, 0x02);
  EXPECT_EQ(__zeq_mouse_visible, 0);
}

TEST_F(Mouse, LinearModePointerIsDrawnAtTheCentreAndErasedOnHide) {
  boot("vbe2");
  ASSERT_EQ(mouse_present(), 1);
  EXPECT_EQ(shown(), expected_with_pointer_at(160, 100));
  mouse_show_pointer();  // shown already: not drawn a second time over itself
  mouse_hide_pointer();
  EXPECT_EQ(shown(), plain());
  mouse_hide_pointer();  // hidden already: nothing
  EXPECT_EQ(shown(), plain());
}

TEST_F(Mouse, PositionIsInScreenPixels) {
  boot("vbe2");
  ASSERT_EQ(mouse_present(), 1);
  int x = -1, y = -1, b = -1;
  mouse_get_status(&x, &y, &b);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(b, 0);
  mouse_set_status(37, 150);
  mouse_get_status(&x, &y, &b);
  EXPECT_EQ(x, 37);
  EXPECT_EQ(y, 150);
}

TEST_F(Mouse, PointerAtTheRightEdgeIsCutToFiveColumns) {
  boot("vbe2");
  ASSERT_EQ(mouse_present(), 1);
  mouse_hide_pointer();
  mouse_set_status(315, 190);
  mouse_show_pointer();
  EXPECT_EQ(shown(), expected_with_pointer_at(315, 190));
  mouse_hide_pointer();
  EXPECT_EQ(shown(), plain());
}

TEST_F(Mouse, MovementRedrawsThePointerWhereTheDriverPutsIt) {
  boot("vbe2");
  ASSERT_EQ(mouse_present(), 1);
  vpc::host_mouse_motion(-40, 24);
  vpc::idle();
  int x, y, b;
  mouse_get_status(&x, &y, &b);
  ASSERT_NE(std::make_pair(x, y), std::make_pair(160, 100));
  EXPECT_EQ(__mouse_old_x, x);
  EXPECT_EQ(__mouse_old_y, y);
  EXPECT_EQ(shown(), expected_with_pointer_at(x, y));
  EXPECT_EQ(__zeq_stack_end, 0);
}

TEST_F(Mouse, ClosedownErasesThePointerAndReleasesItsBuffers) {
  boot("vbe2");
  ASSERT_EQ(mouse_present(), 1);
  mouse_closedown();
  EXPECT_EQ(__zeq_mouse_initted, 0);
  EXPECT_EQ(__mouse_pic, nullptr);
  EXPECT_EQ(__mouse_back, nullptr);
  EXPECT_EQ(__mouse_draw, nullptr);
  EXPECT_EQ(shown(), plain());
  vpc::host_mouse_motion(30, 30);  // no callback any more
  vpc::idle();
  EXPECT_EQ(shown(), plain());
}

TEST_F(Mouse, FailedPointerBufferWithAReturningExitFunctionLeavesTheMouseOff) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "allocations cannot be made to fail under AddressSanitizer";
#endif
  boot("vbe2");
  static const char* message = nullptr;
  zeq_set_exit_function([](const char* m) { message = m; });
  failing_size = 10 * 16;  // the pointer buffers' pixel memory
  const int present = mouse_present();
  failing_size = 0;
  zeq_set_exit_function(nullptr);
  EXPECT_EQ(present, 0);
  EXPECT_STREQ(message, "Memory Allocation Failure.");
  EXPECT_EQ(__zeq_mouse_initted, 0);
  EXPECT_EQ(__mouse_pic, nullptr);
  EXPECT_EQ(shown(), plain());
  EXPECT_EQ(mouse_present(), 1);  // the next attempt finds the memory
  EXPECT_EQ(shown(), expected_with_pointer_at(160, 100));
}

// The driver under a flood of the largest moves a script can give, 70,000 of them one
// way and then the other: the position stays at the edge of its range, the motion
// counts since the last read stop at the ends of their 16-bit registers (a long run
// right never reads as a move left), and nothing overflows on the way.
TEST(MouseDriver, FloodsOfLargestMovesHoldPositionAndCountsAtTheirEnds) {
  test_support::boot_silent_machine();
  auto call = [](uint16_t function) {
    vpc::RealModeRegs regs;
    regs.ax = function;
    vpc::real_mode_int(0x33, regs);
    return regs;
  };
  call(0x00);
  const struct {
    int move;
    uint16_t x, y;           // the position after the flood: an edge of the ranges
    uint16_t counted;        // both motion counts, read after the flood
  } cases[] = {{32767, 639, 199, 0x7FFF}, {-32767, 0, 0, 0x8000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    for (int i = 0; i < 70000; ++i) vpc::host_mouse_motion(c.move, c.move);
    vpc::RealModeRegs status = call(0x03);
    EXPECT_EQ(status.cx, c.x);
    EXPECT_EQ(status.dx, c.y);
    vpc::RealModeRegs counts = call(0x0B);
    EXPECT_EQ(counts.cx, c.counted);
    EXPECT_EQ(counts.dx, c.counted);
    EXPECT_EQ(call(0x0B).cx, 0);  // a read starts the counts afresh
  }
  vpc::host_mouse_motion(-3, 5);  // and small moves count exactly again
  vpc::RealModeRegs counts = call(0x0B);
  EXPECT_EQ(counts.cx, 0xFFFD);
  EXPECT_EQ(counts.dx, 5);
}

}  // namespace
