/// \file
/// Image buffers: the off-screen picture record with its row-address table and clip
/// rectangle; creating and releasing, filling and clearing, remapping colours, and
/// setting the clip rectangle. The record, its pixel memory and its row-address table
/// are three blocks taken with malloc, so a record made elsewhere and handed to a
/// release operation must be taken the same way.
#pragma once

#include <cstdint>

struct buffer_rec {
  int32_t width;    ///< pixels per row, and the distance from one row to the next
  int32_t height;
  int32_t cx1, cy1, cx2, cy2;  ///< the clip rectangle, corners included
  uint8_t* buffer;             ///< width x height bytes, rows top to bottom
  uint8_t** offset;            ///< entry y is buffer + y x width
};

inline uint8_t* B_BUFF_PTR(const buffer_rec* b) { return b->buffer; }
inline uint8_t** B_OFFSET_PTR(const buffer_rec* b) { return b->offset; }

// ---- Creating and releasing ------------------------------------------------------------
buffer_rec* noscreen_buff_init(int32_t width, int32_t height);
buffer_rec* buff_init(int32_t width, int32_t height);
buffer_rec* buff_free(buffer_rec* buff);         ///< always null
buffer_rec* screen_buff_free(buffer_rec* buff);  ///< keeps the pixel memory; always null

// ---- Filling -----------------------------------------------------------------------------
void buff_fill(buffer_rec* buff, int colour);    ///< the clip rectangle only
void buff_fillNC(buffer_rec* buff, int colour);  ///< the whole buffer
void buff_clear(buffer_rec* buff);
void buff_clearNC(buffer_rec* buff);

// ---- Colours and clipping ---------------------------------------------------------------
void buff_remap_colors(buffer_rec* buff, const uint8_t* remap);  ///< 256 entries
void buff_set_clip_region(buffer_rec* buff, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void buff_reset_clip_region(buffer_rec* buff);
