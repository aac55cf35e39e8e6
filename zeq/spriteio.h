/// \file
/// The sprite file: loading and saving frames by name and by stream; the run-length encoder.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zeq/sprite.h"

/// Results of loading: 0 loaded, and the reasons nothing was loaded.
enum : uint8_t {
  SPRITE_LOAD_OK = 0,
  SPRITE_LOAD_CANNOT_OPEN = 1,    ///< sprite_load only
  SPRITE_LOAD_TOO_MANY = 2,       ///< more frames in the file than free entries
  SPRITE_LOAD_DAMAGED = 3,        ///< a file that ends early, or a frame of no pixels or over 64 rows
};

// ---- Loading: the file's frames are appended; on any non-zero result the system is unchanged ----
uint8_t sprite_load(const char* filename, sprite_system* sys);
uint8_t sprite_load_fp(FILE* spritefile, sprite_system* sys);

// ---- Saving: 1 written, 0 not written or incomplete ------------------------------------------------
int32_t sprite_save(const char* filename, sprite_system* sys);
int32_t sprite_save_fp(FILE* sfile, sprite_system* sys);

// ---- The run-length encoder: builds srec's pattern from its width, height and data ------------------
void generate_rle(sprite_system* sys, sprite_data_rec* srec);  ///< may raise sys's biggest_rle
