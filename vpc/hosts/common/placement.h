// Where the screen's picture goes in a host's drawing area (a window, a page's
// canvas), and how that area's pixels map back to the screen's: plain arithmetic,
// with no window, shared by the window and the page.
//
// The picture is drawn at whole-number scales, one across and one down, so that
// every screen pixel is a sharp block, centred on black. With square pixels both
// scales are the largest that fits. With the 4:3 setting, as a monitor of the time
// showed 320 x 200, the pair is chosen by its shape:
//   - of the pairs that fit and are near 4:3 (the picture's width over its height
//     within 5 % of 4/3), the largest picture, then the nearer to 4:3;
//   - where none of those fits, the pair nearest to 4:3, then the larger.
// So 1600 x 1200 shows 5 x 6 (exactly 4:3), a 1280 x 1024 screen 4 x 5 (1280 x
// 1000, 4 % narrower than 4:3), a 2560 x 1440 one 6 x 7 (1920 x 1400), a 1280 x 800
// window 3 x 4 (960 x 800), and a 640 x 480 one 2 x 2 (square pixels: no pair
// nearer fits). An area smaller than the screen shows it scaled down to fit, whole,
// smoothly (scale 0).
#pragma once

#include <cstdint>

namespace vpc {

constexpr int kShownWidth = 320;   // the screen's columns
constexpr int kShownHeight = 200;  // and rows

struct Placement {
  int x = 0, y = 0;  // the picture's top left corner in the area
  int width = kShownWidth, height = kShownHeight;
  int scale_x = 1, scale_y = 1;  // window pixels a screen pixel; 0 when the area is smaller than the screen
};

// The picture in an area of `width` x `height` pixels.
Placement place_picture(int width, int height, bool aspect);

// The size of a window at scale `scale` (1 to 10): 320 x 200 times the scale, and
// with the 4:3 setting the rows times the scale x 1.2, rounded (scale 3: 960 x 800,
// 3 x 4; scale 5: 1600 x 1200, 5 x 6), which place_picture fills exactly.
struct AreaSize {
  int width = 0, height = 0;
};
AreaSize window_size(int scale, bool aspect);

// The scale a window opens at: the largest whose window_size fits the desktop's
// usable area, and at most the one asked for (0: none asked). A desktop of unknown
// size (0 x 0) fits whatever is asked, else scale 1.
int opening_scale(int asked, int usable_width, int usable_height, bool aspect);

// The mouse driver's default ratios in the 320 x 200 mode are 8 mickeys for 8 of its
// 640 virtual columns and 16 mickeys for 8 rows: 2 mickeys a screen pixel either way.
// Moving the host's pointer across the picture thus moves the program's pointer
// across the screen, whatever the picture's size. Fractions are carried over to the
// next movement.
class PointerMotion {
 public:
  // The mickeys that a movement of (dx, dy) area pixels over the picture makes.
  void move(int dx, int dy, const Placement& picture, int64_t& mickeys_x, int64_t& mickeys_y);

 private:
  int64_t carry_x_ = 0, carry_y_ = 0;
};

}  // namespace vpc
