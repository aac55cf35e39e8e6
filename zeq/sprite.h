/// \file
/// Sprite systems: slots and frames, switching sprites on and off, position, frame,
/// mode, movement and animation, the per-tick update, the free-slot searches and the
/// sizing of the background stores; frames cut from buffers and collision tests.
#pragma once

#include <cstdint>

#include "zeq/bmisc.h"

/// A frame.
struct sprite_data_rec {
  uint8_t width;
  uint8_t height;           ///< 1 to 64
  uint8_t* data;            ///< width x height pixels; 0 is transparent
  uint8_t* pattern;         ///< the run-length code stream built from data
  uint8_t no_rects;
  uint8_t* rect_coords;     ///< x1, y1, x2, y2 per collision rectangle
};

struct sprite_record {
  int32_t x, y;
  uint8_t mode;             ///< 0 countdown, 1 sixteenths
  uint8_t speed;
  uint8_t speed_counter;
  int8_t xinc, yinc;
  uint8_t animspeed;
  uint8_t animspeed_counter;
  uint8_t noframes;
  int32_t frame_count;
  int32_t frame;
  int32_t* animframes;      ///< owned by the caller
  uint8_t* buffer;          ///< the background store
};

struct sprite_decoded_runs;  ///< the library's own

struct sprite_system {
  int32_t no_sprites;
  uint8_t* active_sprites;
  int32_t no_active;
  sprite_record** sprites;
  int32_t no_frames;
  int32_t number_loaded;
  int32_t biggest_rle;
  sprite_data_rec** sprite_data;
  /// The library's own cache of decoded runs: an entry for each frame of sprite_data, made when
  /// the frame is first drawn and dropped when the library replaces or frees the frame's codes.
  struct sprite_decoded_runs** runs_cache;
};

// ---- Creating and releasing a system ----------------------------------------------------
sprite_system* sprite_init(int32_t max_sprites, int32_t max_frames);
sprite_system* sprite_free(sprite_system* s);  ///< always null

// ---- Background stores --------------------------------------------------------------------
void sprite_optimise_mem(sprite_system* s);  ///< every store to biggest_rle bytes (4096 while 0)
void sprite_kill_buffers(sprite_system* s);  ///< drawing still works; save and restore do not

// ---- Switching sprites on and off ----------------------------------------------------------
void sprite_turn_on(sprite_system* s, int32_t snum);
void sprite_turn_off(sprite_system* s, int32_t snum);  ///< also clears mode, movement, animation

// ---- Setting a sprite (rates, steps and list lengths keep their low 8 bits) ------------------
void sprite_set_xy(sprite_system* s, int32_t snum, int32_t x, int32_t y);
void sprite_set_an_frame(sprite_system* s, int32_t snum, int32_t frame);
void sprite_set_mode(sprite_system* s, int32_t snum, int32_t mode);  ///< 0 countdown, 1 sixteenths
void sprite_set_move_info(sprite_system* s, int32_t snum, int32_t speed, int32_t xinc, int32_t yinc);
void sprite_set_anim_info(sprite_system* s, int32_t snum, int32_t anspeed, int32_t noframes,
                          int32_t* animpat);  ///< the list stays the caller's

// ---- The per-tick update ---------------------------------------------------------------------
void sprite_update_anim_and_move(sprite_system* s, int32_t snum);
void sprite_update_all_anim_and_move(sprite_system* s);
void sprite_do_all_anim_and_move_n_times(sprite_system* s, int32_t n);  ///< n of 0 or less: nothing

// ---- Free slots ------------------------------------------------------------------------------
int32_t sprite_find_first_free(sprite_system* s);   ///< lowest sprite that is off
int32_t sprite_find_first_frame(sprite_system* s);  ///< the number the next new frame gets

// ---- Frames from buffers and collision rectangles ---------------------------------------------
void sprite_build_from_buff(sprite_system* s, int32_t frame, buffer_rec* bf, int32_t x1, int32_t y1,
                            int32_t x2, int32_t y2);  ///< at most 64 x 64, top-left corner kept
void sprite_add_rect(sprite_system* s, int32_t frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// ---- Collision tests ---------------------------------------------------------------------------
int32_t sprite_do_intersect(sprite_system* s, int32_t s1, int32_t s2);
int32_t sprites_do_intersect(sprite_system* sys1, int32_t s1, sprite_system* sys2, int32_t s2);
