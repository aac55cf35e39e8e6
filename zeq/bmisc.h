/** \file
 * Image buffers: the off-screen pictures that every drawing operation writes into and
 * screen_blit_fs_buffer() presents.
 *
 * \code
 * buffer_rec* frame = buff_init(320, 200);       // all pixels 0, clip = whole buffer
 * buff_fill(frame, 1);                           // blue in the default palette
 * buff_set_clip_region(frame, 10, 10, 309, 189); // drawing stays inside this
 * buff_draw_line(frame, 0, 0, 319, 199, 15);     // cut at the clip rectangle
 * buff_reset_clip_region(frame);
 * screen_blit_fs_buffer(frame);
 * frame = buff_free(frame);                      // null
 * \endcode
 *
 * A buffer is width x height bytes, one palette index a pixel, rows one after another;
 * pixel (x, y) is column x from 0 at the left, row y from 0 at the top. Each has a clip
 * rectangle, corners included: the clipped operations (names without NC) change nothing
 * outside it and accept any coordinates, the NC ones trust theirs. Colours are passed as
 * int and only their low 8 bits count (256 draws 0). Buffers come from the heap and are
 * the caller's; the record, its pixel memory and its row table are three blocks taken
 * with malloc(). A buffer needs no screen: buffers may be made before
 * screen_set_video_mode(). Every operation here is traced.
 */
#ifndef ZEQ_BMISC_H
#define ZEQ_BMISC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** An image buffer: a picture of palette indices with its row table and clip rectangle. */
typedef struct buffer_rec {
  int32_t width;    /**< pixels per row, which is also the distance in bytes from one row to the next */
  int32_t height;   /**< number of rows */
  int32_t cx1;      /**< the clip rectangle's left column, 0 to cx2 */
  int32_t cy1;      /**< its top row, 0 to cy2 */
  int32_t cx2;      /**< its right column (included), up to width - 1 */
  int32_t cy2;      /**< its bottom row (included), up to height - 1 */
  uint8_t* buffer;  /**< the pixels: width x height bytes, rows top to bottom, pixel (x, y) at y x width + x */
  uint8_t** offset; /**< the row table: entry y is the address of row y, buffer + y x width */
} buffer_rec;

/** A buffer's pixel memory, the name under which zeq_check_buffer() reports it missing.
 *
 * \param b the buffer
 * \return its field buffer
 */
static inline uint8_t* B_BUFF_PTR(const buffer_rec* b) { return b->buffer; }

/** A buffer's row table, the name under which zeq_check_buffer() reports it missing.
 *
 * \param b the buffer
 * \return its field offset
 */
static inline uint8_t** B_OFFSET_PTR(const buffer_rec* b) { return b->offset; }

/* ---- Creating and releasing ---------------------------------------------------------------- */

/** Makes a buffer, the same as buff_init().
 *
 * \param width pixels per row, 1 or more
 * \param height rows, 1 or more
 * \return a new buffer, every pixel 0, the clip rectangle the whole buffer
 *
 * \fatal "Memory Allocation Failure." when the memory cannot be had, and for a width or
 * height of 0 or less (nothing to allocate).
 * \traced
 */
buffer_rec* noscreen_buff_init(int32_t width, int32_t height);

/** Makes a buffer: width x height pixels, all 0, the clip rectangle the whole buffer.
 *
 * \param width pixels per row, 1 or more (320 for a picture to present)
 * \param height rows, 1 or more (200 for a picture to present)
 * \return a new buffer; release it with buff_free()
 *
 * \fatal "Memory Allocation Failure." when the memory cannot be had, and for a width or
 * height of 0 or less.
 * \traced (and noscreen_buff_init() inside it)
 */
buffer_rec* buff_init(int32_t width, int32_t height);

/** Releases a buffer made by buff_init(): its pixels, its row table and the record.
 *
 * \param buff the buffer
 * \return null, always: `b = buff_free(b);` leaves no dangling handle
 *
 * \fatal "NULL Parameter." for an unusable buffer (zeq_check_buffer()), which is then not
 * released, should the exit function return.
 * \traced
 */
buffer_rec* buff_free(buffer_rec* buff);

/** Releases a buffer record laid over pixel memory that belongs to someone else: its row
 * table and the record, not the pixels.
 *
 * \param buff the buffer
 * \return null, always
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced
 */
buffer_rec* screen_buff_free(buffer_rec* buff);

/* ---- Filling --------------------------------------------------------------------------------- */

/** Fills the clip rectangle with one colour.
 *
 * \param buff the buffer
 * \param colour a palette index; only the low 8 bits count (511 fills with 255)
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced
 */
void buff_fill(buffer_rec* buff, int colour);

/** Fills the whole buffer with one colour, whatever its clip rectangle.
 *
 * \param buff the buffer
 * \param colour a palette index; only the low 8 bits count
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced
 */
void buff_fillNC(buffer_rec* buff, int colour);

/** Fills the clip rectangle with colour 0.
 *
 * \param buff the buffer
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced (and buff_fill() inside it)
 */
void buff_clear(buffer_rec* buff);

/** Fills the whole buffer with colour 0.
 *
 * \param buff the buffer
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced (and buff_fillNC() inside it)
 */
void buff_clearNC(buffer_rec* buff);

/* ---- Colours and clipping ------------------------------------------------------------------- */

/** Replaces every pixel's colour through a table, the clip rectangle notwithstanding.
 *
 * \param buff the buffer
 * \param remap 256 bytes: entry i is the new colour of a pixel of colour i
 *        (pal_create_remap_index() makes one from two palettes)
 *
 * \fatal "NULL Parameter." for a missing table (tested first) or an unusable buffer.
 * \traced
 */
void buff_remap_colors(buffer_rec* buff, const uint8_t* remap);

/** Sets the clip rectangle from two opposite corners, both included.
 *
 * \param buff the buffer
 * \param x1 one corner's column; any value, brought into 0 to width - 1
 * \param y1 that corner's row; any value, brought into 0 to height - 1
 * \param x2 the other corner's column, likewise
 * \param y2 the other corner's row, likewise
 *
 * The corners may come in any order. So any two corners give a rectangle at least one
 * pixel wide and high: (-50, -1) and (1000, 500) give the whole buffer.
 *
 * \fatal "NULL Parameter." for an unusable buffer.
 * \traced
 */
void buff_set_clip_region(buffer_rec* buff, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/** Sets the clip rectangle back to the whole buffer.
 *
 * \param buff the buffer
 *
 * \fatal "NULL Parameter." for a missing buffer (before anything is written) or one
 * without pixels or row table (after the clip fields were written).
 * \traced
 */
void buff_reset_clip_region(buffer_rec* buff);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_BMISC_H */
