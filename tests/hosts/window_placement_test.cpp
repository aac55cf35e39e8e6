// The picture's placement, without a window: the sharp rule's exact shape at the sizes
// players have (4:3 within 0.5 %), its steps against a reference of each area pixel's
// cover, the whole rule's whole-number scales that fit, centred, with square pixels
// and with the pair nearest 4:3, an area smaller than the screen, the sizes a window
// opens at, and the pointer's motion over the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vpc/hosts/common/placement.h"

namespace {

constexpr vpc::PictureRule kSharp{true, vpc::Scaling::sharp};
constexpr vpc::PictureRule kSharpSquare{false, vpc::Scaling::sharp};
constexpr vpc::PictureRule kWhole{true, vpc::Scaling::whole};
constexpr vpc::PictureRule kWholeSquare{false, vpc::Scaling::whole};

// The sizes of the players: screens, windows, a page, a phone held upright at
// two device pixels a CSS pixel (390 CSS pixels wide, its room under the page's bar
// and above its keys), the window at VPC_SCALE=3.
TEST(SharpPlacement, PictureIsExactlyFourByThreeFillingTheRoomCentred) {
  struct Case {
    int width, height;
    vpc::Placement expected;  // x, y, width, height, scale across, scale down
  };
  for (const Case& c : {
           Case{1920, 1080, {240, 0, 1440, 1080, 5, 6}},
           Case{1366, 768, {171, 0, 1024, 768, 4, 4}},
           Case{1280, 800, {106, 0, 1067, 800, 4, 4}},
           Case{700, 900, {0, 187, 700, 525, 3, 3}},
           Case{780, 1100, {0, 257, 780, 585, 3, 3}},
           Case{960, 720, {0, 0, 960, 720, 3, 4}},
           Case{1280, 1024, {0, 32, 1280, 960, 4, 5}},
           Case{1600, 1200, {0, 0, 1600, 1200, 5, 6}},
           Case{3840, 2160, {480, 0, 2880, 2160, 9, 11}},
       }) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const vpc::Placement p = vpc::place_picture(c.width, c.height, kSharp);
    EXPECT_EQ(p, c.expected) << p.x << ", " << p.y << ", " << p.width << " x " << p.height << ", " << p.scale_x
                             << " x " << p.scale_y;
    EXPECT_NEAR(static_cast<double>(p.width) / p.height, 4.0 / 3.0, 4.0 / 3.0 * 0.005);
    EXPECT_TRUE(p.width == c.width || p.height == c.height) << "the picture does not fill the room";
  }
  EXPECT_TRUE(vpc::place_picture(1600, 1200, kSharp).whole());  // 5 x 6: nothing to soften
  EXPECT_FALSE(vpc::place_picture(1920, 1080, kSharp).whole());
  // Square pixels: 16:10, exactly where it can be.
  EXPECT_EQ(vpc::place_picture(1920, 1080, kSharpSquare), (vpc::Placement{96, 0, 1728, 1080, 6, 6}));
  EXPECT_EQ(vpc::place_picture(1280, 1024, kSharpSquare), (vpc::Placement{0, 112, 1280, 800, 4, 4}));
  // Smaller than the screen: smooth, in the same shape.
  EXPECT_EQ(vpc::place_picture(160, 160, kSharp), (vpc::Placement{0, 20, 160, 120, 0, 0}));
  EXPECT_TRUE(vpc::place_picture(300, 400, kSharp).smooth());
}

// Each area pixel of the sharp picture against its cover worked out in floating point:
// the screen pixel it lies in, or where a seam crosses it the share of the next one;
// so a seam softens one area pixel at most, and every other is its block's colour.
TEST(SharpPlacement, StepsSoftenOnlyTheAreaPixelThatASeamCrosses) {
  for (int pixels : {320, 200})
    for (int size : {pixels, pixels + 1, 1067, 1080, 1440, 585, 525, 768, 2 * pixels - 1, 2 * pixels, 2160}) {
      SCOPED_TRACE(std::to_string(pixels) + " to " + std::to_string(size));
      const std::vector<vpc::SharpStep> steps = vpc::sharp_steps(pixels, size);
      ASSERT_EQ(steps.size(), static_cast<size_t>(size));
      const double block = static_cast<double>(size) / pixels;
      int soft = 0;
      for (int o = 0; o < size; ++o) {
        const int i = static_cast<int>(std::floor(o / block + 1e-9));
        const double next = std::max(0.0, (o + 1) - (i + 1) * block);  // of the next pixel, inside o
        const vpc::SharpStep& step = steps[static_cast<size_t>(o)];
        if (std::lround(next * 256) == 0) {
          EXPECT_EQ(step.pixel, i) << "area pixel " << o;
          EXPECT_EQ(step.next, 0) << "area pixel " << o;
        } else {
          ++soft;
          EXPECT_EQ(step.pixel, i) << "area pixel " << o;
          EXPECT_NEAR(step.next, next * 256, 0.5 + 1e-9) << "area pixel " << o;
        }
      }
      EXPECT_LE(soft, pixels - 1);  // one at most a seam
      EXPECT_EQ(steps.back().pixel, pixels - 1);
      if (size % pixels == 0) {
        EXPECT_EQ(soft, 0);
      }
    }
}

