// The game's graphics routines by the names the game gives them: the packed picture
// loader with its block reader, the whole-screen copy, the 8 x 8 bitmap font with its
// text and box drawing. The font, text, boxes and picture loader are the library's
// (zeq/text.h, zeq/picture.h), which programs use too; these names are the game's way
// to them. None of these is traced.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zeq/bmisc.h"

// ---- The font table: 256 characters of 16 row bytes, bit 7 the leftmost pixel -------------
extern unsigned char (&charset)[4096];  // the game's own, all 0 until LoadFont

// ---- Pictures ----------------------------------------------------------------------------
// 0 done, 1 file could not be opened, 2 not a picture of this format; a wrong version
// ends the process with status 3. The palette (768 bytes) is filled whatever the flags.
int LoadPicSuperPacked(int x, int y, int setpal, int decode, const char* path,
                       buffer_rec* buff, unsigned char* pal);
void flip320(buffer_rec* source, buffer_rec* dest);  // the whole 320 x 200 picture

// ---- The picture file's reader (one load at a time) ---------------------------------------
int get_next_3_bytes(int* a, int* b, int* c, FILE* fp, int reset);  // 0 delivered, 1 end
int get_two_ints(int* first, int* second, FILE* fp);                // 0 delivered, 1 end

// ---- The font ----------------------------------------------------------------------------
int LoadFont(const char* path);  // 0 loaded, 1 file could not be opened

// ---- Text: 8 x 8 cells from (x, y), clipped to the buffer's clip rectangle -----------------
void outtextxy(const char* text, int x, int y, int fg, int bg, int over, buffer_rec* buff);
void outtextlineover(const char* text, int x, int y, int fg, int bg, int row, buffer_rec* buff);
void outtextline(const char* text, int x, int y, int fg, int bg, int row, buffer_rec* buff);
int bit(unsigned char byte, int n);  // non-zero when pixel n (0 leftmost) is set

// ---- Boxes, clipped ----------------------------------------------------------------------
void box(int x1, int y1, int x2, int y2, int colour, buffer_rec* buff);
void coolbox(int x1, int y1, int x2, int y2, int fill, buffer_rec* buff);  // bevel 31..27, fill 7
