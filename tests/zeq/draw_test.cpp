// Points, lines and filled rectangles: the midpoint line and its tie-break, the
// clipped line's interpolated ends, the clipped spans and rectangles, the word-wide
// span path, and the fatal end on a missing buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "zeq/bline.h"
#include "zeq/bmisc.h"
#include "zeq/bpoint.h"
#include "zeq/brect.h"
#include "zeq/jerror_private.h"
#include "tests/support/buffer.h"

namespace {

using pixel = std::pair<int, int>;
using pixel_set = std::set<pixel>;

using test_support::kBackground;
using test_support::test_buffer;

// Every pixel that differs from the background.
pixel_set drawn(const test_buffer& t) {
  // Drawing in the background colour would go unseen here, so the tests compare shapes drawn in
  // other colours. The set orders pixels by x and then y, and two sets compare equal whatever
  // colours were used.
  pixel_set out;
  for (int y = 0; y < t.b->height; ++y)
    for (int x = 0; x < t.b->width; ++x)
      if (t.at(x, y) != kBackground) out.insert({x, y});
  return out;
}

// Draws on a fresh buffer and returns the shape alone. Both ends must lie inside w by h, since the
// unclipped form does no cutting.
pixel_set line_pixels(int w, int h, int x1, int y1, int x2, int y2) {
  test_buffer t(w, h);
  buff_draw_lineNC(t.b, x1, y1, x2, y2, 7);
  return drawn(t);
}

// The expected shape of a rectangle with its corners in either order, both included. Nothing is
// limited to a buffer, so negative coordinates are fine and the result can be intersected with a
// clip afterwards. Equal rows or columns give a horizontal or vertical line.
pixel_set rect_pixels(int x1, int y1, int x2, int y2) {
  pixel_set out;
  for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) out.insert({x, y});
  return out;
}

// ---- The unclipped line --------------------------------------------------------------------

struct line_case {
  int x1, y1, x2, y2;
  pixel_set expected;
};

// The reversed line from (4, 1) to (0, 0) must give the same pixels as the forward one. Stepped
// from its own start it would meet the tie at (3, 1) and drop a row there, giving (2, 0) in place
// of (2, 1).
TEST(UnclippedLine, DrawsTheMidpointPixelsAndStepsTheMinorAxisOnATie) {
  const std::vector<line_case> cases = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      // At (1, 0) the decision value is exactly 0, so the row steps.
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {3, 3, 3, 3, {{3, 3}}},
      {2, 5, 2, 1, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}},
      {0, 4, 2, 0, {{0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}}},
  };
  for (const line_case& c : cases)
    EXPECT_EQ(line_pixels(8, 8, c.x1, c.y1, c.x2, c.y2), c.expected)
        << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")";
}

TEST(UnclippedLine, DrawsOnePixelPerMajorStepIncludingBothEndsInEitherOrder) {
  // A fixed seed repeats the same lines on every run, so a failing case can be reproduced.
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> coord(0, 39);
  for (int i = 0; i < 500; ++i) {
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    const pixel_set forward = line_pixels(40, 40, x1, y1, x2, y2);
    // The longer axis advances one pixel per step and the start adds one: (0, 0) to (5, 2) has 6
    // pixels. As the pixels are held in a set, a gap or a shortened line shows up as a smaller
    // count.
    ASSERT_EQ(forward.size(), size_t(std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1));
    ASSERT_TRUE(forward.count({x1, y1}) && forward.count({x2, y2}));
    ASSERT_EQ(forward, line_pixels(40, 40, x2, y2, x1, y1));
  }
}

