// Where the screen's picture goes in a host's drawing area (a window, a page's
// canvas), how it is scaled there, and how that area's pixels map back to the
// screen's: plain arithmetic, with no window, shared by the window and the page.
//
// The picture has the screen's shape as a monitor of the time showed 320 x 200: 4:3
// (its pixels taller than wide), or with square pixels 16:10. Two rules scale it:
//
//   sharp (the default)  the picture at that exact shape, as large as the area allows,
//                        centred on black. Each screen pixel is a sharp block: an area
//                        pixel inside one screen pixel shows its colour, and only an
//                        area pixel that straddles the seam between two shows a mix of
//                        both, by how much of it each covers (the seams' softening, as
//                        DOSBox-staging's sharp mode). A 1920 x 1080 screen shows
//                        1440 x 1080, blocks of 4.5 x 5.4 pixels; 1600 x 1200 shows
//                        blocks of 5 x 6, all whole, with nothing softened.
//   whole                whole-number blocks only: one scale across and one down. With
//                        square pixels both are the largest that fits; with 4:3 the
//                        pair is chosen by its shape: of the pairs that fit and are
//                        near 4:3 (within 5 %), the largest picture, then the nearer;
//                        where none of those fits, the pair nearest 4:3, then the
//                        larger. 1600 x 1200 shows 5 x 6, a 1280 x 1024 screen 4 x 5
//                        (1280 x 1000), a 1280 x 800 window 3 x 4 (960 x 800), a
//                        640 x 480 one 2 x 2.
//
// An area smaller than the screen (under 320 x 200 of picture) shows it whole, scaled
// down smoothly, by either rule.
//
// A drawer that scales pixel by pixel (the window's own framebuffer) follows the
// sharp rule exactly with sharp_steps(). One that has only nearest and linear scaling
// (a GPU's renderer, a browser's canvas) draws it in two steps that give the same
// blocks: the screen enlarged by the placement's whole-number scales (the smallest at
// least as large as the picture) to sharp blocks, then one linear step down to the
// picture's size, which softens no more than the area pixel at each seam.
#pragma once

#include <cstdint>
#include <vector>

namespace vpc {

constexpr int kShownWidth = 320;   // the screen's columns
constexpr int kShownHeight = 200;  // and rows

// How the picture is scaled: sharp blocks at the exact shape filling the room, or
// whole-number blocks only.
enum class Scaling : uint8_t { sharp, whole };

// How the picture is shown: VPC_ASPECT and VPC_SCALING.
struct PictureRule {
  bool aspect = true;  // 4:3; false: square pixels
  Scaling scaling = Scaling::sharp;
};

struct Placement {
  int x = 0, y = 0;  // the picture's top left corner in the area
  int width = kShownWidth, height = kShownHeight;
  // The whole-number scales of the blocks, across and down: the picture itself where it
  // is whole blocks (width == 320 x scale_x, height == 200 x scale_y), else the step
  // before the linear one of a two-step drawer (above); 0 when the area is smaller than
  // the screen (smooth).
  int scale_x = 1, scale_y = 1;

  bool whole() const { return scale_x >= 1 && width == kShownWidth * scale_x && height == kShownHeight * scale_y; }
  bool smooth() const { return scale_x == 0; }
  bool operator==(const Placement&) const = default;
};

// The picture in an area of `width` x `height` pixels.
Placement place_picture(int width, int height, const PictureRule& rule);

// One axis of the sharp picture, for a drawer that scales pixel by pixel: each of
// `size` area pixels (at least `pixels`, the screen's) shows screen pixel `pixel`, and
// `next` 256ths of the one after it where it straddles their seam (0 elsewhere).
struct SharpStep {
  uint16_t pixel = 0;
  uint16_t next = 0;
};
std::vector<SharpStep> sharp_steps(int pixels, int size);

// The size of a window at scale `scale` (1 to 10): 320 x 200 times the scale with
// square pixels, 320 x 240 times it with 4:3 (scale 3: 960 x 720). The whole rule
// makes the rows 200 times the scale x 1.2, rounded (scale 3: 960 x 800, 3 x 4; scale
// 5: 1600 x 1200, 5 x 6), which its pairs fill exactly.
struct AreaSize {
  int width = 0, height = 0;
};
AreaSize window_size(int scale, const PictureRule& rule);

// The scale a window opens at: the largest whose window_size fits `usable` (the
// desktop's usable area less the window's frame), and at most the one asked for (0:
// none asked). A desktop of unknown size (0 x 0) fits whatever is asked, else scale 1.
int opening_scale(int asked, int usable_width, int usable_height, const PictureRule& rule);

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
