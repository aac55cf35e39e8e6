/// \file
/// Buffer blits and stencils: rectangles copied between image buffers, clipped on
/// both sides or not, with colour 0 as transparent or not; copies from images.
///
/// Every copy takes the destination first, then the destination point that receives
/// the source rectangle's top-left pixel, then the source and two opposite corners of
/// its rectangle, both included, in either order.
#pragma once

#include <cstdint>

#include "zeq/bmisc.h"

struct image {
  int32_t width;
  int32_t height;
  uint8_t* data;
  uint8_t* palette;   ///< 768 bytes
  buffer_rec* buff;   ///< the picture the image copies read
};

inline uint8_t* IMG_DATA_PTR(const image* i) { return i->data; }
inline uint8_t* IMG_PALETTE(const image* i) { return i->palette; }
inline buffer_rec* IMG_BUFFER(const image* i) { return i->buff; }

// ---- Blits: every pixel of the rectangle ---------------------------------------------------
void buff_blit_buff_to(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2);
void buff_blit_buff_toNC(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2);

// ---- Stencils: source colour 0 leaves the destination pixel as it was -----------------------
void buff_stencil_buff_to(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2);
void buff_stencil_buff_toNC(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2);

// ---- Copies from an image's buffer ----------------------------------------------------------
void buff_blit_img_to(buffer_rec* d, int x, int y, const image* img, int x1, int y1, int x2, int y2);
void buff_blit_img_toNC(buffer_rec* d, int x, int y, const image* img, int x1, int y1, int x2, int y2);
