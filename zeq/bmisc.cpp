// Image buffers: creating and releasing the buffer record with its pixel memory and
// row-address table, filling and clearing, remapping colours and the clip rectangle.
#include "zeq/bmisc.h"

#include <cstddef>
#include <cstdlib>  // malloc, free: the record, the pixels and the row table
#include <cstring>  // memset: the whole-buffer fill
#include <utility>

#include "zeq/brect.h"  // buff_draw_rectNC: the fill of a smaller clip rectangle
#include "zeq/jerror_private.h"

// ---- Internal helpers ----------------------------------------------------------------
namespace {
int32_t clamp(int32_t v, int32_t low, int32_t high) {
  return v < low ? low : (v > high ? high : v);
}

bool clip_is_whole(const buffer_rec* b) {
  return b->cx1 == 0 && b->cy1 == 0 && b->cx2 == b->width - 1 && b->cy2 == b->height - 1;
}

void set_whole_clip(buffer_rec* b) {
  b->cx1 = 0;
  b->cy1 = 0;
  b->cx2 = b->width - 1;
  b->cy2 = b->height - 1;
}
}  // namespace

// ---- Creating and releasing ------------------------------------------------------------
// A width or height of 0 or below has nothing to allocate and ends the program like
// a failed allocation; the pixel count is reckoned in size_t so that it cannot wrap.
buffer_rec* noscreen_buff_init(int32_t width, int32_t height) {
  ZEQ_TRACE("noscreen_buff_init");
  auto* b = static_cast<buffer_rec*>(std::malloc(sizeof(buffer_rec)));
  if (!__zeq_require(b != nullptr, __zeq_err_malloc)) return nullptr;
  b->width = width;
  b->height = height;
  set_whole_clip(b);
  b->buffer = nullptr;
  b->offset = nullptr;
  if (width > 0 && height > 0) {
    b->buffer = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (b->buffer)
      b->offset = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * static_cast<size_t>(height)));
  }
  const bool made = b->buffer && b->offset;
  if (!made) {
    // What was taken goes back first, so that a custom exit function that carries
    // on leaks nothing; no partial buffer is ever returned.
    std::free(b->buffer);
    std::free(b);
  }
  if (!__zeq_require(made, __zeq_err_malloc)) return nullptr;
  for (int32_t i = 0; i < height; ++i) b->offset[i] = b->buffer + static_cast<size_t>(i) * width;
  buff_clear(b);
  return b;
}

buffer_rec* buff_init(int32_t width, int32_t height) {
  ZEQ_TRACE("buff_init");
  return noscreen_buff_init(width, height);
}

buffer_rec* buff_free(buffer_rec* buff) {
  ZEQ_TRACE("buff_free");
  if (!__zeq_buffer_passes(buff)) return nullptr;
  std::free(buff->buffer);
  std::free(buff->offset);
  std::free(buff);
  return nullptr;
}

buffer_rec* screen_buff_free(buffer_rec* buff) {
  ZEQ_TRACE("screen_buff_free");
  if (!__zeq_buffer_passes(buff)) return nullptr;
  std::free(buff->offset);
  std::free(buff);
  return nullptr;
}

// ---- Filling -----------------------------------------------------------------------------
void buff_fill(buffer_rec* buff, int colour) {
  ZEQ_TRACE("buff_fill");
  if (!__zeq_buffer_passes(buff)) return;
  if (clip_is_whole(buff)) {
    std::memset(buff->buffer, colour & 0xFF,
                static_cast<size_t>(buff->width) * static_cast<size_t>(buff->height));
  } else {
    buff_draw_rectNC(buff, buff->cx1, buff->cy1, buff->cx2, buff->cy2, colour);
  }
}

void buff_fillNC(buffer_rec* buff, int colour) {
  ZEQ_TRACE("buff_fillNC");
  if (!__zeq_buffer_passes(buff)) return;
  std::memset(buff->buffer, colour & 0xFF,
              static_cast<size_t>(buff->width) * static_cast<size_t>(buff->height));
}

void buff_clear(buffer_rec* buff) {
  ZEQ_TRACE("buff_clear");
  buff_fill(buff, 0);
}

void buff_clearNC(buffer_rec* buff) {
  ZEQ_TRACE("buff_clearNC");
  buff_fillNC(buff, 0);
}

// ---- Colours and clipping ---------------------------------------------------------------
void buff_remap_colors(buffer_rec* buff, const uint8_t* remap) {
  ZEQ_TRACE("buff_remap_colors");
  if (!__zeq_require(remap != nullptr, __zeq_err_nullparm)) return;
  if (!__zeq_buffer_passes(buff)) return;
  uint8_t* const first = buff->buffer;
  for (uint8_t* p = first + static_cast<size_t>(buff->width) * static_cast<size_t>(buff->height);
       p != first;) {
    --p;
    *p = remap[*p];
  }
}

void buff_set_clip_region(buffer_rec* buff, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  ZEQ_TRACE("buff_set_clip_region");
  if (!__zeq_buffer_passes(buff)) return;
  x1 = clamp(x1, 0, buff->width - 1);
  x2 = clamp(x2, 0, buff->width - 1);
  y1 = clamp(y1, 0, buff->height - 1);
  y2 = clamp(y2, 0, buff->height - 1);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  buff->cx1 = x1;
  buff->cy1 = y1;
  buff->cx2 = x2;
  buff->cy2 = y2;
}

void buff_reset_clip_region(buffer_rec* buff) {
  ZEQ_TRACE("buff_reset_clip_region");
  if (!__zeq_require(buff != nullptr, __zeq_err_nullparm)) return;
  set_whole_clip(buff);
  if (!__zeq_buffer_passes(buff)) return;
}
