/// \file
/// Screen output: presenting a whole 320 x 200 buffer, rectangle copies to the screen
/// (clipped or not), fill and clear, the wait for the vertical retrace, and the page
/// operations of this single-page screen. All of them need the screen set up.
#pragma once

#include "zeq/bmisc.h"

// ---- Copies to the screen -----------------------------------------------------------------
void screen_blit_fs_buffer(buffer_rec* buff);  ///< the first 64000 bytes, one block copy
void screen_blit_buff_toNC(int x, int y, buffer_rec* sbuff, int x1, int y1, int x2, int y2);
void screen_blit_buff_to(int x, int y, buffer_rec* sbuff, int x1, int y1, int x2, int y2);

// ---- Fill and retrace ---------------------------------------------------------------------
void screen_fill(int color);  ///< low 8 bits used
void screen_clear();
void screen_wait_vsync();     ///< returns at the start of the next vertical retrace

// ---- Pages: there is one ------------------------------------------------------------------
int screen_get_page();           ///< always 1
void screen_show_page(int page);
void screen_set_page(int page);
buffer_rec* screen_buff_init();  ///< always none: no buffer is backed by the screen