// The midpoint line step by step with its decision value, as a reference for the
// library's closed-form drawing.
pixel_set midpoint_reference(int x1, int y1, int x2, int y2) {
  // Always working from left to right settles ties the same way for both directions. A vertical
  // line is not swapped, but it has no minor step and so no ties.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Doubling the deltas keeps the half-delta in the starting decision value a whole number, so no
  // rounding enters the reference.
  const int64_t dx = x2 - x1, ax = 2 * std::abs(dx), sx = dx < 0 ? -1 : 1;
  const int64_t dy = y2 - y1, ay = 2 * std::abs(dy), sy = dy < 0 ? -1 : 1;
  int64_t x = x1, y = y1;
  pixel_set out;
  // An exact diagonal goes to the second branch. There d is half of ay at every pixel, never
  // negative, so x and y step together.
  if (ay < ax) {
    // For (0, 0) to (5, 2), ax is 10 and ay is 4. The decision values at x = 0 to 4 are -1, 3, -3,
    // 1 and -5, so the row steps after x = 1 and x = 3, giving rows 0, 0, 1, 1, 2 and then 2 for
    // the end pixel.
    for (int64_t d = ay - ax / 2; x != x2; x += sx, d += ay) {
      out.insert({int(x), int(y)});
      if (d >= 0) y += sy, d -= ax;
    }
  } else {
    for (int64_t d = ax - ay / 2; y != y2; y += sy, d += ax) {
      out.insert({int(x), int(y)});
      if (d >= 0) x += sx, d -= ay;
    }
  }
  // The loops stop before the end pixel, so it is added here. For a line of a single point neither
  // loop runs and this is the whole result.
  out.insert({int(x), int(y)});
  return out;
}

TEST(UnclippedLine, MatchesTheDecisionValueLoopForShortAndVeryLongLines) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> coord(0, 99);
  for (int i = 0; i < 3000; ++i) {
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    ASSERT_EQ(line_pixels(100, 100, x1, y1, x2, y2), midpoint_reference(x1, y1, x2, y2));
  }
  // Around the longest line drawn in fixed point, along each axis and both ways.
  std::uniform_int_distribution<int> minor(0, 5);
  // The major coordinate reaches 46400, the last index in a buffer of 46401, and m lies between 1
  // and 6, so all ends fit the seven pixels of the short side. The four lines cover rising and
  // falling slopes on both axes.
  for (int major : {46339, 46340, 46341, 46400}) {
    const int m = minor(rng) + 1;
    ASSERT_EQ(line_pixels(46401, 7, 0, 0, major, m), midpoint_reference(0, 0, major, m));
    ASSERT_EQ(line_pixels(46401, 7, 0, 6, major, 6 - m), midpoint_reference(0, 6, major, 6 - m));
    ASSERT_EQ(line_pixels(7, 46401, 0, major, m, 0), midpoint_reference(0, major, m, 0));
    ASSERT_EQ(line_pixels(7, 46401, 1, 0, 6, major), midpoint_reference(1, 0, 6, major));
  }
}

// Spans long enough for the word path, so that the colour is also seen spread over
// a word.
TEST(Colour, EveryDrawingOperationUsesOnlyTheLowEightBitsOfTheColour) {
  // Every entry has to cover pixel (3, 1), the one the check reads. The two sloped lines do, since
  // they stay on row 1 for about half of their 40 columns.
  const std::vector<std::pair<std::string, std::function<void(buffer_rec*, int)>>> calls = {
      {"point", [](buffer_rec* b, int c) { buff_draw_point(b, 3, 1, c); }},
      {"unclipped point", [](buffer_rec* b, int c) { buff_draw_pointNC(b, 3, 1, c); }},
      {"line", [](buffer_rec* b, int c) { buff_draw_line(b, 0, 1, 39, 2, c); }},
      {"unclipped line", [](buffer_rec* b, int c) { buff_draw_lineNC(b, 0, 1, 39, 2, c); }},
      {"h-line", [](buffer_rec* b, int c) { buff_draw_h_line(b, 0, 1, 39, c); }},
      {"unclipped h-line", [](buffer_rec* b, int c) { buff_draw_h_lineNC(b, 0, 1, 39, c); }},
      {"v-line", [](buffer_rec* b, int c) { buff_draw_v_line(b, 3, 0, 3, c); }},
      {"unclipped v-line", [](buffer_rec* b, int c) { buff_draw_v_lineNC(b, 3, 0, 3, c); }},
      {"rectangle", [](buffer_rec* b, int c) { buff_draw_rect(b, 1, 1, 38, 2, c); }},
      {"unclipped rectangle", [](buffer_rec* b, int c) { buff_draw_rectNC(b, 1, 1, 38, 2, c); }},
  };
  for (const auto& [what, call] : calls) {
    // The first pair names the type that the other braced pairs take. Negative colours count too:
    // -1 has its low eight bits all set and gives 255.
    for (const auto& [colour, index] : {std::pair{511, 255}, {256, 0}, {-1, 255}, {0x1234, 0x34}}) {
      test_buffer t(40, 4);
      call(t.b, colour);
      EXPECT_EQ(t.at(3, 1), index) << what << " in colour " << colour;
    }
  }
}

