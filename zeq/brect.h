/** \file
 * Filled rectangles, clipped and unclipped.
 *
 * \code
 * buff_draw_rect(frame, 5, 5, 2, 2, 4);          // columns and rows 2 to 5: 16 pixels
 * buff_draw_rect(frame, 310, 190, 400, 400, 4);  // clipped to (310, 190)-(319, 199)
 * \endcode
 *
 * Both corners are included and may come in either order. There is no outline form:
 * draw four lines (bline.h) or use box_draw() (text.h).
 */
#ifndef ZEQ_BRECT_H
#define ZEQ_BRECT_H

#include "zeq/bmisc.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Fills a rectangle, clipped to the clip rectangle: the two rectangles' intersection.
 *
 * \param buff the buffer
 * \param x1 one corner's column; any value
 * \param y1 that corner's row; any value
 * \param x2 the opposite corner's column; any value
 * \param y2 the opposite corner's row; any value
 * \param c colour; only the low 8 bits count
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced (and buff_draw_rectNC() inside it)
 */
void buff_draw_rect(buffer_rec* buff, int x1, int y1, int x2, int y2, int c);

/** Fills a rectangle, unclipped.
 *
 * \param buff the buffer
 * \param x1 one corner's column, inside the buffer
 * \param y1 that corner's row, inside the buffer
 * \param x2 the opposite corner's column, inside the buffer
 * \param y2 the opposite corner's row, inside the buffer
 * \param c colour; only the low 8 bits count
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced
 */
void buff_draw_rectNC(buffer_rec* buff, int x1, int y1, int x2, int y2, int c);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_BRECT_H */