TEST(WholePlacement, PictureTakesTheWholeScalesThatFitCentredOrShrinksWhole) {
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
    const vpc::Placement p = vpc::place_picture(c.width, c.height, c.aspect ? kWhole : kWholeSquare);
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
  for (const vpc::PictureRule& rule : {kSharp, kSharpSquare, kWhole, kWholeSquare})
    for (int scale = 1; scale <= 10; ++scale) {
      SCOPED_TRACE(std::to_string(scale) + (rule.aspect ? " 4:3" : "") +
                   (rule.scaling == vpc::Scaling::whole ? " whole" : ""));
      const vpc::AreaSize size = vpc::window_size(scale, rule);
      const vpc::Placement p = vpc::place_picture(size.width, size.height, rule);
      EXPECT_EQ(p.scale_x, scale);
      EXPECT_EQ(p.x, 0);
      EXPECT_EQ(p.y, 0);
      EXPECT_EQ(p.width, size.width);
      EXPECT_EQ(p.height, size.height);
    }
  EXPECT_EQ(vpc::window_size(3, kSharp).height, 720);
  EXPECT_EQ(vpc::window_size(3, kWhole).height, 800);
  EXPECT_EQ(vpc::window_size(4, kWhole).height, 1000);
  EXPECT_EQ(vpc::window_size(5, kWhole).height, 1200);
}

TEST(WindowPlacement, WindowOpensAtTheScaleAskedUpToTheLargestThatFitsTheDesktop) {
  EXPECT_EQ(vpc::opening_scale(2, 1280, 1024, kSharpSquare), 2);
  EXPECT_EQ(vpc::opening_scale(0, 1280, 1024, kSharpSquare), 4);
  EXPECT_EQ(vpc::opening_scale(10, 1280, 1024, kSharpSquare), 4);
  EXPECT_EQ(vpc::opening_scale(0, 1280, 1024, kSharp), 4);  // 1280 x 960
  EXPECT_EQ(vpc::opening_scale(0, 1280, 1024, kWhole), 4);  // 1280 x 1000
  EXPECT_EQ(vpc::opening_scale(0, 1280, 900, kWhole), 3);   // 960 x 800
  EXPECT_EQ(vpc::opening_scale(0, 1600, 1170, kSharp), 4);  // 1600 x 1200 less a panel and a title bar
  EXPECT_EQ(vpc::opening_scale(0, 1920, 1053, kSharp), 4);  // a 1080-line desktop less its panel
  // A desktop of unknown size, or one smaller than the screen: the setting, or 1.
  EXPECT_EQ(vpc::opening_scale(3, 0, 0, kSharp), 3);
  EXPECT_EQ(vpc::opening_scale(0, 0, 0, kSharp), 1);
  EXPECT_EQ(vpc::opening_scale(0, 300, 180, kSharp), 1);
}

TEST(WindowPlacement, PointerMovesTwoMickeysAScreenPixelWithFractionsCarried) {
  vpc::PointerMotion motion;
  int64_t x = 0, y = 0;
  const vpc::Placement scale_2 = vpc::place_picture(640, 400, kSharpSquare);
  motion.move(10, -10, scale_2, x, y);  // 10 window pixels are 5 screen pixels
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, -10);
  const vpc::Placement scale_3 = vpc::place_picture(960, 600, kSharpSquare);
  int64_t total_x = 0;
  for (int i = 0; i < 3; ++i) {
    motion.move(1, 0, scale_3, x, y);  // a third of a screen pixel each
    total_x += x;
  }
  EXPECT_EQ(total_x, 2);
  const vpc::Placement four_by_three = vpc::place_picture(960, 800, kWhole);
  motion.move(0, 12, four_by_three, x, y);  // 12 window rows are 3 screen rows at 3 x 4
  EXPECT_EQ(y, 6);
}

}  // namespace