// ---- The clipped line ----------------------------------------------------------------------

struct clipped_line_case {
  int x1, y1, x2, y2;     // as passed to the clipped line
  int ex1, ey1, ex2, ey2;  // the unclipped line it must equal
};

// An outside end moves by a distance measured from itself, with the quotient rounded down. From
// (0, 250), row 199 is 51 rows away, and 51 * 319 / 300 gives 54, hence (54, 199). From (319,
// -50), row 0 is 50 rows away, which gives 53 columns and hence (266, 0).
TEST(ClippedLine, DrawsTheUnclippedLineBetweenTheInterpolatedEnds) {
  const std::vector<clipped_line_case> cases = {
      {0, 250, 319, -50, 54, 199, 266, 0},
      {-10, 0, 10, 20, 0, 10, 10, 20},
      {10, 10, 10, 300, 10, 10, 10, 199},
      {10, 300, 10, 10, 10, 10, 10, 199},
      {-100, 50, 1000, 50, 0, 50, 319, 50},
      {5, 6, 100, 120, 5, 6, 100, 120},
      // Each interpolation rounds its quotient down, here where rounding to the
      // nearest would move the end: 70 / 19, 49 / 26, 119 / 26.
      {-10, 0, 9, 7, 0, 3, 9, 7},
      {-10, 7, 9, 0, 0, 4, 9, 0},
      {300, 0, 326, 7, 300, 0, 319, 6},
      {300, 7, 326, 0, 300, 7, 319, 1},
      {0, -10, 7, 9, 3, 0, 7, 9},
      {0, 190, 7, 216, 0, 190, 3, 199},
      {0, 209, 7, 190, 3, 199, 7, 190},
      {0, 9, 7, -17, 0, 9, 3, 0},
  };
  for (const clipped_line_case& c : cases) {
    test_buffer t(320, 200);
    buff_draw_line(t.b, c.x1, c.y1, c.x2, c.y2, 9);
    // The expected line is drawn by the unclipped form between the listed ends, so this checks
    // only where the ends land; the stepping between them is covered by the tests above.
    EXPECT_EQ(drawn(t), line_pixels(320, 200, c.ex1, c.ey1, c.ex2, c.ey2))
        << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")";
  }
}

TEST(ClippedLine, RedrawnFromTheMovedEndItCanLeaveTheUnclippedLinesPixels) {
  test_buffer t(20, 20);
  buff_set_clip_region(t.b, 0, 0, 9, 9);
  buff_draw_line(t.b, -7, 3, 12, 9, 9);
  // The left end moves 7 columns and 7 * 6 / 19 = 2 rows, to (0, 5). The right end is then cut on
  // the shortened line from (0, 5) to (12, 9): 3 * 4 / 12 = 1 row, giving (9, 8). On the original
  // slope it would be 3 * 6 / 19 = 0 rows and end at (9, 9).
  EXPECT_EQ(drawn(t), line_pixels(20, 20, 0, 5, 9, 8));
  EXPECT_NE(t.at(1, 5), kBackground);
  EXPECT_EQ(t.at(1, 6), kBackground);
  // The same line seven columns to the right, unclipped, passes through (1 + 7, 6).
  EXPECT_TRUE(line_pixels(20, 20, 0, 3, 19, 9).count({8, 6}));
}

