/** \file
 * The keyboard: the library's handler on IRQ 1, the held-key table and the key queue.
 *
 * \code
 * kb_init();                                    // after screen_set_video_mode
 * for (;;) {
 *   if (kb_keydown(SCAN_LEFT)) --x;             // held keys: by scan code
 *   if (kb_keydown(SCAN_RIGHT)) ++x;
 *   uint16_t code = kb_get_next_code();         // the queue: by key code, never waits
 *   if (code == KEY_ESC) break;                 // Escape pressed (27)
 *   if (code == KEY_LEFT) turn_left();          // the Left arrow pressed (215)
 *   // ... draw and present the picture
 * }
 * kb_closedown();
 * \endcode
 *
 * Once kb_init() has installed the handler, every make and break code from the keyboard
 * controller reaches it: it keeps a table of the keys held, indexed by **scan code**
 * (the PC's set-1 codes, 1 to 127, named SCAN_ below), and queues a **key code** for
 * each press and release (characters, and KEY_ codes for the keys that are none), 255
 * at most, dropping the oldest when full. The BIOS and the console get no key while it
 * is installed.
 *
 * Two kinds of numbers, never to be mixed:
 * - kb_keydown() takes a scan code: `kb_keydown(SCAN_LEFT)` (75) is 1 while the Left
 *   arrow is held.
 * - kb_get_next_code() gives key codes: the Left arrow's press is `KEY_LEFT` (215).
 *
 * `kb_keydown(KEY_LEFT)` is a mistake: 215 is no scan code, so it is always 0, and
 * `kb_get_next_code() == SCAN_ESC` never holds (Escape's key code is `KEY_ESC`, 27). The
 * two sets are distinct enumerations, so a C++ compiler warns when one is compared with
 * the other.
 *
 * A held key repeats: the keyboard sends its make code again and again (typematic
 * repeat), each one queued as a new press, while the held-key table just stays at 1.
 * Holding Right for half a second thus queues several KEY_RIGHT codes and one
 * KEY_RIGHT + KEY_RELEASED.
 *
 * None of these operations is traced, none ends the program, and every reader gives 0
 * before kb_init() or after kb_closedown(). The fatal-exit path calls kb_closedown().
 */
