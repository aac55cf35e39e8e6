// The window's picture: the screen through the DAC, drawn where and as placement.h
// puts it (sharp blocks by default), with the overlay's cards over it (overlay.h), in
// one of two ways (renderer_choice.h says which costs least here):
//
//   software     into the window's own framebuffer (SDL's window surface, an X11
//                shared-memory image), by the host: each screen row widened once by
//                the sharp rule's steps across, then copied into the window rows it
//                alone covers and mixed with its neighbour into the one at their seam;
//                only the band of rows that changed drawn and sent to the display (a
//                character moving over a still screen is a few dozen rows of the
//                window, not all of it)
//   accelerated  one of SDL's accelerated renderers (OpenGL): the screen in a streaming
//                texture, enlarged by whole numbers into a target texture with the
//                nearest pixels, and that one scaled down linearly to the picture's
//                size, all by the GPU (the two-step sharp drawing of placement.h)
//
// Both smooth a picture smaller than the screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "vpc/hosts/common/overlay.h"
#include "vpc/hosts/common/placement.h"

namespace vpc {

class WindowPicture {
 public:
  // nullptr when it cannot draw in the window (SDL_GetError says why).
  static std::unique_ptr<WindowPicture> make(SDL_Window* window, bool software);
  virtual ~WindowPicture() = default;

  virtual const char* name() const = 0;  // "software" or the SDL renderer's name
  virtual void output_size(int& width, int& height) = 0;  // the area the placement fills
  // The window changed its size (or was toggled): the next picture is drawn whole.
  virtual void resized() {}
  // Shows `screen` (320 x 200 colour indices) through `rgb` (256 entries of 8-bit red,
  // green, blue): its rows `first` to `last` where only they changed, or with `whole`
  // all of it and the black around it; and `cards` (laid out for this placement) over
  // it. The host draws whole when the cards change.
  virtual void show(const uint8_t* screen, const uint8_t rgb[256 * 3], const Placement& placement, int first,
                    int last, bool whole, const std::vector<OverlayCard>& cards) = 0;
};

}  // namespace vpc