TEST(ClippedLine, ThatOnlyGrazesACornerDrawsNothing) {
  test_buffer t(20, 20);
  buff_set_clip_region(t.b, 0, 0, 9, 9);
  // Bringing the start up to row 0 takes 6 rows and 6 * 16 / 6 = 16 columns, which puts it at (10,
  // 0). That is one column right of the clip, so nothing is left to draw.
  buff_draw_line(t.b, -6, -6, 10, 0, 9);
  EXPECT_TRUE(drawn(t).empty());
  // Shifted by six, the unclipped line has its pixel (9, 0) inside the rectangle.
  EXPECT_TRUE(line_pixels(20, 20, 0, 0, 16, 6).count({15, 6}));
}

TEST(ClippedLine, NeverDrawsOutsideTheClipRectangleAndIsUnchangedInsideIt) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> coord(-60, 100);
  std::uniform_int_distribution<int> clip(0, 39);
  test_buffer t(40, 40);
  for (int i = 0; i < 2000; ++i) {
    t.fill(kBackground);
    // The corners arrive in random order and are sorted by the call, so the checks below read the
    // clip back from the record.
    buff_set_clip_region(t.b, clip(rng), clip(rng), clip(rng), clip(rng));
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    buff_draw_line(t.b, x1, y1, x2, y2, 3);
    for (const pixel& p : drawn(t)) {
      ASSERT_TRUE(p.first >= t.b->cx1 && p.first <= t.b->cx2 && p.second >= t.b->cy1 &&
                  p.second <= t.b->cy2)
          << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ") drew (" << p.first
          << ", " << p.second << ")";
    }
    const auto inside = [&](int x, int y) {
      return x >= t.b->cx1 && x <= t.b->cx2 && y >= t.b->cy1 && y <= t.b->cy2;
    };
    // Exact equality is asked only when neither end has to move, because a line redrawn from a
    // moved end may take other pixels than the full one.
    if (inside(x1, y1) && inside(x2, y2)) {
      ASSERT_EQ(drawn(t), line_pixels(40, 40, x1, y1, x2, y2));
    }
  }
}

TEST(ClippedLine, FarOutsideEndsAreClippedWithoutOverflow) {
  test_buffer t(320, 200);
  // The distance between these ends is 2^32 - 1, which a 32-bit int cannot hold, so the
  // interpolation needs wider arithmetic.
  buff_draw_line(t.b, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 4);
  buff_draw_line(t.b, INT32_MIN, 100, INT32_MAX, 100, 4);
  for (const pixel& p : drawn(t)) ASSERT_TRUE(p.first < 320 && p.second < 200);
  // The horizontal line crosses the entire buffer, so row 100 has to be filled from its first
  // column to its last.
  EXPECT_EQ(t.at(0, 100), 4);
  EXPECT_EQ(t.at(319, 100), 4);
}

// ---- Points ----------------------------------------------------------------------------

TEST(Points, AreDrawnAndReadOnlyInsideTheClipRectangle) {
  test_buffer t(20, 10);
  buff_set_clip_region(t.b, 2, 3, 12, 7);
  // (12, 7) is the clip's lower right corner and still belongs to it; the next two points are one
  // column and one row beyond.
  buff_draw_point(t.b, 12, 7, 40);
  buff_draw_point(t.b, 13, 7, 41);
  buff_draw_point(t.b, 12, 8, 41);
  buff_draw_point(t.b, -1, -1, 41);
  EXPECT_EQ(drawn(t), (pixel_set{{12, 7}}));
  EXPECT_EQ(buff_get_point(t.b, 12, 7), 40);
  // Outside the clip the checked read answers 0 whatever is stored, while the NC read returns the
  // pixel itself.
  EXPECT_EQ(buff_get_point(t.b, 13, 7), 0);
  EXPECT_EQ(buff_get_pointNC(t.b, 13, 7), kBackground);
  // (0, 0) is outside the clip, so this also shows that the NC form draws without regard to it.
  buff_draw_pointNC(t.b, 0, 0, 511);
  EXPECT_EQ(buff_get_pointNC(t.b, 0, 0), 255);
}

