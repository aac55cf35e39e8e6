/** \file
 * Screen output: presenting a 320 x 200 buffer, copying rectangles of a buffer to the
 * screen, filling the screen, waiting for the vertical retrace.
 *
 * \code
 * buffer_rec* frame = buff_init(320, 200);      // compose every picture here
 * buff_clear(frame);
 * buff_draw_rect(frame, 100, 60, 219, 139, 4);
 * screen_blit_fs_buffer(frame);                 // and present it, whole
 * screen_blit_buff_to(0, 0, frame, 0, 0, 99, 9); // or a part of it, clipped
 * \endcode
 *
 * All of these need screen_set_video_mode() first: before it each ends the program with
 * "Function Requires Screen Initialisation." (code 5). None waits for the vertical
 * retrace, and none draws around the mouse pointer (hide it first, mouse.h). There is one
 * display page. Every operation here is traced.
 */
#ifndef ZEQ_BLIT_H
#define ZEQ_BLIT_H

#include "zeq/bmisc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Copies to the screen ----------------------------------------------------------------- */

/** Presents a whole picture: the buffer's 64000 pixels to the screen in one block copy.
 *
 * \param buff the picture: a buffer of exactly 320 x 200 pixels. Its clip rectangle is
 *        not consulted.
 *
 * \fatal "Function Requires Screen Initialisation." before screen_set_video_mode().
 * "NULL Parameter." for a missing buffer, pixel memory or row table (zeq_check_buffer()).
 * "NULL Parameter." too for a buffer of any other size, 100 x 100 for instance: code 2
 * is the library's message for an argument it cannot use, and a smaller buffer would be
 * read past its end. To show part of the screen from a smaller buffer, use
 * screen_blit_buff_to().
 * \traced
 */
void screen_blit_fs_buffer(const buffer_rec* buff);

/** Copies a rectangle of a buffer to the screen, unclipped.
 *
 * \param x column of the screen (0 to 319) that receives the rectangle's left column
 * \param y row of the screen (0 to 199) that receives its top row
 * \param sbuff the source buffer
 * \param x1 one corner's column in sbuff
 * \param y1 that corner's row
 * \param x2 the opposite corner's column (both corners are included, in either order)
 * \param y2 the opposite corner's row
 *
 * No coordinate is checked: the rectangle must lie inside sbuff and its copy inside the
 * screen, which the caller guarantees. screen_blit_buff_to() clips.
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up; "NULL Parameter."
 * for an unusable sbuff.
 * \traced
 */
void screen_blit_buff_toNC(int x, int y, const buffer_rec* sbuff, int x1, int y1, int x2, int y2);

/** Copies a rectangle of a buffer to the screen, clipped to the buffer's clip rectangle
 * and to the screen.
 *
 * \param x screen column that receives the rectangle's left column; any value: what
 *        falls off the screen is not copied (-10 copies from the rectangle's 11th column)
 * \param y screen row that receives its top row; any value
 * \param sbuff the source buffer
 * \param x1 one corner's column in sbuff
 * \param y1 that corner's row
 * \param x2 the opposite corner's column (both corners are included, in either order)
 * \param y2 the opposite corner's row
 *
 * Only pixels inside sbuff's clip rectangle are read; the destination moves along with
 * a corner that is cut. Nothing left: nothing copied.
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up; "NULL Parameter."
 * for an unusable sbuff.
 * \traced
 */
void screen_blit_buff_to(int x, int y, const buffer_rec* sbuff, int x1, int y1, int x2, int y2);

/* ---- Fill and retrace --------------------------------------------------------------------- */

/** Fills the whole screen with one colour.
 *
 * \param color a palette index; only its low 8 bits count (0x1FF fills with 255)
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \traced
 */
void screen_fill(int color);

/** Fills the whole screen with colour 0.
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \traced (and screen_fill() inside it)
 */
void screen_clear(void);

/** Waits for the start of the next vertical retrace (70 a second), never returning in
 * the middle of one.
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \traced
 */
void screen_wait_vsync(void);

/* ---- Pages: there is one ------------------------------------------------------------------ */

/** The page shown: there is one.
 *
 * \return 1, always
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \traced
 */
int screen_get_page(void);

/** Shows a page: does nothing, there is one.
 *
 * \param page not used
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \traced
 */
void screen_show_page(int page);

/** Chooses the page to draw on: does nothing, there is one.
 *
 * \param page not used
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \traced
 */
void screen_set_page(int page);

/** A buffer backed by the screen: there is none; draw into a buffer of buff_init() and
 * present it.
 *
 * \return null, always
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \traced
 */
buffer_rec* screen_buff_init(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_BLIT_H */
