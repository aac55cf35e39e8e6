/** \file
 * The microsecond clock, built from timer channel 0 and the BIOS tick count.
 *
 * \code
 * uclock_init();                               // once, after screen_set_video_mode
 * uint32_t last = uclock_read();
 * for (;;) {
 *   uint32_t now = uclock_read();
 *   uint32_t elapsed = now - last;              // unsigned: right across the wrap
 *   last = now;
 *   x_in_millipixels += speed_pixels_a_second * elapsed / 1000;  // the same speed at any frame rate
 *   ...
 * }
 * \endcode
 *
 * Readings are microseconds on the machine's own clock: unthrottled headless runs keep
 * that clock too, so a program timed by it shows the same pictures there as in a window.
 * Only differences between nearby readings mean anything: a reading wraps every 2^32
 * microseconds (71.6 minutes) and jumps back when the tick count is reset at midnight.
 * The fades of palette.h time their steps with it and call uclock_init() themselves.
 */
#ifndef ZEQ_UCLOCK_H
#define ZEQ_UCLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Puts timer channel 0 into the mode in which its count can be read between ticks
 * (mode 2, reload 65536: the BIOS keeps its 18.2 ticks a second).
 *
 * Call it once before the first uclock_read(); calling it again does no harm. The mode
 * is left so for the rest of the run.
 *
 * \fatal "Function Requires Screen Initialisation." before screen_set_video_mode().
 * \traced
 */
void uclock_init(void);

/** The time in microseconds.
 *
 * \return microseconds since the tick count's start, modulo 2^32: tick count x 54925
 *         plus the timer's counts in this tick x 0.8381. Subtract two readings (as
 *         unsigned 32-bit numbers) for the time between them.
 *
 * \fatal "Function Requires Screen Initialisation." before screen_set_video_mode().
 * \traced
 */
uint32_t uclock_read(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_UCLOCK_H */
