/** \file
 * Video modes: entering the 320 x 200 x 256 mode and giving the previous mode back.
 *
 * \code
 * if (screen_set_video_mode() != 1) {
 *   puts("No 320 x 200 x 256 screen.");
 *   return 1;
 * }
 * // ... the program: buffers, drawing, screen_blit_fs_buffer(), keys ...
 * screen_restore_video_mode();
 * \endcode
 *
 * The set-up prefers a VESA BIOS Extensions 2.0 mode with a linear frame buffer and
 * falls back to VGA mode 13h; either way the screen is 320 x 200 bytes, rows 320 bytes
 * apart, one palette index a pixel. Every screen, palette, clock and mouse operation
 * needs it first: before it they end the program with "Function Requires Screen
 * Initialisation." (code 5). It also installs the library's handlers of SIGINT, SIGFPE,
 * SIGSEGV and SIGILL, which print the fatal report and let the signal take its course.
 */
#ifndef ZEQ_MISC_H
#define ZEQ_MISC_H

#ifdef __cplusplus
extern "C" {
#endif

/** Sets the 320 x 200 x 256 mode: a VBE 2.0 linear-frame-buffer mode, else VGA mode 13h.
 *
 * \return 1 when the mode is set, or already was (a second call does nothing); 0 when
 *         the machine's transfer buffer is too small for the VBE queries (511 bytes or
 *         less), with nothing changed.
 *
 * Not having VBE 2.0, or no usable linear mode, is no failure: mode 13h is used.
 *
 * \diag "Transfer buffer too small", "Found VESA 2.0 interface...", "Set Linear mode OK",
 * "Set Linear mode failed", "Using Mode 13h..." as the set-up goes.
 * \fatal "NULL Parameter." when the list of VBE modes cannot be allocated.
 * \traced
 */
int screen_set_video_mode(void);

/** Sets the video mode that was in force before screen_set_video_mode() again.
 *
 * Does nothing when the screen is not set up, so the fatal-exit path and a program's own
 * end may both call it.
 *
 * \traced
 */
void screen_restore_video_mode(void);

/* ---- The program's window ------------------------------------------------------------------ */

/** Whether the player asked to close the program's window (or its page).
 *
 * A program that asks ends itself in its own way once the answer is 1: it may save what
 * it keeps, show a last picture, restore the video mode and leave, with a status of its
 * choosing. One that never asks is ended by the machine at once when the window is
 * closed, with status 0, as the game is. Headless, a script's `close` line closes.
 *
 * \code
 * while (!screen_close_requested() && kb_get_next_code() != KEY_ESC) {
 *   draw(offscreen);
 *   screen_blit_fs_buffer(offscreen);
 * }
 * \endcode
 *
 * \return 1 once the window was asked to close, else 0; it returns at once.
 * \untraced
 */
int screen_close_requested(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_MISC_H */
