// The picture's place in a window or a canvas, its sharp scaling, and the pointer's
// motion over it.
#include "vpc/hosts/common/placement.h"

#include <algorithm>
#include <cstdlib>

namespace vpc {

namespace {

constexpr int kAspectHeight = 240;  // the screen's rows on a 4:3 monitor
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

// The largest picture of the screen's shape in the area, rounded to whole pixels: 4:3
// is 320 x 240, square pixels 320 x 200.
AreaSize exact_shape(int width, int height, bool aspect) {
  const int across = kShownWidth, down = aspect ? kAspectHeight : kShownHeight;
  if (static_cast<int64_t>(width) * down <= static_cast<int64_t>(height) * across)  // the width is the tighter
    return {width, static_cast<int>((static_cast<int64_t>(width) * down + across / 2) / across)};
  return {static_cast<int>((static_cast<int64_t>(height) * across + down / 2) / down), height};
}

}  // namespace

Placement place_picture(int width, int height, const PictureRule& rule) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  Placement p;
  const Pair scales = rule.scaling == Scaling::whole ? whole_scales(width, height, rule.aspect) : Pair{};
  if (scales.sx >= 1) {
    p.scale_x = scales.sx;
    p.scale_y = scales.sy;
    p.width = kShownWidth * scales.sx;
    p.height = kShownHeight * scales.sy;
  } else {
    const AreaSize shape = exact_shape(width, height, rule.aspect);
    p.width = std::max(shape.width, 1);
    p.height = std::max(shape.height, 1);
    const bool smaller = p.width < kShownWidth || p.height < kShownHeight;
    // The smallest whole-number scales at least as large as the picture.
    p.scale_x = smaller ? 0 : (p.width + kShownWidth - 1) / kShownWidth;
    p.scale_y = smaller ? 0 : (p.height + kShownHeight - 1) / kShownHeight;
  }
  p.x = (width - p.width) / 2;
  p.y = (height - p.height) / 2;
  return p;
}

// Area pixel o covers [o, o + 1) of the picture, [o, o + 1) x pixels / size of the
// screen: screen pixel i = o x pixels / size, whose end at (i + 1) x size / pixels may
// fall inside it; then screen pixel i + 1 covers the rest, ((o + 1) x pixels - (i + 1)
// x size) / pixels of it. With size >= pixels no area pixel covers more than one seam.
std::vector<SharpStep> sharp_steps(int pixels, int size) {
  std::vector<SharpStep> steps(static_cast<size_t>(std::max(size, 0)));
  for (int o = 0; o < size; ++o) {
    const int64_t i = static_cast<int64_t>(o) * pixels / size;
    const int64_t rest = static_cast<int64_t>(o + 1) * pixels - (i + 1) * size;  // over pixels
    SharpStep& step = steps[static_cast<size_t>(o)];
    step.pixel = static_cast<uint16_t>(i);
    if (rest > 0 && i + 1 < pixels) step.next = static_cast<uint16_t>((rest * 256 + pixels / 2) / pixels);
    if (step.next >= 256) step = {static_cast<uint16_t>(i + 1), 0};
  }
  return steps;
}

AreaSize window_size(int scale, const PictureRule& rule) {
  if (rule.scaling == Scaling::sharp) return {kShownWidth * scale, (rule.aspect ? kAspectHeight : kShownHeight) * scale};
  // 1.2 times the scale, rounded: no scale falls on a half.
  const int rows = rule.aspect ? (6 * scale + 2) / 5 : scale;
  return {kShownWidth * scale, kShownHeight * rows};
}

int opening_scale(int asked, int usable_width, int usable_height, const PictureRule& rule) {
  int fits = 0;
  for (int scale = 1; scale <= kMaxScale; ++scale) {
    const AreaSize size = window_size(scale, rule);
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
