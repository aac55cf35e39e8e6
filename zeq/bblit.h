/** \file
 * Copies between buffers: blits (every pixel) and stencils (colour 0 transparent),
 * clipped on both sides or unclipped, and copies from an image's buffer.
 *
 * \code
 * // The whole of a 320 x 200 background into the frame, then a shape over it whose
 * // colour-0 pixels let the background show through.
 * buff_blit_buff_to(frame, 0, 0, background, 0, 0, 319, 199);
 * buff_stencil_buff_to(frame, 100, 80, shape, 0, 0, 31, 31);
 * \endcode
 *
 * Every copy takes the destination first, then the destination point (x, y) that gets
 * the source rectangle's top-left pixel, then the source and two opposite corners of
 * its rectangle, both included, in either order. The clipped forms read only inside the
 * source's clip rectangle and write only inside the destination's, and take any
 * coordinates: the destination point moves along with a cut corner. The NC forms trust
 * their caller that the rectangle and its copy lie inside both buffers. Source and
 * destination rectangles must not overlap in one buffer. Every operation here is traced.
 */
#ifndef ZEQ_BBLIT_H
#define ZEQ_BBLIT_H

#include <stdint.h>

#include "zeq/bmisc.h"

#ifdef __cplusplus
extern "C" {
#endif

/** An image: a picture with its palette. The library makes and releases none; the image
 * copies read its buffer only, and zeq_check_image() wants all three pointers.
 */
typedef struct image {
  int32_t width;      /**< width in pixels */
  int32_t height;     /**< height in pixels */
  uint8_t* data;      /**< the image's pixel data, the program's to define */
  uint8_t* palette;   /**< its palette, 768 bytes */
  buffer_rec* buff;   /**< the buffer holding its picture: what the image copies read */
} image;

/** An image's data, the name under which zeq_check_image() reports it missing.
 *
 * \param i the image
 * \return its field data
 */
static inline uint8_t* IMG_DATA_PTR(const image* i) { return i->data; }

/** An image's palette, the name under which zeq_check_image() reports it missing.
 *
 * \param i the image
 * \return its field palette
 */
static inline uint8_t* IMG_PALETTE(const image* i) { return i->palette; }

/** An image's buffer, the name under which zeq_check_image() reports it missing.
 *
 * \param i the image
 * \return its field buff
 */
static inline buffer_rec* IMG_BUFFER(const image* i) { return i->buff; }

/* ---- Blits: every pixel of the rectangle ---------------------------------------------------- */

/** Copies a rectangle of s into d, clipped on both sides.
 *
 * \param d the destination buffer
 * \param x destination column of the rectangle's left edge; any value
 * \param y destination row of its top edge; any value
 * \param s the source buffer
 * \param x1 one corner's column in s; any value
 * \param y1 that corner's row
 * \param x2 the opposite corner's column
 * \param y2 the opposite corner's row
 *
 * Source pixel (sx, sy) goes to (sx + x - left, sy + y - top) when it lies in the
 * rectangle and in s's clip rectangle and its destination in d's clip rectangle.
 *
 * \fatal "NULL Parameter." for an unusable s (checked first) or d.
 * \traced
 */
void buff_blit_buff_to(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2);

/** Copies a rectangle of s into d, unclipped: each row one block copy.
 *
 * \param d the destination buffer
 * \param x destination column of the rectangle's left edge
 * \param y destination row of its top edge
 * \param s the source buffer
 * \param x1 one corner's column in s
 * \param y1 that corner's row
 * \param x2 the opposite corner's column
 * \param y2 the opposite corner's row
 *
 * The rectangle must lie inside s and its copy inside d.
 *
 * \fatal "NULL Parameter." for an unusable s (checked first) or d.
 * \traced
 */
void buff_blit_buff_toNC(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2);

/* ---- Stencils: source colour 0 leaves the destination pixel as it was --------------------- */

/** Copies the non-zero pixels of a rectangle of s into d, clipped as buff_blit_buff_to().
 *
 * \param d the destination buffer
 * \param x destination column of the rectangle's left edge; any value
 * \param y destination row of its top edge; any value
 * \param s the source buffer; its colour-0 pixels are transparent
 * \param x1 one corner's column in s; any value
 * \param y1 that corner's row
 * \param x2 the opposite corner's column
 * \param y2 the opposite corner's row
 *
 * \fatal "NULL Parameter." for an unusable s (checked first) or d.
 * \traced
 */
void buff_stencil_buff_to(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2);

/** Copies the non-zero pixels of a rectangle of s into d, unclipped.
 *
 * \param d the destination buffer
 * \param x destination column of the rectangle's left edge
 * \param y destination row of its top edge
 * \param s the source buffer; its colour-0 pixels are transparent
 * \param x1 one corner's column in s
 * \param y1 that corner's row
 * \param x2 the opposite corner's column
 * \param y2 the opposite corner's row
 *
 * The rectangle must lie inside s and its copy inside d.
 *
 * \fatal "NULL Parameter." for an unusable s (checked first) or d.
 * \traced
 */
void buff_stencil_buff_toNC(buffer_rec* d, int x, int y, const buffer_rec* s, int x1, int y1, int x2, int y2);

/* ---- Copies from an image's buffer ---------------------------------------------------------- */

/** Copies a rectangle of an image's buffer into d, clipped: buff_blit_buff_to() with
 * img->buff as the source.
 *
 * \param d the destination buffer
 * \param x destination column of the rectangle's left edge; any value
 * \param y destination row of its top edge; any value
 * \param img the image
 * \param x1 one corner's column in the image's buffer
 * \param y1 that corner's row
 * \param x2 the opposite corner's column
 * \param y2 the opposite corner's row
 *
 * \fatal "NULL Parameter." for an unusable d (checked first) or image: one whose data,
 * palette or buffer is missing, although only the buffer is read (zeq_check_image()).
 * \traced (and buff_blit_buff_to() inside it)
 */
void buff_blit_img_to(buffer_rec* d, int x, int y, const image* img, int x1, int y1, int x2, int y2);

/** Copies a rectangle of an image's buffer into d, unclipped: buff_blit_buff_toNC() with
 * img->buff as the source.
 *
 * \param d the destination buffer
 * \param x destination column of the rectangle's left edge
 * \param y destination row of its top edge
 * \param img the image
 * \param x1 one corner's column in the image's buffer
 * \param y1 that corner's row
 * \param x2 the opposite corner's column
 * \param y2 the opposite corner's row
 *
 * \fatal "NULL Parameter." for an unusable d (checked first) or image.
 * \traced (and buff_blit_buff_toNC() inside it)
 */
void buff_blit_img_toNC(buffer_rec* d, int x, int y, const image* img, int x1, int y1, int x2, int y2);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_BBLIT_H */
