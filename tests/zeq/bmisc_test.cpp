// Image buffers: creation, fills inside and outside the clip rectangle, remapping,
// the clip rectangle's clamping and ordering, release, and the failing paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/fatal_exit.h"
#include "zeq/bmisc.h"
#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the trace's depth

// The allocation-failure case asks for more memory than exists; the sanitizer's
// allocator must answer that with a null pointer, as the ordinary one does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Fixture that gives each test a fresh 320 by 200 buffer and, afterwards, puts the debug level,
// the trace depth and the exit function back, so that a test which ran into a fatal path leaves
// nothing behind for the next one.
class Buffers : public ::testing::Test {
 protected:
  void SetUp() override { buff = buff_init(320, 200); }
  void TearDown() override {
    // A test that releases the buffer itself sets buff to null first. The guard is needed because
    // buff_free on a null pointer takes the fatal path.
    if (buff) buff_free(buff);
    __zeq_debug_level = 0;
    __zeq_stack_end = 0;
    zeq_set_exit_function(nullptr);
  }
  // Walks the pixel memory as one run of 64000 bytes, so the clip rectangle has no influence on
  // the result. The size is fixed, which makes it valid for the fixture's buffer only.
  int count(uint8_t colour) const {
    int n = 0;
    for (int i = 0; i < 320 * 200; ++i) n += buff->buffer[i] == colour;
    return n;
  }
  buffer_rec* buff = nullptr;
};

TEST_F(Buffers, NewBufferIsBlackWithWholeClipAndRowTable) {
  EXPECT_EQ(buff->width, 320);
  EXPECT_EQ(buff->height, 200);
  EXPECT_EQ(count(0), 64000);
  EXPECT_EQ(buff->cx1, 0);
  EXPECT_EQ(buff->cy1, 0);
  EXPECT_EQ(buff->cx2, 319);
  EXPECT_EQ(buff->cy2, 199);
  // Rows lie back to back, so row 2 starts at byte 640.
  for (int y = 0; y < 200; ++y) ASSERT_EQ(buff->offset[y], buff->buffer + y * 320) << y;
}

TEST_F(Buffers, CreationTraceNestsTheClearAndItsFill) {
  // The level is raised only now, after SetUp has made its own buffer, so the output belongs to
  // this one creation.
  __zeq_debug_level = 2;
  testing::internal::CaptureStdout();
  buffer_rec* small = buff_init(10, 16);
  const std::string out = testing::internal::GetCapturedStdout();
  __zeq_debug_level = 0;
  buff_free(small);
  EXPECT_EQ(out,
            "/buff_init\n"
            "| /noscreen_buff_init\n"
            "| | /buff_clear\n"
            "| | | /buff_fill\n"
            "| | | | /zeq_check_buffer\n"
            "| | | | \\end\n"
            "| | | \\end\n"
            "| | \\end\n"
            "| \\end\n"
            "\\end\n");
}

