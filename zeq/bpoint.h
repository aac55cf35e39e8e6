/** \file
 * Points: setting and reading single pixels of a buffer, clipped and unclipped.
 *
 * \code
 * buff_draw_point(frame, 160, 100, 15);            // inside the clip rectangle only
 * uint8_t c = buff_get_point(frame, 160, 100);     // 15; 0 outside the clip rectangle
 * for (int x = 0; x < 320; ++x)                    // inner loops: no trace, no test
 *   sum += buff_get_pointNC(frame, x, 100);
 * \endcode
 *
 * The NC forms test no coordinate: (x, y) must lie inside the buffer.
 */
#ifndef ZEQ_BPOINT_H
#define ZEQ_BPOINT_H

#include <stdint.h>

#include "zeq/bmisc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Setting a pixel ------------------------------------------------------------------------ */

/** Sets one pixel, if it lies inside the clip rectangle.
 *
 * \param buff the buffer
 * \param x column; any value
 * \param y row; any value
 * \param c colour; only the low 8 bits count
 *
 * \fatal "NULL Parameter." for an unusable buffer (zeq_check_buffer()).
 * \traced
 */
void buff_draw_point(buffer_rec* buff, int x, int y, int c);

/** Sets one pixel, unclipped and unchecked.
 *
 * \param buff a usable buffer (not checked)
 * \param x column, 0 to width - 1 (not checked)
 * \param y row, 0 to height - 1 (not checked)
 * \param c colour; only the low 8 bits count
 *
 * \traced (but the buffer is not validated)
 */
void buff_draw_pointNC(buffer_rec* buff, int x, int y, int c);

/* ---- Reading a pixel ------------------------------------------------------------------------ */

/** Reads one pixel inside the clip rectangle.
 *
 * \param buff a usable buffer (not validated)
 * \param x column; any value
 * \param y row; any value
 * \return the pixel's colour, 0 to 255; 0 for a point outside the clip rectangle
 *
 * \traced
 */
uint8_t buff_get_point(const buffer_rec* buff, int x, int y);

/** Reads one pixel: the bare read, for inner loops.
 *
 * \param buff a usable buffer (not validated)
 * \param x column, 0 to width - 1 (not checked)
 * \param y row, 0 to height - 1 (not checked)
 * \return the pixel's colour, 0 to 255
 *
 * \untraced
 */
static inline uint8_t buff_get_pointNC(const buffer_rec* buff, int x, int y) { return buff->offset[y][x]; }

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_BPOINT_H */
