// The picture's place in a window or a canvas, and the pointer's motion over it.
#include "vpc/hosts/common/placement.h"

#include <algorithm>
#include <cstdlib>

namespace vpc {

namespace {

constexpr int kAspectHeight = 240;  // the screen's rows on a 4:3 monitor, for shrinking
constexpr int kMaxScale = 10;

// A pair of scales and how far its picture is from 4:3: the picture's width over its
// height is 1.6 sx / sy, 4/3 times 6 sx / 5 sy, so it is off by |6 sx - 5 sy| / 5 sy,
// kept as a fraction to compare exactly.
struct Pair {
  int sx = 0, sy = 0;
  int off() const { return std::abs(6 * sx - 5 * sy); }  // over 5 sy
  bool near() const { return 20 * off() <= 5 * sy; }     // within 5 %
  bool nearer_than(const Pair& other) const { return off() * other.sy < other.off() * sy; }
  int area() const { return sx * sy; }
};

bool better(const Pair& a, const Pair& b) {
  if (a.near() != b.near()) return a.near();
  if (a.near()) return a.area() != b.area() ? a.area() > b.area() : a.nearer_than(b);
  if (a.nearer_than(b) || b.nearer_than(a)) return a.nearer_than(b);
  return a.area() > b.area();
}

Pair whole_scales(int width, int height, bool aspect) {
  const int across = width / kShownWidth, down = height / kShownHeight;
  if (!aspect) return {std::min(across, down), std::min(across, down)};
  Pair best;
  for (int sx = 1; sx <= across; ++sx)
    for (int sy = 1; sy <= down; ++sy)
      if (best.sx == 0 || better({sx, sy}, best)) best = {sx, sy};
  return best;
}

}  // namespace

Placement place_picture(int width, int height, bool aspect) {
  Placement p;
  const Pair scales = whole_scales(width, height, aspect);
  p.scale_x = scales.sx;
  p.scale_y = scales.sy;
  if (scales.sx >= 1) {
    p.width = kShownWidth * scales.sx;
    p.height = kShownHeight * scales.sy;
  } else {
    const int shown = aspect ? kAspectHeight : kShownHeight;
    p.scale_x = p.scale_y = 0;
    if (width * shown < height * kShownWidth) {  // width is the tighter
      p.width = std::max(width, 1);
      p.height = std::max(width * shown / kShownWidth, 1);
    } else {
      p.height = std::max(height, 1);
      p.width = std::max(height * kShownWidth / shown, 1);
    }
  }
  p.x = (width - p.width) / 2;
  p.y = (height - p.height) / 2;
  return p;
}

AreaSize window_size(int scale, bool aspect) {
  // 1.2 times the scale, rounded: no scale falls on a half.
  const int rows = aspect ? (6 * scale + 2) / 5 : scale;
  return {kShownWidth * scale, kShownHeight * rows};
}

int opening_scale(int asked, int usable_width, int usable_height, bool aspect) {
  int fits = 0;
  for (int scale = 1; scale <= kMaxScale; ++scale) {
    const AreaSize size = window_size(scale, aspect);
    if (size.width <= usable_width && size.height <= usable_height) fits = scale;
  }
  if (fits < 1) fits = asked > 0 ? asked : 1;  // no desktop size known: trust the setting
  if (asked > fits) return fits;
  return asked > 0 ? asked : fits;
}

void PointerMotion::move(int dx, int dy, const Placement& picture, int64_t& mickeys_x, int64_t& mickeys_y) {
  carry_x_ += static_cast<int64_t>(dx) * 2 * kShownWidth;
  carry_y_ += static_cast<int64_t>(dy) * 2 * kShownHeight;
  mickeys_x = carry_x_ / picture.width;
  mickeys_y = carry_y_ / picture.height;
  carry_x_ -= mickeys_x * picture.width;
  carry_y_ -= mickeys_y * picture.height;
}

}  // namespace vpc
