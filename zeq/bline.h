/** \file
 * Lines: between any two points, horizontal and vertical, clipped and unclipped.
 *
 * \code
 * buff_draw_line(frame, 0, 250, 319, -50, 15);  // clipped: drawn from (54, 199) to (266, 0)
 * buff_draw_h_line(frame, 10, 20, 300, 4);      // row 20, columns 10 to 300
 * buff_draw_v_line(frame, 5, 0, 199, 2);        // column 5, rows 0 to 199
 * \endcode
 *
 * Both ends are drawn and may come in either order. The clipped forms draw only inside
 * the buffer's clip rectangle and take any coordinates: a line is cut by moving its ends
 * onto the clip rectangle and drawing between them, so its pixels inside need not be
 * those of the uncut line. The NC forms trust their caller that every pixel lies inside
 * the buffer. Colours: only the low 8 bits count. Every operation here validates its
 * buffer (the clipped ones once more inside the NC one they call) and is traced.
 */
#ifndef ZEQ_BLINE_H
#define ZEQ_BLINE_H

#include "zeq/bmisc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Lines between any two points ----------------------------------------------------------- */

/** Draws a line between two points, clipped to the clip rectangle.
 *
 * \param buff the buffer
 * \param x1 the first end's column; any value
 * \param y1 the first end's row; any value
 * \param x2 the second end's column; any value
 * \param y2 the second end's row; any value
 * \param c colour
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced (and buff_draw_lineNC() inside it)
 */
void buff_draw_line(buffer_rec* buff, int x1, int y1, int x2, int y2, int c);

/** Draws a line between two points, unclipped: max(|dx|, |dy|) + 1 pixels of a midpoint
 * line, the same whichever end comes first.
 *
 * \param buff the buffer
 * \param x1 the first end's column, inside the buffer
 * \param y1 the first end's row, inside the buffer
 * \param x2 the second end's column, inside the buffer
 * \param y2 the second end's row, inside the buffer
 * \param c colour
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced
 */
void buff_draw_lineNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c);

/* ---- Horizontal lines: row y1, columns x1 to x2 --------------------------------------------- */

/** Draws the columns x1 to x2 of row y1, clipped.
 *
 * \param buff the buffer
 * \param x1 one end's column; any value
 * \param y1 the row; any value
 * \param x2 the other end's column; any value
 * \param c colour
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced (and buff_draw_h_lineNC() inside it)
 */
void buff_draw_h_line(buffer_rec* buff, int x1, int y1, int x2, int c);

/** Draws the columns x1 to x2 of row y1, unclipped.
 *
 * \param buff the buffer
 * \param x1 one end's column, inside the buffer
 * \param y1 the row, inside the buffer
 * \param x2 the other end's column, inside the buffer
 * \param c colour
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced
 */
void buff_draw_h_lineNC(buffer_rec* buff, int x1, int y1, int x2, int c);

/* ---- Vertical lines: column x1, rows y1 to y2 ----------------------------------------------- */

/** Draws the rows y1 to y2 of column x1, clipped.
 *
 * \param buff the buffer
 * \param x1 the column; any value
 * \param y1 one end's row; any value
 * \param y2 the other end's row; any value
 * \param c colour
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced (and buff_draw_v_lineNC() inside it)
 */
void buff_draw_v_line(buffer_rec* buff, int x1, int y1, int y2, int c);

/** Draws the rows y1 to y2 of column x1, unclipped.
 *
 * \param buff the buffer
 * \param x1 the column, inside the buffer
 * \param y1 one end's row, inside the buffer
 * \param y2 the other end's row, inside the buffer
 * \param c colour
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced
 */
void buff_draw_v_lineNC(buffer_rec* buff, int x1, int y1, int y2, int c);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_BLINE_H */
