// Sprite systems: slots and frames, switching sprites on and off, position, frame,
// mode, movement and animation, the per-tick update, the free-slot searches and the
// sizing of the background stores; frames cut from buffers and collision tests.
#pragma once

#include <cstdint>

#include "zeq/bmisc.h"

struct sprite_data_rec {  // a frame
  uint8_t width;
  uint8_t height;           // 1 to 64
  uint8_t* data;            // width x height pixels; 0 is transparent
  uint8_t* pattern;         // the run-length code stream built from data
  uint8_t no_rects;
  uint8_t* rect_coords;     // x1, y1, x2, y2 per collision rectangle
};

struct sprite_record {
  int32_t x, y;
  uint8_t mode;             // 0 countdown, 1 sixteenths
  uint8_t speed;
  uint8_t speed_counter;
  int8_t xinc, yinc;
  uint8_t animspeed;
  uint8_t animspeed_counter;
  uint8_t noframes;
  int32_t frame_count;
  int32_t frame;
  int32_t* animframes;      // owned by the caller
  uint8_t* buffer;          // the background store
};

struct sprite_system {
  int32_t no_sprites;
  uint8_t* active_sprites;
  int32_t no_active;
  sprite_record** sprites;
  int32_t no_frames;
  int32_t number_loaded;
  int32_t biggest_rle;
  sprite_data_rec** sprite_data;
};

// ---- Operations ------------------------------------------------------------------------