// ---- Horizontal and vertical lines, rectangles: clipped to the intersection ----------------

TEST(ClippedSpans, HorizontalLineIsCutToTheClipRectangle) {
  test_buffer t(320, 200);
  buff_draw_h_line(t.b, 300, 5, -20, 6);
  EXPECT_EQ(drawn(t), rect_pixels(0, 5, 300, 5));
  t.fill(kBackground);
  // Row 200 is the first one below the buffer. The columns overlap the clip, but a row outside
  // must be enough to draw nothing.
  buff_draw_h_line(t.b, 300, 200, -20, 6);
  EXPECT_TRUE(drawn(t).empty());
}

TEST(ClippedSpans, RectangleExamples) {
  test_buffer t(320, 200);
  buff_draw_rect(t.b, 5, 5, 2, 2, 6);
  EXPECT_EQ(drawn(t), rect_pixels(2, 2, 5, 5));
  t.fill(kBackground);
  // Rows 0 to 50 overlap the clip while columns -10 to -1 do not, so an overlap on one axis alone
  // must not draw. The buffer is still blank afterwards, and the next rectangle needs no fill
  // before it.
  buff_draw_rect(t.b, -10, -10, -1, 50, 6);
  EXPECT_TRUE(drawn(t).empty());
  buff_draw_rect(t.b, 310, 190, 400, 400, 6);
  EXPECT_EQ(drawn(t), rect_pixels(310, 190, 319, 199));
}

TEST(ClippedSpans, LinesAndRectanglesDrawTheirIntersectionWithTheClipRectangle) {
  std::mt19937 rng(3);
  // The range reaches 15 or more pixels past each side, so the shapes fall inside, across and
  // wholly outside the clip.
  std::uniform_int_distribution<int> coord(-15, 45);
  std::uniform_int_distribution<int> clip(0, 29);
  test_buffer t(30, 30);
  for (int i = 0; i < 1500; ++i) {
    buff_set_clip_region(t.b, clip(rng), clip(rng), clip(rng), clip(rng));
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    const pixel_set clip_rect = rect_pixels(t.b->cx1, t.b->cy1, t.b->cx2, t.b->cy2);
    // Builds the expected pixels by intersecting whole sets, independently of the cutting
    // arithmetic under test. set_intersection needs both inputs sorted alike, which the sets' own
    // order provides. An empty result is valid and means that nothing may be drawn.
    const auto clipped = [&](const pixel_set& full) {
      pixel_set out;
      std::set_intersection(full.begin(), full.end(), clip_rect.begin(), clip_rect.end(),
                            std::inserter(out, out.begin()));
      return out;
    };
    t.fill(kBackground);
    buff_draw_rect(t.b, x1, y1, x2, y2, 1);
    ASSERT_EQ(drawn(t), clipped(rect_pixels(x1, y1, x2, y2)));
    t.fill(kBackground);
    buff_draw_h_line(t.b, x1, y1, x2, 1);
    ASSERT_EQ(drawn(t), clipped(rect_pixels(x1, y1, x2, y1)));
    t.fill(kBackground);
    buff_draw_v_line(t.b, x1, y1, y2, 1);
    ASSERT_EQ(drawn(t), clipped(rect_pixels(x1, y1, x1, y2)));
  }
}

// All three shapes go onto one buffer without a fill in between, so a stray pixel from one of them
// would break the combined comparison.
TEST(UnclippedSpans, TakeTheirEndsAndCornersInEitherOrder) {
  test_buffer t(12, 12);
  buff_draw_h_lineNC(t.b, 9, 2, 1, 3);
  buff_draw_v_lineNC(t.b, 4, 11, 5, 3);
  buff_draw_rectNC(t.b, 11, 1, 10, 0, 3);
  pixel_set expected = rect_pixels(1, 2, 9, 2);
  for (const pixel& p : rect_pixels(4, 5, 4, 11)) expected.insert(p);
  for (const pixel& p : rect_pixels(10, 0, 11, 1)) expected.insert(p);
  EXPECT_EQ(drawn(t), expected);
}

// ---- The word-wide span path -----------------------------------------------------------------