TEST_F(Buffers, ClipRegionIsClampedAndOrdered) {
  struct Case {
    int x1, y1, x2, y2;
    int cx1, cy1, cx2, cy2;
  };
  const Case cases[] = {
      {300, 150, 20, 10, 20, 10, 300, 150},     // reversed corners
      {-50, -1, 1000, 500, 0, 0, 319, 199},     // beyond every edge: the whole buffer
      {400, 10, 500, 20, 319, 10, 319, 20},     // right of the buffer: the last column
      {5, 250, 9, -40, 5, 0, 9, 199},           // reversed and beyond top and bottom
      {-9, 300, -1, 260, 0, 199, 0, 199},       // below-left: collapsed onto the corner
  };
  for (const Case& c : cases) {
    // Each call replaces the whole clip, so no case depends on the one before it. For rows 250 and
    // -40 the result is 0 and 199: the smaller end becomes the top, and both are held to the
    // buffer.
    buff_set_clip_region(buff, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(buff->cx1, c.cx1);
    EXPECT_EQ(buff->cy1, c.cy1);
    EXPECT_EQ(buff->cx2, c.cx2);
    EXPECT_EQ(buff->cy2, c.cy2);
  }
  buff_reset_clip_region(buff);
  EXPECT_EQ(buff->cx1 + buff->cy1, 0);
  EXPECT_EQ(buff->cx2, 319);
  EXPECT_EQ(buff->cy2, 199);
}

TEST_F(Buffers, ClearTouchesOnlyTheClipRectangleButClearNCEverything) {
  // Colour 7 everywhere first, so any zero counted later was written by a clear. The clip 10 to 19
  // includes both ends, hence 10 x 10 = 100 pixels.
  buff_fillNC(buff, 7);
  buff_set_clip_region(buff, 10, 10, 19, 19);
  buff_clear(buff);
  EXPECT_EQ(count(0), 100);
  for (int y = 10; y <= 19; ++y)
    for (int x = 10; x <= 19; ++x) ASSERT_EQ(buff->offset[y][x], 0);
  // The small clip is still in force here, so a count of 64000 shows that this form ignores it.
  buff_clearNC(buff);
  EXPECT_EQ(count(0), 64000);
}

TEST_F(Buffers, FillOfAClipCollapsedOntoTheEdgeFillsThatColumnOnly) {
  // Both columns lie beyond 319 and collapse onto it, while rows 10 to 20 stay as they are: one
  // column of 11 pixels.
  buff_set_clip_region(buff, 400, 10, 500, 20);
  buff_fill(buff, 9);
  EXPECT_EQ(count(9), 11);
  for (int y = 10; y <= 20; ++y) EXPECT_EQ(buff->offset[y][319], 9);
}

TEST_F(Buffers, FillUsesTheColoursLowEightBits) {
  // 511 is 0x1FF and leaves 255; 256 is 0x100 and leaves 0. Filling with 255 first means the zeros
  // cannot be left over from creation.
  buff_fill(buff, 511);
  EXPECT_EQ(count(255), 64000);
  buff_fillNC(buff, 256);
  EXPECT_EQ(count(0), 64000);
}

TEST_F(Buffers, RemapChangesEveryPixelWhateverTheClip) {
  // The table is its own inverse, since 255 - (255 - v) = v, so a second remap must restore the
  // image. Because 7 is odd, i * 7 runs through all 256 values and every table entry is used.
  // Pixel 40 holds 280 - 256 = 24 and becomes 231.
  uint8_t invert[256];
  for (int i = 0; i < 256; ++i) invert[i] = static_cast<uint8_t>(255 - i);
  for (int i = 0; i < 64000; ++i) buff->buffer[i] = static_cast<uint8_t>(i * 7);
  buff_set_clip_region(buff, 0, 0, 0, 0);
  buff_remap_colors(buff, invert);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(buff->buffer[i], static_cast<uint8_t>(255 - uint8_t(i * 7))) << i;
  buff_remap_colors(buff, invert);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(buff->buffer[i], static_cast<uint8_t>(i * 7)) << i;
}

TEST_F(Buffers, ReleaseReturnsNullAndScreenReleaseKeepsThePixels) {
  buffer_rec* other = buff_init(4, 4);
  EXPECT_EQ(buff_free(other), nullptr);
  buff_fillNC(buff, 42);
  // The pointer is saved before the release, because the pixels outlive the record and this test
  // then has to free them.
  uint8_t* pixels = buff->buffer;
  EXPECT_EQ(screen_buff_free(buff), nullptr);
  buff = nullptr;
  int kept = 0;
  for (int i = 0; i < 64000; ++i) kept += pixels[i] == 42;
  EXPECT_EQ(kept, 64000);
  std::free(pixels);
}

TEST_F(Buffers, MisuseEndsWithNullParameter) {
  // A copy of the record with its pixel pointer cleared; the fixture still owns the real memory.
  // The odd cx1 makes the reset's write visible.
  buffer_rec no_pixels = *buff;
  no_pixels.buffer = nullptr;
  no_pixels.cx1 = 5;
  __zeq_debug_level = 1;

  // A missing table is found before the missing buffer: no buffer diagnostic.
  testing::internal::CaptureStdout();
  EXPECT_EQ(exit_message_of([] { buff_remap_colors(nullptr, nullptr); }), "NULL Parameter.");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "| Custom Exit:\n");

  testing::internal::CaptureStdout();
  EXPECT_EQ(exit_message_of([] { buff_reset_clip_region(nullptr); }), "NULL Parameter.");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "| Custom Exit:\n");

  // The reset rewrites the clip before the record is checked.
  testing::internal::CaptureStdout();
  EXPECT_EQ(exit_message_of([&] { buff_reset_clip_region(&no_pixels); }), "NULL Parameter.");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "| | NULL B_BUFF_PTR()\n| | Custom Exit:\n");
  EXPECT_EQ(no_pixels.cx1, 0);

  // The unary plus turns each lambda into a plain function pointer, giving the braced list the
  // single element type it needs.
  for (auto call : {+[] { buff_fill(nullptr, 1); }, +[] { buff_fillNC(nullptr, 1); },
                    +[] { buff_clear(nullptr); }, +[] { buff_free(nullptr); },
                    +[] { buff_set_clip_region(nullptr, 0, 0, 1, 1); }}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(exit_message_of(call), "NULL Parameter.");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("NULL buffer_rec ptr"), std::string::npos);
  }
}

TEST_F(Buffers, UnallocatableSizesEndWithMemoryAllocationFailure) {
  // The first product is 2^60, far beyond 32 bits. A zero width and a negative height must end
  // with the same message as a refused allocation.
  for (auto size : {std::pair{1 << 30, 1 << 30}, std::pair{0, 10}, std::pair{10, -1}}) {
    EXPECT_EQ(exit_message_of([&] { buff_init(size.first, size.second); }),
              "Memory Allocation Failure.")
        << size.first << " x " << size.second;
    EXPECT_EQ(__zeq_stack_end, 0);
  }
}

}  // namespace
