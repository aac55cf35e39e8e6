// Where the screen's picture goes in the window, and how the window's pixels map back
// to the screen's: plain arithmetic, with no window.
//
// The picture is drawn at the largest whole-number scale that fits the window,
// centred on black; with the 4:3 setting each screen row is 1.2 times as high as a
// column is wide (320 x 200 shown as 320 x 240). A window smaller than the screen
// shows it scaled down to fit, whole. A window of 1000 x 700 thus shows the screen at
// scale 3, 960 x 600 at (20, 50).
#pragma once

#include <cstdint>

namespace vpc {

constexpr int kShownWidth = 320;
constexpr int kSquareHeight = 200;  // the screen's rows as they are
constexpr int kAspectHeight = 240;  // and stretched to a 4:3 monitor

inline int shown_height(bool aspect) { return aspect ? kAspectHeight : kSquareHeight; }

struct Placement {
  int x = 0, y = 0;  // the picture's top left corner in the window
  int width = kShownWidth, height = kSquareHeight;
  int scale = 1;  // the whole-number scale; 0 when the window is smaller than the screen
};

// The picture in a window of `width` x `height` pixels.
Placement place_picture(int width, int height, bool aspect);

// The scale a window opens at: the largest that fits the desktop's usable area, and
// at most the one asked for (0: none asked). A desktop of unknown size (0 x 0) fits
// whatever is asked, else scale 1.
int opening_scale(int asked, int usable_width, int usable_height, bool aspect);

// The mouse driver's default ratios in the 320 x 200 mode are 8 mickeys for 8 of its
// 640 virtual columns and 16 mickeys for 8 rows: 2 mickeys a screen pixel either way.
// Moving the host's pointer across the picture thus moves the program's pointer
// across the screen, whatever the picture's size. Fractions are carried over to the
// next movement.
class PointerMotion {
 public:
  // The mickeys that a movement of (dx, dy) window pixels over the picture makes.
  void move(int dx, int dy, const Placement& picture, int64_t& mickeys_x, int64_t& mickeys_y);

 private:
  int64_t carry_x_ = 0, carry_y_ = 0;
};

}  // namespace vpc
