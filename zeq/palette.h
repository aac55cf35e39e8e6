/// \file
/// Palettes: DAC writes, timed fades, palette files, tints and grey, closest colour,
/// remap tables.
///
/// A palette is 768 bytes, 256 entries of red, green, blue on the 0 to 255 scale; the
/// DAC shows each component shifted right by 2. Palettes and remap tables made here
/// come from the heap (malloc) and belong to the caller, who releases them with free().
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Making and copying palettes -----------------------------------------------------------
uint8_t* pal_init();                                  ///< contents undefined
uint8_t* pal_get_default();                           ///< a copy of __zeq_pal
void pal_copy(const uint8_t* pal1, uint8_t* pal2);    ///< pal1 over pal2

// ---- Palette files: the first 768 bytes are the palette -----------------------------------
uint8_t* pal_load(const char* fname);  ///< none when it cannot be opened or is short
uint8_t* pal_load_fp(FILE* fp);        ///< reads from the current position; leaves fp open

// ---- Writing the DAC ----------------------------------------------------------------------
void screen_put_pal(int col, int red, int green, int blue);  ///< each modulo 256
void screen_block_set_pal(const uint8_t* pal);
void screen_blank_pal();

// ---- Fades: 63 timed steps in and between, 64 out, each delaytime / 64 microseconds --
void screen_fade_in_pal(const uint8_t* pal, uint32_t delaytime);    ///< from black to pal
void screen_fade_to_pal(const uint8_t* pal1, const uint8_t* pal2, uint32_t delaytime);
void screen_fade_out_pal(const uint8_t* pal, uint32_t delaytime);   ///< from pal to black

// ---- Deriving palettes, in place ----------------------------------------------------------
void pal_to_grey(uint8_t* pal);
void pal_to_red(uint8_t* pal);
void pal_to_green(uint8_t* pal);
void pal_to_blue(uint8_t* pal);

// ---- Matching colours ---------------------------------------------------------------------
uint8_t pal_closest_color_rgb(const uint8_t* pal, int r, int g, int b);  ///< 1 to 255, ties high
uint8_t* pal_create_remap_index(const uint8_t* pal1, const uint8_t* pal2);  ///< pal2 colour -> pal1
