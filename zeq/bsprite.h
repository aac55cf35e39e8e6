/// \file
/// Sprite rendering: draw, save, restore, stamp and stencil, clipped and unclipped, one sprite or all.
///
/// A picture with sprites is made in this order: save all, draw all, present, restore all;
/// sprites move or change frame only outside that bracket. The forms ending in NC trust the
/// caller that the whole frame lies inside the buffer.
///
/// A frame's runs are decoded from its code stream the first time it is drawn, saved, restored
/// or stencilled, and kept with its system until the library replaces or releases the frame's
/// codes: that first use takes a block of memory for the frame. Each use checks that the stream
/// is still the one decoded, so a program may change a frame's codes in place at any time. These
/// operations are for one thread at a time, like the rest of the library.
#pragma once

#include <cstdint>

#include "zeq/bmisc.h"
#include "zeq/sprite.h"

// ---- All sprites that are on, by ascending number ---------------------------------------------
void buff_save_all_sprites(sprite_system* s, buffer_rec* buff);
void buff_draw_all_sprites(sprite_system* s, buffer_rec* buff);
void buff_rest_all_sprites(sprite_system* s, buffer_rec* buff);

// ---- One sprite, at its position with its current frame (on or off) ----------------------------
void buff_save_sprite(sprite_system* s, int32_t snum, buffer_rec* buff);  ///< covered pixels to its store
void buff_save_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff);
void buff_draw_sprite(sprite_system* s, int32_t snum, buffer_rec* buff);  ///< non-zero pixels only
void buff_draw_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff);
void buff_rest_sprite(sprite_system* s, int32_t snum, buffer_rec* buff);  ///< its store back
void buff_rest_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff);

// ---- Any frame at any position -------------------------------------------------------------------
void buff_stencil_sprite(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y);  ///< non-zero only
void buff_stencil_spriteNC(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y);
void buff_stamp_sprite(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y);  ///< every pixel
void buff_stamp_spriteNC(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y);
