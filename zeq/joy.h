/** \file
 * The joystick on the game port: detection, calibration, its axes and its buttons, read
 * the way DOS games read them, through port 201h.
 *
 * \code
 * int found = joy_detect();                      // after screen_set_video_mode
 * if (found & JOY_STICK_A) {                     // the first stick's two axes answered
 *   joy_status joy;
 *   joy_get_status(&joy);                        // a picture's reading, about 1 ms
 *   x += joy.axis[JOY_X1] / 32;                  // -128 to 127: -4 to 3 pixels a picture
 *   y += joy.axis[JOY_Y1] / 32;
 *   if (joy.buttons & JOY_BUTTON_1) fire();
 * }
 * \endcode
 *
 * The game port times each axis with a one-shot: a write to the port starts all four,
 * and each runs for a time that grows with its potentiometer's resistance, from about
 * 24 us at one end of the axis to 1124 us at the other (a 100 kOhm stick). The library
 * counts its reads of the port until each axis's bit falls. Each read is a bus cycle, a
 * microsecond of the machine's time, so a reading costs as much time as the longest
 * axis takes, about a millisecond at the most, and a count is about the one-shot's
 * length in microseconds: a centred stick counts about 574. Interrupts are held off
 * while the library counts, as DOS games held them off, so that no interrupt handler
 * lengthens a count, and enabled again after; so call these from the program's main
 * flow, not from an interrupt handler.
 *
 * Positions are -128 (left, up) to 127 (right, down), 0 at the centre the calibration
 * recorded. A program that calibrates nothing has the stick's position at joy_detect()
 * as its centre, and each side's travel is taken as 15/16 of the centre's count, so
 * that a stick pushed to its end reads -128 or 127. A calibration of the ends
 * (joy_calibrate_extreme(), the stick held in one corner and then in the other) fits
 * the range to the stick.
 *
 * On the virtual PC the host's gamepad is the joystick: its left stick is X1 and Y1,
 * its right stick X2 and Y2, A, B, X and Y the buttons 1 to 4; a script's `joystick`
 * lines set it headless. Once the program reads the game port, the gamepad no longer
 * plays as keys. A PC without a game port (`VPC_PROFILE=nogameport`) has no joystick:
 * joy_detect() gives 0 there, as with nothing plugged in.
 *
 * None of these operations is traced. Each ends the program with "Function Requires
 * Screen Initialisation." before screen_set_video_mode(); without a joystick found by
 * joy_detect() the others read nothing and give 0.
 */
#ifndef ZEQ_JOY_H
#define ZEQ_JOY_H

#ifdef __cplusplus
extern "C" {
#endif

/** The axes of the game port: the indices of joy_status's lists. */
enum zeq_joy_axis {
  JOY_X1 = 0,  /**< the first stick's horizontal axis: left to right */
  JOY_Y1 = 1,  /**< the first stick's vertical axis: up to down */
  JOY_X2 = 2,  /**< the second stick's horizontal axis (a two-stick joystick, or a second joystick) */
  JOY_Y2 = 3   /**< the second stick's vertical axis */
};

/** The axes joy_detect() found, as its result's bits. */
enum zeq_joy_axes_found {
  JOY_HAS_X1 = 1,    /**< axis #JOY_X1 answered */
  JOY_HAS_Y1 = 2,    /**< axis #JOY_Y1 answered */
  JOY_HAS_X2 = 4,    /**< axis #JOY_X2 answered */
  JOY_HAS_Y2 = 8,    /**< axis #JOY_Y2 answered */
  JOY_STICK_A = 3,   /**< both axes of the first stick: #JOY_HAS_X1 and #JOY_HAS_Y1 */
  JOY_STICK_B = 12   /**< both axes of the second stick: #JOY_HAS_X2 and #JOY_HAS_Y2 */
};

/** The buttons, as the bits of joy_status::buttons and of joy_get_buttons(). */
enum zeq_joy_buttons {
  JOY_BUTTON_1 = 1,  /**< button 1 is pressed: the first stick's fire button (a gamepad's A) */
  JOY_BUTTON_2 = 2,  /**< button 2 is pressed: the first stick's second button (B) */
  JOY_BUTTON_3 = 4,  /**< button 3 is pressed: the second stick's first button (X) */
  JOY_BUTTON_4 = 8   /**< button 4 is pressed: the second stick's second button (Y) */
};

/** One reading of the joystick: its axes, calibrated and as counted, and its buttons. */
typedef struct joy_status {
  int axis[4];  /**< each axis by #zeq_joy_axis, -128 (left, up) to 127 (right, down), 0 at the calibrated centre; 0 for an axis not found */
  int raw[4];   /**< each axis's count: the reads of port 201h until its one-shot ended, about its length in microseconds (24 to 1124 on a 100 kOhm stick); 0 for an axis not found, or one that did not end within 4000 reads (a joystick pulled out) */
  int buttons;  /**< the buttons pressed: #zeq_joy_buttons bits */
} joy_status;

/** Looks for a joystick: fires the game port's one-shots and sees which axes end within
 * 4000 reads of the port (4 ms of the machine's time); an axis with no potentiometer
 * never ends. The axes found are the ones the other operations read, and this reading is
 * their centre (as joy_calibrate_centre()), with each side's travel taken from it.
 *
 * \return the axes found: #zeq_joy_axes_found bits, #JOY_STICK_A for a one-stick
 *         joystick, #JOY_STICK_A | #JOY_STICK_B for two sticks; 0 when none answered (no
 *         joystick, or no game port). Call it again to look again (a joystick plugged in
 *         later): each call starts the calibration afresh.
 *
 * \fatal "Function Requires Screen Initialisation." before screen_set_video_mode().
 * \untraced
 */
int joy_detect(void);

/** Records where the stick rests: each axis found takes its count now as its centre,
 * and each side's travel as 15/16 of that count (ends recorded before are forgotten). Call it with the stick let go. Nothing without a joystick found.
 *
 * \fatal "Function Requires Screen Initialisation." before screen_set_video_mode().
 * \untraced
 */
void joy_calibrate_centre(void);

/** Records an end of the stick's travel: each axis found takes its count now as its end
 * on the side of the centre it is on, -128 or 127 from then on. An axis within an
 * eighth of its centre's count of the centre keeps the end it had (the stick resting
 * along that axis). Call it with the stick held in one corner, then in the opposite
 * one, after joy_calibrate_centre(). Nothing without a joystick found.
 *
 * \fatal "Function Requires Screen Initialisation." before screen_set_video_mode().
 * \untraced
 */
void joy_calibrate_extreme(void);

/** Reads the joystick: the axes found, counted from one firing of the one-shots (as long
 * as the longest of them runs, up to about 1.1 ms), and the buttons.
 *
 * \param status receives the reading; all of it 0 without a joystick found
 *
 * \fatal "NULL Parameter." for a null \p status; "Function Requires Screen
 * Initialisation." before screen_set_video_mode().
 * \untraced
 */
void joy_get_status(joy_status* status);

/** Reads the buttons alone: one read of the port, a microsecond.
 *
 * \return the buttons pressed, #zeq_joy_buttons bits; 0 without a joystick found.
 *
 * \fatal "Function Requires Screen Initialisation." before screen_set_video_mode().
 * \untraced
 */
int joy_get_buttons(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_JOY_H */