#ifndef ZEQ_KB_H
#define ZEQ_KB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Scan codes: the index of a key in the held-key table, for kb_keydown().
 *
 * The PC keyboard's set-1 make codes. The grey keys of a 101-key keyboard share the entry
 * of their keypad or left-hand twin: the grey arrows are the keypad arrows, the grey Home
 * is keypad 7 and so on, right Ctrl is #SCAN_CTRL, right Alt #SCAN_ALT, the keypad's Enter
 * #SCAN_ENTER and its / #SCAN_SLASH. Print Screen and Pause have no entry. These are not
 * the codes of the key queue (#zeq_key_code).
 */
enum zeq_scan_code {
  SCAN_ESC = 1,              /**< Escape */
  SCAN_1 = 2,                /**< 1 and ! */
  SCAN_2 = 3,                /**< 2 and @ */
  SCAN_3 = 4,                /**< 3 and # */
  SCAN_4 = 5,                /**< 4 and $ */
  SCAN_5 = 6,                /**< 5 and % */
  SCAN_6 = 7,                /**< 6 and ^ */
  SCAN_7 = 8,                /**< 7 and & */
  SCAN_8 = 9,                /**< 8 and * */
  SCAN_9 = 10,               /**< 9 and ( */
  SCAN_0 = 11,               /**< 0 and ) */
  SCAN_MINUS = 12,           /**< the - and _ key */
  SCAN_EQUALS = 13,          /**< the = and + key */
  SCAN_BACKSPACE = 14,       /**< Backspace */
  SCAN_TAB = 15,             /**< Tab */
  SCAN_Q = 16,               /**< Q */
  SCAN_W = 17,               /**< W */
  SCAN_E = 18,               /**< E */
  SCAN_R = 19,               /**< R */
  SCAN_T = 20,               /**< T */
  SCAN_Y = 21,               /**< Y */
  SCAN_U = 22,               /**< U */
  SCAN_I = 23,               /**< I */
  SCAN_O = 24,               /**< O */
  SCAN_P = 25,               /**< P */
  SCAN_LEFT_BRACKET = 26,    /**< the [ and { key */
  SCAN_RIGHT_BRACKET = 27,   /**< the ] and } key */
  SCAN_ENTER = 28,           /**< Enter, and the keypad's Enter */
  SCAN_CTRL = 29,            /**< either Ctrl */
  SCAN_A = 30,               /**< A */
  SCAN_S = 31,               /**< S */
  SCAN_D = 32,               /**< D */
  SCAN_F = 33,               /**< F */
  SCAN_G = 34,               /**< G */
  SCAN_H = 35,               /**< H */
  SCAN_J = 36,               /**< J */
  SCAN_K = 37,               /**< K */
  SCAN_L = 38,               /**< L */
  SCAN_SEMICOLON = 39,       /**< the ; and : key */
  SCAN_APOSTROPHE = 40,      /**< the ' and " key */
  SCAN_GRAVE = 41,           /**< the grave accent and ~ key */
  SCAN_LEFT_SHIFT = 42,      /**< left Shift */
  SCAN_BACKSLASH = 43,       /**< the \\ and | key */
  SCAN_Z = 44,               /**< Z */
  SCAN_X = 45,               /**< X */
  SCAN_C = 46,               /**< C */
  SCAN_V = 47,               /**< V */
  SCAN_B = 48,               /**< B */
  SCAN_N = 49,               /**< N */
  SCAN_M = 50,               /**< M */
  SCAN_COMMA = 51,           /**< the , and < key */
  SCAN_PERIOD = 52,          /**< the . and > key */
  SCAN_SLASH = 53,           /**< the / and ? key, and the keypad's / */
  SCAN_RIGHT_SHIFT = 54,     /**< right Shift */
  SCAN_KP_MULTIPLY = 55,     /**< the keypad's * */
  SCAN_ALT = 56,             /**< either Alt */
  SCAN_SPACE = 57,           /**< Space */
  SCAN_CAPS_LOCK = 58,       /**< Caps Lock */
  SCAN_F1 = 59,              /**< F1 */
  SCAN_F2 = 60,              /**< F2 */
  SCAN_F3 = 61,              /**< F3 */
  SCAN_F4 = 62,              /**< F4 */
  SCAN_F5 = 63,              /**< F5 */
  SCAN_F6 = 64,              /**< F6 */
  SCAN_F7 = 65,              /**< F7 */
  SCAN_F8 = 66,              /**< F8 */
  SCAN_F9 = 67,              /**< F9 */
  SCAN_F10 = 68,             /**< F10 */
  SCAN_NUM_LOCK = 69,        /**< Num Lock */
  SCAN_SCROLL_LOCK = 70,     /**< Scroll Lock */
  SCAN_HOME = 71,            /**< Home, and the keypad's 7 */
  SCAN_UP = 72,              /**< the Up arrow, and the keypad's 8 */
  SCAN_PAGE_UP = 73,         /**< Page Up, and the keypad's 9 */
  SCAN_KP_MINUS = 74,        /**< the keypad's - */
  SCAN_LEFT = 75,            /**< the Left arrow, and the keypad's 4 */
  SCAN_KP_5 = 76,            /**< the keypad's 5 */
  SCAN_RIGHT = 77,           /**< the Right arrow, and the keypad's 6 */
  SCAN_KP_PLUS = 78,         /**< the keypad's + */
  SCAN_END = 79,             /**< End, and the keypad's 1 */
  SCAN_DOWN = 80,            /**< the Down arrow, and the keypad's 2 */
  SCAN_PAGE_DOWN = 81,       /**< Page Down, and the keypad's 3 */
  SCAN_INSERT = 82,          /**< Insert, and the keypad's 0 */
  SCAN_DELETE = 83,          /**< Delete, and the keypad's . */
  SCAN_EXTRA_BACKSLASH = 86, /**< the key left of Z on 102-key keyboards */
  SCAN_F11 = 87,             /**< F11 */
  SCAN_F12 = 88,             /**< F12 */
  SCAN_LEFT_WINDOWS = 91,    /**< the left Windows key */
  SCAN_RIGHT_WINDOWS = 92,   /**< the right Windows key */
  SCAN_MENU = 93             /**< the Menu key */
};

/** Key codes: what the key queue holds, from kb_get_next_code().
 *
 * A character key's press is its character (1 to 127: 'a', 'A', '1', 13 for Enter, 27
 * for Escape, as Shift and Caps Lock choose; only keypad 5 with Caps Lock on gives 0);
 * the keys that are no characters have the codes 211 to 228 below; a release is the
 * press code plus #KEY_RELEASED. Codes 128 to 210 never occur. Keys with neither (F11,
 * F12, Home, Insert, the keypad's digits but 5 and the arrows, Num Lock ...) queue
 * nothing but are still seen by kb_keydown(). These are not scan codes (#zeq_scan_code).
 */
enum zeq_key_code {
  KEY_BACKSPACE = 8,          /**< Backspace pressed (a character) */
  KEY_TAB = 9,                /**< Tab pressed (a character) */
  KEY_ENTER = 13,             /**< Enter, or the keypad's Enter, pressed (a character) */
  KEY_ESC = 27,               /**< Escape pressed (a character) */
  KEY_SPACE = 32,             /**< Space pressed (a character) */
  KEY_LEFT_SHIFT = 211,       /**< left Shift pressed */
  KEY_RIGHT_SHIFT = 212,      /**< right Shift pressed */
  KEY_CTRL = 213,             /**< either Ctrl pressed */
  KEY_ALT = 214,              /**< either Alt pressed */
  KEY_LEFT = 215,             /**< the Left arrow pressed, grey or keypad */
  KEY_RIGHT = 216,            /**< the Right arrow pressed */
  KEY_DOWN = 217,             /**< the Down arrow pressed */
  KEY_UP = 218,               /**< the Up arrow pressed */
  KEY_F1 = 219,               /**< F1 pressed */
  KEY_F2 = 220,               /**< F2 pressed */
  KEY_F3 = 221,               /**< F3 pressed */
  KEY_F4 = 222,               /**< F4 pressed */
  KEY_F5 = 223,               /**< F5 pressed */
  KEY_F6 = 224,               /**< F6 pressed */
  KEY_F7 = 225,               /**< F7 pressed */
  KEY_F8 = 226,               /**< F8 pressed */
  KEY_F9 = 227,               /**< F9 pressed */
  KEY_F10 = 228,              /**< F10 pressed */
  KEY_QUEUE_EMPTY = 16383,    /**< what kb_get_next_code() gives when nothing is queued */
  KEY_RELEASED = 32768        /**< added to a key's code when it is let go: bit 15 */
};

/** The bits of kb_get_next_ext_key()'s value, above its character in bits 0 to 7.
 * Here bit 15 means Shift held, not a release.
 */
enum zeq_ext_key_bits {
  KEY_EXT_RIGHT = 512,        /**< the Right arrow was pressed; the character is then 0 */
  KEY_EXT_LEFT = 1024,        /**< the Left arrow was pressed */
  KEY_EXT_DOWN = 2048,        /**< the Down arrow was pressed */
  KEY_EXT_UP = 4096,          /**< the Up arrow was pressed */
  KEY_EXT_ALT = 8192,         /**< an Alt key was held */
  KEY_EXT_CTRL = 16384,       /**< a Ctrl key was held */
  KEY_EXT_SHIFT = 32768       /**< a Shift key was held */
};

/* ---- Installing and removing the handler ------------------------------------------------ */

/** Installs the keyboard handler: from now on every key goes to the held-key table and
 * the key queue, none to the BIOS.
 *
 * Takes Caps Lock's state from the BIOS, throws away what the console had buffered,
 * then empties the queue (kb_clear()). Does nothing when the handler is installed
 * already. Call it after screen_set_video_mode(); a key pressed before it goes to the
 * BIOS and is never seen. Not traced; never ends the program.
 */
void kb_init(void);

/** Removes the handler and gives the keyboard back to the BIOS.
 *
 * The queue, the held-key table and the Caps Lock state keep their contents. Does
 * nothing when the handler is not installed, so it is safe to call twice. The
 * fatal-exit path calls it. Not traced; never ends the program.
 */
void kb_closedown(void);

/* ---- Held keys -------------------------------------------------------------------------- */

/** Whether a key is held now, by scan code.
 *
 * \param keynum a scan code, 0 to 127: one of #zeq_scan_code (`SCAN_UP`, `SCAN_ESC` ...).
 *        A key code such as `KEY_LEFT` (215) is outside that range: it gives 0, always.
 * \return 1 while that key is held, else 0; 0 for any number outside 0 to 127 and
 *         before kb_init().
 *
 * Polled once a picture, it misses a key pressed and released between two polls: use the
 * key queue for presses that must not be lost. Not traced; never ends the program.
 */
int kb_keydown(int keynum);

/* ---- The key queue ---------------------------------------------------------------------- */

/** Empties the key queue and reads the modifiers (Shift, Ctrl, Alt) afresh from the
 * held-key table for kb_get_next_ext_key().
 *
 * The held-key table is not cleared. Does nothing before kb_init(). Not traced.
 */
void kb_clear(void);

/** Whether a character is waiting in the queue, without taking anything.
 *
 * \return 1 when a character key's press (a code of 0 to 210 without #KEY_RELEASED) is
 *         queued, else 0; 0 before kb_init().
 *
 * Releases and the KEY_ codes of keys that are no characters do not count. Not traced.
 */
int kb_key_hit(void);

/** Whether any code at all is waiting in the queue.
 *
 * \return 1 when the queue holds a code (a press, a release, an arrow ...), else 0; 0
 *         before kb_init(). Not traced.
 */
int kb_ext_key_hit(void);

/** Waits for the next character key pressed and gives its character.
 *
 * \return the character, 0 to 127 as Shift and Caps Lock chose it (27 for Escape, 13
 *         for Enter); 0 at once before kb_init().
 *
 * Every other code taken on the way (releases, modifiers, arrows, function keys) is
 * dropped. Waits as long as it takes, letting the machine idle meanwhile. Not traced.
 */
signed char kb_get_next_key(void);

/** Waits for the next character or arrow key and gives it with the modifiers held.
 *
 * \return bits 0 to 7 the character (0 when an arrow was pressed), plus the
 *         #zeq_ext_key_bits of the arrows pressed on the way and of Alt, Ctrl and Shift
 *         held; 0 at once before kb_init().
 *
 * Ctrl held and then the Left arrow give `KEY_EXT_CTRL + KEY_EXT_LEFT` (17408); Shift
 * held and then a give `KEY_EXT_SHIFT + 'A'`. Releases and function keys are dropped.
 * Not traced.
 */
uint16_t kb_get_next_ext_key(void);

/** Takes the next code from the queue, without waiting.
 *
 * \return the oldest queued key code as it is (#zeq_key_code: a character, a KEY_ code,
 *         either plus #KEY_RELEASED); #KEY_QUEUE_EMPTY (16383) when the queue is empty;
 *         0 before kb_init(), which is also the code of keypad 5 with Caps Lock on.
 *
 * A program's loop calls it until it gives #KEY_QUEUE_EMPTY and acts on each code.
 * Not traced.
 */
uint16_t kb_get_next_code(void);

/* ---- Pinning memory the handler touches --------------------------------------------------- */

/** Pins a region of the program's memory so that an interrupt handler touching it never
 * faults; kb_init() uses it for its own handler.
 *
 * \param ptr the region's start
 * \param size its length in bytes
 * \param code non-zero when the region is code, 0 when it is data
 * \return the result of the machine's lock (0 when locked), or -1 when the segment's
 *         base could not be read.
 *
 * Not traced; never ends the program.
 */
int lock_memory(const volatile void* ptr, unsigned long size, int code);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_KB_H */
