/** \file
 * Errors and the fatal-exit path: the debug level, the application title, the exit
 * function, the message table and the argument validators.
 *
 * \code
 * // A test or a CI job wants a failure to show in the exit status: the library's
 * // default ends the process with status 0 after its report.
 * static void fail(const char* message) {
 *   zeq_exit_details(message);  // give back keyboard, mouse and video; print the report
 *   exit(1);
 * }
 *
 * int main(void) {
 *   screen_set_app_title("Rocks");  // heads every report
 *   zeq_set_exit_function(fail);
 *   __zeq_debug_level = 1;          // diagnostic lines on standard output
 *   ...
 * }
 * \endcode
 *
 * The library never returns an error code for a misuse. An operation given an argument
 * it cannot use (no buffer, a sprite number out of range, a 100 x 100 buffer where the
 * screen needs 320 x 200), a failed allocation, or a screen operation before
 * screen_set_video_mode() calls zeq_exit() with a text of the message table, and
 * zeq_exit() ends the program: by default it gives back the keyboard, the mouse and the
 * video mode, prints the report on standard output and ends the process with **status
 * 0**, the status of a normal end. So a script, a test or a CI job that must see the
 * failure sets an exit function with zeq_set_exit_function(): one that calls
 * zeq_exit_details() for the report and then exits with a status of its own, as above.
 * The report reads:
 *
 *     Rocks: Internal Error.
 *      NULL Parameter.
 *     Stack Dump:
 *     screen_blit_fs_buffer
 *     End of Stack Dump.
 *
 * Below each operation, "Bad input ends the program" lists its fatal messages, and
 * "Call trace" says whether it is traced. A traced operation pushes its name on the call
 * trace on entry and pops it on return; the report's stack dump lists the operations in
 * progress, outermost first, the failing one last. At debug level 2 every traced
 * operation also prints an entry line and a leave line, indented by its depth.
 *
 * An exit function may also return, as a test, a fuzz target or a game's own loop may want
 * (after logging the message, say). The failing operation then returns at once, having
 * read or changed nothing its check refused: with its failure value when it has a result
 * (null for a record or a palette, 0 for a count or a test, -1 for a free-slot search, the
 * load result that says nothing was loaded; one whose result never varies gives it as
 * always), and with its trace entry gone. Each refusal calls the exit function once.
 *
 * Recoverable conditions (a file that cannot be opened, no mouse) are not fatal: the
 * operation says so by its result, and at a non-zero debug level by a diagnostic line.
 */
#ifndef ZEQ_JERROR_H
#define ZEQ_JERROR_H

#include "zeq/bblit.h"
#include "zeq/bmisc.h"
#include "zeq/sprite.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Marks a function that never returns, for the compilers that know the mark. */
#if defined(__GNUC__) || defined(__clang__)
#define ZEQ_NORETURN __attribute__((noreturn))
#else
#define ZEQ_NORETURN
#endif

/* ---- The debug level ---------------------------------------------------------------------- */

/** How much the library prints on standard output.
 *
 * 0 (the start value): nothing on a successful run. Any other value: diagnostic lines
 * (a validator's finding, "Using Mode 13h...", "4 sprites supported.") and the exit
 * banner ("Default Exit:" or "Custom Exit:"). Exactly 2: also an entry line
 * ("/buff_draw_line") and a leave line ("\end") for every traced operation, indented
 * by "| " per level of nesting. The library never changes it; set it before the calls
 * to watch. The fatal report is printed at every level.
 */
extern char __zeq_debug_level;

/* ---- The application title ---------------------------------------------------------------- */

/** Sets the title that heads every fatal report ("Rocks: Internal Error."), and that
 * the program's window and page show.
 *
 * \param title the title, kept by pointer and not copied: a text that lives as long as
 *        the program (a string literal). A null title restores the default, "ZeqLib
 *        Application", for the reports; the window then shows the program's own name.
 *
 * \untraced
 */
void screen_set_app_title(const char* title);

/* ---- The message table -------------------------------------------------------------------- */

/** The codes of the message table, for zeq_msg(). */
enum zeq_error_code {
  ZEQ_ERR_MALLOC = 1,    /**< "Memory Allocation Failure.": an allocation failed */
  ZEQ_ERR_NULLPARM = 2,  /**< "NULL Parameter.": an argument missing or unusable */
  ZEQ_ERR_FILEIO = 3,    /**< "File I/O Failure.": a stream error in the sprite file */
  ZEQ_ERR_KBINIT = 4,    /**< "Keyboard Initialisation Failure.": reserved, never raised */
  ZEQ_ERR_INIT = 5       /**< "Function Requires Screen Initialisation.": called before screen_set_video_mode() */
};

