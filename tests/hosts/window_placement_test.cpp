// The picture's placement, without a window: the whole-number scales that fit,
// centred, with square pixels and with the pair nearest 4:3, an area smaller than the
// screen, the sizes a window opens at, and the pointer's motion over the picture.
#include <gtest/gtest.h>

#include <string>

#include "vpc/hosts/common/placement.h"

namespace {

TEST(WindowPlacement, PictureTakesTheWholeScalesThatFitCentredOrShrinksWhole) {
  struct Case {
    int width, height;
    bool aspect;
    vpc::Placement expected;  // x, y, width, height, scale across, scale down
  };
  for (const Case& c : {
           Case{640, 400, false, {0, 0, 640, 400, 2, 2}},
           Case{1000, 700, false, {20, 50, 960, 600, 3, 3}},
           Case{700, 1000, false, {30, 300, 640, 400, 2, 2}},
           Case{330, 200, false, {5, 0, 320, 200, 1, 1}},
           Case{1280, 1024, false, {0, 112, 1280, 800, 4, 4}},
           // 4:3: the largest pair within 5 % of 4:3, exact where it fits.
           Case{1600, 1200, true, {0, 0, 1600, 1200, 5, 6}},
           Case{1920, 1200, true, {160, 0, 1600, 1200, 5, 6}},
           Case{1280, 1024, true, {0, 12, 1280, 1000, 4, 5}},
           Case{2560, 1440, true, {320, 20, 1920, 1400, 6, 7}},
           Case{3200, 2400, true, {0, 0, 3200, 2400, 10, 12}},
           // None near 4:3 fits: the nearest, then the larger (2 x 2 before 1 x 1).
           Case{1280, 800, true, {160, 0, 960, 800, 3, 4}},
           Case{1280, 960, true, {160, 80, 960, 800, 3, 4}},
           Case{700, 500, true, {30, 50, 640, 400, 2, 2}},
           Case{330, 230, true, {5, 15, 320, 200, 1, 1}},
           // Smaller than the screen: the whole screen, scaled down, between black bars.
           Case{160, 160, false, {0, 30, 160, 100, 0, 0}},
           Case{320, 100, false, {80, 0, 160, 100, 0, 0}},
           Case{160, 160, true, {0, 20, 160, 120, 0, 0}},
           Case{0, 0, false, {0, 0, 1, 1, 0, 0}},
       }) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.aspect ? " 4:3" : ""));
    const vpc::Placement p = vpc::place_picture(c.width, c.height, c.aspect);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
    EXPECT_EQ(p.scale_x, c.expected.scale_x);
    EXPECT_EQ(p.scale_y, c.expected.scale_y);
  }
}

// A window opened at a scale is filled by the picture, exactly, at that scale across.
TEST(WindowPlacement, WindowOfEachScaleIsFilledByItsPicture) {
  for (bool aspect : {false, true})
    for (int scale = 1; scale <= 10; ++scale) {
      SCOPED_TRACE(std::to_string(scale) + (aspect ? " 4:3" : ""));
      const vpc::AreaSize size = vpc::window_size(scale, aspect);
      const vpc::Placement p = vpc::place_picture(size.width, size.height, aspect);
      EXPECT_EQ(p.scale_x, scale);
      EXPECT_EQ(p.x, 0);
      EXPECT_EQ(p.y, 0);
      EXPECT_EQ(p.width, size.width);
      EXPECT_EQ(p.height, size.height);
    }
  EXPECT_EQ(vpc::window_size(3, true).height, 800);
  EXPECT_EQ(vpc::window_size(4, true).height, 1000);
  EXPECT_EQ(vpc::window_size(5, true).height, 1200);
}

TEST(WindowPlacement, WindowOpensAtTheScaleAskedUpToTheLargestThatFitsTheDesktop) {
  EXPECT_EQ(vpc::opening_scale(2, 1280, 1024, false), 2);
  EXPECT_EQ(vpc::opening_scale(0, 1280, 1024, false), 4);
  EXPECT_EQ(vpc::opening_scale(10, 1280, 1024, false), 4);
  EXPECT_EQ(vpc::opening_scale(0, 1280, 1024, true), 4);  // 1280 x 1000
  EXPECT_EQ(vpc::opening_scale(0, 1280, 900, true), 3);   // 960 x 800
  EXPECT_EQ(vpc::opening_scale(0, 1920, 1053, true), 4);  // a 1080-line desktop less its panel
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
  const vpc::Placement four_by_three = vpc::place_picture(960, 800, true);
  motion.move(0, 12, four_by_three, x, y);  // 12 window rows are 3 screen rows at 3 x 4
  EXPECT_EQ(y, 6);
}

}  // namespace
