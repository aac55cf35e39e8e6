// Buffer blits and stencils: rectangles copied between image buffers, clipped on
// both sides or not, with colour 0 as transparent or not; copies from images.
#pragma once

#include <cstdint>

#include "zeq/bmisc.h"

struct image {
  int32_t width;
  int32_t height;
  uint8_t* data;
  uint8_t* palette;   // 768 bytes
  buffer_rec* buff;   // the picture the image copies read
};

inline uint8_t* IMG_DATA_PTR(const image* i) { return i->data; }
inline uint8_t* IMG_PALETTE(const image* i) { return i->palette; }
inline buffer_rec* IMG_BUFFER(const image* i) { return i->buff; }

// ---- Operations ------------------------------------------------------------------------
