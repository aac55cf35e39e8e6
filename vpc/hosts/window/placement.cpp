// The picture's place in the window and the pointer's motion over it.
#include "vpc/hosts/window/placement.h"

#include <algorithm>

namespace vpc {

// Both divisions drop the remainder, so the scale is the smaller whole fit: 1000 x 700 with the
// 4:3 setting gives min(3, 2) = 2, a picture of 640 x 480 at (180, 110).
Placement place_picture(int width, int height, bool aspect) {
  const int shown = shown_height(aspect);
  Placement p;
  p.scale = std::min(width / kShownWidth, height / shown);
  if (p.scale >= 1) {
    p.width = kShownWidth * p.scale;
    p.height = shown * p.scale;
  } else if (width * shown < height * kShownWidth) {  // width is the tighter
    // Cross-multiplying compared the shapes without fractions. A 160 x 200 window (square rows)
    // gives 32000 < 64000, so the picture is 160 x 100. The floor of 1 keeps both sides usable as
    // divisors in PointerMotion::move.
    p.width = std::max(width, 1);
    p.height = std::max(width * shown / kShownWidth, 1);
  } else {
    p.height = std::max(height, 1);
    p.width = std::max(height * kShownWidth / shown, 1);
  }
  p.x = (width - p.width) / 2;
  p.y = (height - p.height) / 2;
  return p;
}

int opening_scale(int asked, int usable_width, int usable_height, bool aspect) {
  int fits = std::min(usable_width / kShownWidth, usable_height / shown_height(aspect));
  if (fits < 1) fits = asked > 0 ? asked : 1;  // no desktop size known: trust the setting
  if (asked > fits) return fits;
  return asked > 0 ? asked : fits;
}

void PointerMotion::move(int dx, int dy, const Placement& picture, int64_t& mickeys_x, int64_t& mickeys_y) {
  carry_x_ += static_cast<int64_t>(dx) * 2 * kShownWidth;
  carry_y_ += static_cast<int64_t>(dy) * 2 * kSquareHeight;
  // Division truncates toward zero and the remainder keeps its sign, so slow motion adds up either
  // way: at width 960, one pixel carries 640 and yields 0, the next makes 1280 and yields 1,
  // leaving 320.
  mickeys_x = carry_x_ / picture.width;
  mickeys_y = carry_y_ / picture.height;
  carry_x_ -= mickeys_x * picture.width;
  carry_y_ -= mickeys_y * picture.height;
}

}  // namespace vpc