// Spans on both sides of the 16-pixel threshold, at each alignment of their first byte,
// as horizontal lines, as rectangle rows and as a whole-width rectangle.
TEST(SpanPath, SetsExactlyItsOwnPixelsAtEveryLengthAndAlignment) {
  test_buffer t(320, 3);
  // Alignment depends on where the allocation happens to lie, so the starting column is worked out
  // from the real address of the row.
  const uintptr_t row_address = reinterpret_cast<uintptr_t>(t.b->offset[1]);
  // Around each change of store width: 16 pixels, 16 and 64 bytes of whole words,
  // and a loop of 32-byte stores that ends on, just before and just after a boundary.
  for (int length : {1, 3, 4, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 31, 33, 64, 66, 67, 68, 69, 70,
                     71, 95, 96, 97, 100, 131, 160, 300}) {
    for (uintptr_t alignment = 0; alignment < 4; ++alignment) {
      // Picks a column from 4 to 7 whose address has the wanted remainder. With a row address of
      // remainder 2 and alignment 1, (1 - 2) & 3 is 3, so x1 is 7, and 2 + 7 = 9 leaves 1.
      // Starting at 4 or later keeps background pixels on the left, where a store that begins too
      // early would show. The longest span ends at 306, inside the 320 columns.
      const int x1 = 4 + static_cast<int>((alignment - row_address) & 3u);
      const int x2 = x1 + length - 1;
      ASSERT_EQ((row_address + x1) & 3u, alignment);
      t.fill(kBackground);
      buff_draw_h_lineNC(t.b, x1, 1, x2, 0x3C);
      ASSERT_EQ(drawn(t), rect_pixels(x1, 1, x2, 1)) << length << " at " << alignment;
      t.fill(kBackground);
      // The columns are passed in reverse, and all three rows are covered, so the same length is
      // also tested as repeated rows.
      buff_draw_rectNC(t.b, x2, 0, x1, 2, 0x3C);
      ASSERT_EQ(drawn(t), rect_pixels(x1, 0, x2, 2)) << length << " at " << alignment;
    }
  }
  // A rectangle as wide as the buffer has no gap between its rows. Rows 0 and 3 stay background to
  // show a fill that starts early or runs on, and the odd width gives the two filled rows
  // different alignments.
  test_buffer whole(17, 4);
  buff_draw_rectNC(whole.b, 0, 1, 16, 2, 0x3C);
  EXPECT_EQ(drawn(whole), rect_pixels(0, 1, 16, 2));
  EXPECT_EQ(whole.at(5, 1), 0x3C);
}

// ---- The trace of the clipped span ------------------------------------------------------------

// The clipped span draws through its unclipped form, whose entry nests inside its own,
// at every debug level and depth.
TEST(SpanTrace, TheUnclippedFormsEntryNestsInsideTheClippedOnes) {
  test_buffer t(40, 4);
  // Raised after the buffer exists, so that its creation is not part of the captured trace.
  __zeq_debug_level = 2;
  testing::internal::CaptureStdout();
  buff_draw_h_line(t.b, -5, 1, 30, 9);
  buff_draw_h_line(t.b, 50, 1, 60, 9);  // wholly outside: the unclipped form is not reached
  const std::string out = testing::internal::GetCapturedStdout();
  __zeq_debug_level = 0;
  EXPECT_EQ(out,
            "/buff_draw_h_line\n| /zeq_check_buffer\n| \\end\n"
            "| /buff_draw_h_lineNC\n| | /zeq_check_buffer\n| | \\end\n| \\end\n\\end\n"
            "/buff_draw_h_line\n| /zeq_check_buffer\n| \\end\n\\end\n");
  EXPECT_EQ(drawn(t), rect_pixels(0, 1, 30, 1));
}

