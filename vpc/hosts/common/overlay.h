// What a host shows over the picture, and never in the machine's screen (so no
// screenshot and no recording holds it): the window draws it after the picture, into
// its own framebuffer or renderer, the page over its canvas. Its cards:
//
//   paused       while the machine is paused: "Paused", and the keys that resume it
//   screenshot   for three seconds after one: "Screenshot pds-0001.png", and "in "
//                its folder, whole
//   keys         the host's own keys, shown and hidden again by the help key (F12)
//
// The cards are laid out over the picture's placement (placement.h), in the host's
// 8 x 8 font (the printable ASCII of the Lat15-VGA8 console font), each card a bitmap
// of its own: its lines in white (the first, its title, in yellow) on translucent
// black, with a margin of 6 bitmap pixels and lines 10 apart, which the adapter draws
// with every bitmap pixel a block of `scale` x `scale` area pixels. The scale is the
// picture's rows over 360 (at least 1), lowered until every card fits the picture's
// width; a line too long even at scale 1 loses its middle to "...". The paused card
// and the keys' card stand one above the other in the middle of the picture, the
// screenshot's card at its bottom left.
//
// For example, paused in a 960 x 720 picture: scale 2, one card "Paused" over
// "Alt+Pause resumes", 17 characters wide: a bitmap of 6 + 8 x 17 + 6 = 148 by
// 6 + 10 x 2 - 2 + 6 = 30 pixels, shown as 296 x 60 at (332, 330).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vpc/hosts/common/placement.h"

namespace vpc {

struct OverlayCard {
  enum Kind : uint8_t { paused, screenshot, keys } kind = paused;
  std::vector<std::string> lines;   // the title first
  int x = 0, y = 0;                 // its top left corner in the area
  int scale = 1;                    // area pixels a bitmap pixel, across and down
  int columns = 0, rows = 0;        // the bitmap's size; on the area, times scale
  std::vector<uint8_t> rgba;        // columns x rows pixels of red, green, blue, alpha (not premultiplied)
};

class Overlay {
 public:
  static constexpr double kScreenshotSeconds = 3;

  // `keys_title`: the keys' card's title ("The window's own keys").
  explicit Overlay(std::string keys_title);

  void set_paused(bool paused);
  // A screenshot was written: its file's name and its folder (absolute), at the host's
  // time `now` in seconds.
  void screenshot_saved(const std::string& file, const std::string& folder, double now);
  void toggle_keys();

  // At the host's time `now`: true when the cards shown changed since the last call (a
  // screenshot's card came or went, the pause began or ended, the keys were asked
  // for), so the adapter draws the picture and the cards again.
  bool update(double now);
  bool empty() const { return !paused_ && !shot_shown_ && !keys_shown_; }
  // When update() will next find a change by itself (the screenshot's card going), or
  // never (infinity).
  double next_change() const;
  bool keys_shown() const { return keys_shown_; }
  // The cards with their lines only, in the order they are drawn.
  std::vector<OverlayCard> cards() const;
  // The cards laid out over `picture`, with their bitmaps.
  std::vector<OverlayCard> layout(const Placement& picture) const;

 private:
  std::string keys_title_;
  bool paused_ = false;
  bool keys_shown_ = false;
  std::string shot_file_, shot_folder_;
  double shot_until_ = 0;
  bool shot_shown_ = false;
  bool changed_ = false;
};

// Draws `card` over a picture of 32-bit pixels (rows `pitch` bytes apart, red, green
// and blue at the shifts given, the rest left as it is) at the card's place, only its
// area rows `top` to `bottom` (the rows drawn anew), clipped to the area's `width` x
// `height`.
void blend_card(const OverlayCard& card, uint8_t* pixels, int pitch, int width, int height, int red_shift,
                int green_shift, int blue_shift, int top, int bottom);

}  // namespace vpc
