/** \file
 * The mouse: detection through the mouse driver, the pointer, position and buttons.
 *
 * \code
 * int have_mouse = mouse_present();           // shows the pointer at (160, 100)
 * int x, y, buttons;
 * mouse_get_status(&x, &y, &buttons);
 * if (buttons & MOUSE_LEFT) {
 *   mouse_hide_pointer();                     // before changing what is under it
 *   buff_draw_point(frame, x, y, 15);
 *   screen_blit_buff_to(x, y, frame, x, y, x, y);
 *   mouse_show_pointer();
 * }
 * \endcode
 *
 * Positions are screen pixels, x 0 to 319 and y 0 to 199. In mode 13h the driver draws
 * the pointer; in the linear mode the library draws a 10 x 16 arrow itself whenever the
 * mouse moves. Either way, whatever the program puts on the screen under a shown pointer
 * (screen_blit_fs_buffer() included) overwrites it: hide the pointer first and show it
 * after, as above. Without a mouse driver mouse_present() gives 0 and every other
 * operation does nothing. None of these operations is traced (the drawing of the pointer
 * calls traced operations), and all but mouse_closedown() end the program with "Function
 * Requires Screen Initialisation." before screen_set_video_mode(). The fatal-exit path
 * calls mouse_closedown().
 */
#ifndef ZEQ_MOUSE_H
#define ZEQ_MOUSE_H

#include "zeq/bmisc.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The button bits of mouse_get_status(). */
enum zeq_mouse_buttons {
  MOUSE_LEFT = 1,    /**< the left button is held */
  MOUSE_RIGHT = 2,   /**< the right button is held */
  MOUSE_MIDDLE = 4   /**< the middle button is held */
};

/** Finds and sets up the mouse, and shows its pointer (at the screen's centre in the
 * linear mode).
 *
 * \return 1 when a mouse is set up (now or before), 0 when no driver answered; the
 *         program then runs without a mouse and the other operations do nothing.
 *
 * \fatal "Function Requires Screen Initialisation." before screen_set_video_mode().
 * \untraced
 */
int mouse_present(void);

/** Shows the pointer where the mouse is. Nothing when shown already or without a mouse.
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \untraced
 */
void mouse_show_pointer(void);

/** Hides the pointer, putting back what was under it. Nothing when hidden already or
 * without a mouse.
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \untraced
 */
void mouse_hide_pointer(void);

/** Reads the position and the buttons. Nothing is written without a mouse.
 *
 * \param x_pos receives the column, 0 to 319
 * \param y_pos receives the row, 0 to 199
 * \param b_status receives the buttons held: #zeq_mouse_buttons bits
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \untraced
 */
void mouse_get_status(int* x_pos, int* y_pos, int* b_status);

/** Moves the mouse to a position; the library-drawn pointer follows at the next movement.
 *
 * \param x column, 0 to 319
 * \param y row, 0 to 199
 *
 * \fatal "Function Requires Screen Initialisation." before the set-up.
 * \untraced
 */
void mouse_set_status(int x, int y);

/** Hides the pointer, resets the driver and releases the pointer's buffers. Nothing when
 * the mouse was never set up, whatever the screen.
 *
 * \fatal "Function Requires Screen Initialisation." with a mouse set up and the screen
 * restored already.
 * \untraced
 */
void mouse_closedown(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_MOUSE_H */