// While the span is filled, both names are on the stack; after it, the depth is back.
// Deep enough that the unclipped form's buffer check has no room left, the trace
// overflows there, as it would for any operation pushed that deep.
TEST(SpanTrace, IsPushedAndPoppedAtEveryDepthUpToTheOverflow) {
  static const char* const kOuter = "outer";
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        test_buffer t(40, 4);
        std::deque<__zeq_trace_scope> outer;
        for (int depth = 0; depth <= 252; ++depth) {
          // The depth doubles as the colour. Each pass therefore writes a new value, and a draw
          // that was skipped would leave the previous one behind; 252 still fits in eight bits.
          buff_draw_h_line(t.b, 0, 1, 39, depth);
          buff_draw_h_lineNC(t.b, 0, 2, 39, depth);
          // Both calls must have removed their own entries by now, leaving only the outer scopes.
          // An abort ends the child without exit code 0, so a wrong depth or pixel fails the test.
          if (__zeq_stack_end != depth || t.at(39, 1) != uint8_t(depth) || t.at(0, 2) != uint8_t(depth))
            std::abort();
          // Adds one lasting entry per pass, 253 in all when the loop ends. A deque builds each
          // scope in place and does not move the earlier ones as it grows.
          outer.emplace_back(kOuter);
        }
        // Depth 253: buff_draw_h_line and buff_draw_h_lineNC fill the last two entries.
        buff_draw_h_line(t.b, 0, 1, 39, 1);
        std::abort();
      },
      testing::ExitedWithCode(0),
      "^ZeqLib Application: Internal Error\\.\n Debug Stack Overflow\\.\nStack Dump:\n(outer\n){253}"
      "buff_draw_h_line\nbuff_draw_h_lineNC\nEnd of Stack Dump\\.\n$");
}

// ---- The trace of every operation ---------------------------------------------------------

// What level 2 prints for an operation that checks its buffer, with `inner` nested
// after the check.
std::string checked_trace(const std::string& name, const std::string& inner = "") {
  // The text in inner is inserted unchanged, so the caller has to supply it already indented by
  // one level.
  return "/" + name + "\n| /zeq_check_buffer\n| \\end\n" + inner + "\\end\n";
}

// The unclipped form nested one level inside a clipped one.
std::string nested_trace(const std::string& name) {
  // Carries one bar more than a top-level trace, ready to be passed as the inner part of
  // checked_trace.
  return "| /" + name + "\n| | /zeq_check_buffer\n| | \\end\n| \\end\n";
}

TEST(DrawingTrace, EachOperationRunsUnderItsOwnNameAndTheClippedFormsNestTheirUnclippedOne) {
  test_buffer t(20, 20);
  // Each entry holds a label, the call and its full expected output. The calls that lie outside
  // the 20 by 20 buffer expect the check but no nested entry, since the clipped form returns
  // before reaching the unclipped one. The bare read expects no output at all.
  const std::vector<std::tuple<std::string, std::function<void()>, std::string>> calls = {
      {"point", [&] { buff_draw_point(t.b, 1, 1, 1); }, checked_trace("buff_draw_point")},
      {"unclipped point", [&] { buff_draw_pointNC(t.b, 1, 1, 1); }, "/buff_draw_pointNC\n\\end\n"},
      {"read", [&] { buff_get_point(t.b, 1, 1); }, "/buff_get_point\n\\end\n"},
      {"bare read", [&] { buff_get_pointNC(t.b, 1, 1); }, ""},
      {"line", [&] { buff_draw_line(t.b, -5, 0, 30, 9, 1); },
       checked_trace("buff_draw_line", nested_trace("buff_draw_lineNC"))},
      {"line outside", [&] { buff_draw_line(t.b, 30, 0, 40, 9, 1); }, checked_trace("buff_draw_line")},
      {"unclipped line", [&] { buff_draw_lineNC(t.b, 0, 0, 9, 9, 1); }, checked_trace("buff_draw_lineNC")},
      {"v-line", [&] { buff_draw_v_line(t.b, 3, -5, 30, 1); },
       checked_trace("buff_draw_v_line", nested_trace("buff_draw_v_lineNC"))},
      {"v-line outside", [&] { buff_draw_v_line(t.b, 20, 0, 5, 1); }, checked_trace("buff_draw_v_line")},
      {"unclipped v-line", [&] { buff_draw_v_lineNC(t.b, 3, 0, 5, 1); },
       checked_trace("buff_draw_v_lineNC")},
      {"unclipped h-line", [&] { buff_draw_h_lineNC(t.b, 0, 3, 5, 1); },
       checked_trace("buff_draw_h_lineNC")},
      {"rectangle", [&] { buff_draw_rect(t.b, -5, -5, 30, 30, 1); },
       checked_trace("buff_draw_rect", nested_trace("buff_draw_rectNC"))},
      {"rectangle outside", [&] { buff_draw_rect(t.b, 0, 20, 5, 25, 1); }, checked_trace("buff_draw_rect")},
      {"unclipped rectangle", [&] { buff_draw_rectNC(t.b, 0, 0, 5, 5, 1); },
       checked_trace("buff_draw_rectNC")},
  };
  for (const auto& [what, call, expected] : calls) {
    __zeq_debug_level = 2;
    testing::internal::CaptureStdout();
    call();
    const std::string out = testing::internal::GetCapturedStdout();
    // Lowered before the comparisons, so the trace is on only while the call under test runs.
    __zeq_debug_level = 0;
    EXPECT_EQ(out, expected) << what;
    // Every push must have been matched by a pop, including on the early return of the calls that
    // draw nothing. Entries left over would also indent the traces that follow.
    EXPECT_EQ(__zeq_stack_end, 0) << what;
  }
}