/** The text of an error code.
 *
 * \param error a code of #zeq_error_code, 1 to 5
 * \return its constant text; "Unrecognised Failure." for any other code, 0 and
 *         negative ones included.
 *
 * \untraced
 */
const char* zeq_msg(int error);

/* ---- The fatal-exit path ------------------------------------------------------------------ */

/** The exit function's type: it is given the message of the failure.
 *
 * \param message the text, for example "NULL Parameter."
 */
typedef void (*exit_function)(const char* message);

/** Sets the function that every fatal error calls in place of the default end.
 *
 * \param funct the exit function; null restores the default (report, then status 0).
 *
 * The function should end the program: zeq_exit_details() prints the report and gives
 * back the keyboard, mouse and video mode, then exit() with a status of its own. If it
 * returns, the failing operation returns to its caller at once, doing nothing more, with
 * its failure value when it has a result; what the program does next is its own affair.
 * Nothing is restored or printed unless the function does it.
 *
 * \traced
 */
void zeq_set_exit_function(exit_function funct);

/** Ends the program for a fatal error: the library's one way to fail.
 *
 * \param message the text to report (for a program's own failures any text of its own,
 *        such as "Sprite Load Failed.")
 *
 * With an exit function set, calls it with the message (printing "Custom Exit:" first at
 * a non-zero debug level) and returns when it returns. Otherwise prints "Default Exit:"
 * at a non-zero debug level and calls zeq_default_exit_function(), which does not return.
 *
 * \untraced The failing operation's entry is still on the trace, so the report names it.
 */
void zeq_exit(const char* message);

/** Gives back the keyboard, the mouse and the video mode, then prints the fatal report.
 *
 * \param message the text to report; null reports "Unrecognised Failure."
 *
 * The report, on standard output: "TITLE: Internal Error.", then a blank and the
 * message, then "Stack Dump:", the traced operations in progress from the outermost to
 * the failing one and "End of Stack Dump." (or "Stack Is Empty."). Each restoring step
 * does nothing when its part was never set up. Does not end the program: an exit
 * function calls it and then exits.
 *
 * \untraced
 */
void zeq_exit_details(const char* message);

/** The default end: zeq_exit_details(), then the process ends with exit status 0.
 *
 * \param message the text to report
 *
 * Status 0 is the status of a normal end: a failure does not show in the status unless
 * an exit function gives one.
 *
 * \untraced
 */
ZEQ_NORETURN void zeq_default_exit_function(const char* message);

/* ---- Validators: they return, or end the program ----------------------------------------- */

/** Checks that a buffer record is usable: present, with pixel memory and row table.
 *
 * \param buff the buffer to check
 *
 * \fatal "NULL Parameter." after the diagnostic line "NULL buffer_rec ptr", "NULL
 * B_BUFF_PTR()" or "NULL B_OFFSET_PTR", whichever test fails first.
 * \traced
 */
void zeq_check_buffer(const buffer_rec* buff);

/** Checks that an image record is usable: present, with data, palette and buffer, its
 * buffer and palette checked in turn by zeq_check_buffer() and zeq_check_palette().
 *
 * \param img the image to check
 *
 * \fatal "NULL Parameter." after the diagnostic line "NULL image ptr", "NULL
 * IMG_DATA_PTR", "NULL IMG_PALETTE" or "NULL IMG_BUFFER", or the two validators' own.
 * \traced
 */
void zeq_check_image(const image* img);

/** Checks that a sprite system is present.
 *
 * \param sys the system to check
 *
 * \fatal "NULL Parameter." after the diagnostic line "sprite system is NULL".
 * \traced
 */
void zeq_check_sprite_system(const sprite_system* sys);

/** Checks a sprite number against a system: 0 to no_sprites - 1.
 *
 * \param sys the system; an absent one is refused by zeq_check_sprite_system(), called
 *        from here
 * \param snum the sprite number
 *
 * \fatal "Invalid sprite number" after the diagnostic line "Sprite number N invalid";
 * "NULL Parameter." for an absent system.
 * \traced
 */
void zeq_check_sprite(const sprite_system* sys, int snum);

/** Checks a frame number against a system: 0 to number_loaded - 1, with a frame there.
 *
 * \param sys the system; an absent one is refused by zeq_check_sprite_system(), called
 *        from here
 * \param frame the frame number
 *
 * \fatal "Invalid frame number" after "Frame number N invalid"; "NULL Parameter." after
 * "Frame N,record is NULL" when the number is in range but has no frame record, and for
 * an absent system.
 * \traced
 */
void zeq_check_frame(const sprite_system* sys, int frame);

/** Checks that a palette is present.
 *
 * \param pal the palette, 768 bytes
 *
 * \fatal "NULL Parameter." after the diagnostic line "Palette is NULL".
 * \traced
 */
void zeq_check_palette(const unsigned char* pal);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_JERROR_H */
