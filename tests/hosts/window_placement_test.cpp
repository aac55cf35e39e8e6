// The window's picture placement, without a window: the largest whole-number scale
// that fits, centred, with and without the 4:3 stretch, a window smaller than the
// screen, the scale a window opens at, and the pointer's motion over the picture.
#include <gtest/gtest.h>

#include "vpc/hosts/window/placement.h"

namespace {

TEST(WindowPlacement, PictureTakesTheLargestWholeScaleThatFitsCentredOrShrinksWhole) {
  struct Case {
    int width, height;
    bool aspect;
    vpc::Placement expected;  // x, y, width, height, scale
  };
  for (const Case& c : {
           Case{640, 400, false, {0, 0, 640, 400, 2}},
           Case{1000, 700, false, {20, 50, 960, 600, 3}},
           Case{700, 1000, false, {30, 300, 640, 400, 2}},
           Case{330, 200, false, {5, 0, 320, 200, 1}},
           Case{1280, 1024, false, {0, 112, 1280, 800, 4}},
           Case{1280, 960, true, {0, 0, 1280, 960, 4}},
           Case{1280, 1024, true, {0, 32, 1280, 960, 4}},
           Case{700, 500, true, {30, 10, 640, 480, 2}},
           // Smaller than the screen: the whole screen, scaled down, between black bars.
           Case{160, 160, false, {0, 30, 160, 100, 0}},
           Case{320, 100, false, {80, 0, 160, 100, 0}},
           Case{160, 160, true, {0, 20, 160, 120, 0}},
           Case{0, 0, false, {0, 0, 1, 1, 0}},
       }) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.aspect ? " 4:3" : ""));
    const vpc::Placement p = vpc::place_picture(c.width, c.height, c.aspect);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
    EXPECT_EQ(p.scale, c.expected.scale);
  }
}

TEST(WindowPlacement, WindowOpensAtTheScaleAskedUpToTheLargestThatFitsTheDesktop) {
  EXPECT_EQ(vpc::opening_scale(2, 1280, 1024, false), 2);
  EXPECT_EQ(vpc::opening_scale(0, 1280, 1024, false), 4);
  EXPECT_EQ(vpc::opening_scale(10, 1280, 1024, false), 4);
  EXPECT_EQ(vpc::opening_scale(0, 1280, 1024, true), 4);
  EXPECT_EQ(vpc::opening_scale(0, 1280, 900, true), 3);
  // A desktop of unknown size, or one smaller than the screen: the setting, or 1.
  EXPECT_EQ(vpc::opening_scale(3, 0, 0, false), 3);
  EXPECT_EQ(vpc::opening_scale(0, 0, 0, false), 1);
  EXPECT_EQ(vpc::opening_scale(0, 300, 180, false), 1);
}

TEST(WindowPlacement, PointerMovesTwoMickeysAScreenPixelWithFractionsCarried) {
  vpc::PointerMotion motion;
  int64_t x = 0, y = 0;
  const vpc::Placement scale_2 = vpc::place_picture(640, 400, false);
  motion.move(10, -10, scale_2, x, y);  // 10 window pixels are 5 screen pixels
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, -10);
  const vpc::Placement scale_3 = vpc::place_picture(960, 600, false);
  int64_t total_x = 0;
  for (int i = 0; i < 3; ++i) {
    motion.move(1, 0, scale_3, x, y);  // a third of a screen pixel each
    total_x += x;
  }
  EXPECT_EQ(total_x, 2);
  const vpc::Placement stretched = vpc::place_picture(640, 480, true);
  motion.move(0, 12, stretched, x, y);  // 12 window rows are 5 screen rows at 4:3
  EXPECT_EQ(y, 10);
}

}  // namespace