// ---- Misuse ------------------------------------------------------------------------------

// The report goes to standard output; the child sends it to standard error, where
// the death test reads it.
std::string report_for(const std::string& operation) {
  // A regular expression, hence the escaped dots, anchored at both ends so that no extra output
  // passes. The operation's name stands above zeq_check_buffer, which means the operation has to
  // enter its own name before it checks the buffer.
  return "^ZeqLib Application: Internal Error\\.\n NULL Parameter\\.\nStack Dump:\n" + operation +
         "\nzeq_check_buffer\nEnd of Stack Dump\\.\n$";
}

TEST(DrawingMisuse, AMissingBufferEndsTheProgramWithTheValidatorsReport) {
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"buff_draw_point", [] { buff_draw_point(nullptr, 0, 0, 1); }},
      {"buff_draw_line", [] { buff_draw_line(nullptr, 0, 0, 5, 5, 1); }},
      {"buff_draw_lineNC", [] { buff_draw_lineNC(nullptr, 0, 0, 5, 5, 1); }},
      {"buff_draw_h_line", [] { buff_draw_h_line(nullptr, 0, 0, 5, 1); }},
      {"buff_draw_h_lineNC", [] { buff_draw_h_lineNC(nullptr, 0, 0, 5, 1); }},
      {"buff_draw_v_line", [] { buff_draw_v_line(nullptr, 0, 0, 5, 1); }},
      {"buff_draw_v_lineNC", [] { buff_draw_v_lineNC(nullptr, 0, 0, 5, 1); }},
      {"buff_draw_rect", [] { buff_draw_rect(nullptr, 0, 0, 5, 5, 1); }},
      {"buff_draw_rectNC", [] { buff_draw_rectNC(nullptr, 0, 0, 5, 5, 1); }},
  };
  for (const auto& [name, call] : calls) {
    // Each call ends its process, so it runs in a child and the loop can go on to the next
    // operation. The fatal end exits with code 0, which leaves the report as the real evidence.
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          call();
        },
        testing::ExitedWithCode(0), report_for(name))
        << name;
  }
}

TEST(DrawingMisuse, ABufferWithoutPixelMemoryIsRefusedToo) {
  // A 4 by 4 record with a full clip and both pointers null. The rectangle drawn below lies inside
  // that clip, so it cannot be dropped as invisible, and the refusal has to come from the missing
  // pixel memory.
  buffer_rec no_pixels{4, 4, 0, 0, 3, 3, nullptr, nullptr};
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        buff_draw_rect(&no_pixels, 0, 0, 1, 1, 1);
      },
      testing::ExitedWithCode(0), report_for("buff_draw_rect"));
}

}  // namespace
