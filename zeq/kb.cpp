// The keyboard: the interrupt handler on IRQ 1 that turns every byte of the keyboard
// controller into held-key state and queued key codes, the circular key queue, its
// readers for the main flow, and installing and removing the handler.
#include "zeq/kb_private.h"

// ---- Constants -------------------------------------------------------------------------
namespace {

constexpr uint16_t kKeyboardData = 0x60;   // keyboard controller: the byte just received
constexpr uint16_t kPicCommand = 0x20;     // master 8259: command port
constexpr uint8_t kNonSpecificEoi = 0x20;
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr int kKeyboardVector = 9;         // IRQ 1
constexpr uint16_t kLastCharacterCode = 210;
constexpr uint8_t kCapsLockActive = 0x40;  // int 16h function 02h shift flags
// What a read of the key queue and a test of a held key take on a period PC: a few
// dozen instructions each.
constexpr uint32_t kQueueReadNs = 4000;
constexpr uint32_t kHeldKeyTestNs = 1000;

// The handler's code is small and straight-line; one page from its entry covers it.
constexpr unsigned long kHandlerCodeSize = 4096;

}  // namespace

// ---- The translation tables, by scan code -------------------------------------------------
// Only keys with a non-zero entry in __zeq_ascii_tab are character keys; the other two
// tables are read for those keys alone.
const uint8_t __zeq_ascii_tab[128] = {
      0,  27,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  45,  61,   8,   9,  // 0-15
    113, 119, 101, 114, 116, 121, 117, 105, 111, 112,  91,  93,  13,   0,  97, 115,  // 16-31
    100, 102, 103, 104, 106, 107, 108,  59,  39,  96,   0,   0, 122, 120,  99, 118,  // 32-47
     98, 110, 109,  44,  46,  47,   0,  42,   0,  32,   0,   0,   0,   0,   0,   0,  // 48-63
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  45,   0,  53,   0,  43,   0,  // 64-79
      0,   0,   0,  16,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 80-95
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 96-111
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 112-127
};
const uint8_t __zeq_shift_tab[128] = {
      0,  27,  33,  64,  35,  36,  37,  94,  38,  42,  40,  41,  95,  43,   8,   9,  // 0-15
     81,  87,  69,  82,  84,  89,  85,  73,  79,  80, 123, 125,  13,   0,  65,  83,  // 16-31
     68,  70,  71,  72,  74,  75,  76,  58, 124, 126,   0,   0,  90,  88,  67,  86,  // 32-47
     66,  78,  77,  60,  62,  63,   0,  42,   0,  32,   0,   0,   0,   0,   0,   0,  // 48-63
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  45,   0,  53,   0,  43,   0,  // 64-79
      0,   0,   0,  16,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 80-95
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 96-111
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 112-127
};
const uint8_t __zeq_caps_tab[128] = {
      0,  27,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  45,  61,   8,   9,  // 0-15
     81,  87,  69,  82,  84,  89,  85,  73,  79,  80,  91,  93,  13,   0,  65,  83,  // 16-31
     68,  70,  71,  72,  74,  75,  76,  59,  39,  96,   0,  92,  90,  88,  67,  86,  // 32-47
     66,  78,  77,  44,  46,  47,   0,  42,   0,  32,   0,   0,   0,   0,   0,   0,  // 48-63
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  45,   0,   0,   0,  43,   0,  // 64-79
      0,   0,   0,  16,   0,   0,  92,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 80-95
     13,   0,  47,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 127,  // 96-111
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  // 112-127
};

// ---- Handler state ------------------------------------------------------------------------
volatile signed char __zeq_kb_state[128];
volatile uint16_t __zeq_kb_buff[256];
volatile uint8_t __zeq_kb_start = 0;
volatile uint8_t __zeq_kb_end = 0;
volatile int32_t __zeq_last_ext = 0;
volatile uint32_t __zeq_caps_state = 0;
volatile int32_t __zeq_kb_initted = 0;

// ---- Main-flow state -------------------------------------------------------------------------
int32_t __zeq_alt_press = 0;
int32_t __zeq_ctrl_press = 0;
int32_t __zeq_lshift_press = 0;
int32_t __zeq_rshift_press = 0;
vpc::InterruptVector __zeq_kb_old;
vpc::InterruptVector __zeq_kb_new;

// ---- The handler ---------------------------------------------------------------------------
namespace {

// The press code of a key that is not a character key but has a code of its own;
// 0 for every other key. Part of the handler: it runs at interrupt time.
inline uint16_t special_press_code(int key) {
  switch (key) {
    case SCAN_LEFT_SHIFT: return KEY_LEFT_SHIFT;
    case SCAN_RIGHT_SHIFT: return KEY_RIGHT_SHIFT;
    case SCAN_CTRL: return KEY_CTRL;
    case SCAN_ALT: return KEY_ALT;
    case SCAN_LEFT: return KEY_LEFT;
    case SCAN_RIGHT: return KEY_RIGHT;
    case SCAN_DOWN: return KEY_DOWN;
    case SCAN_UP: return KEY_UP;
    default:
      if (key >= SCAN_F1 && key <= SCAN_F10) return static_cast<uint16_t>(KEY_F1 + (key - SCAN_F1));
      return 0;
  }
}

// Caps Lock wins over Shift; Ctrl and Alt never change the character.
inline uint8_t chosen_character(int key) {
  if (__zeq_caps_state) return __zeq_caps_tab[key];
  if (__zeq_kb_state[SCAN_LEFT_SHIFT] || __zeq_kb_state[SCAN_RIGHT_SHIFT]) return __zeq_shift_tab[key];
  return __zeq_ascii_tab[key];
}

// A full queue drops its oldest code, so it keeps the newest 255.
inline void enqueue(uint16_t code) {
  __zeq_kb_buff[__zeq_kb_end] = code;
  __zeq_kb_end = static_cast<uint8_t>(__zeq_kb_end + 1);
  if (__zeq_kb_end == __zeq_kb_start) __zeq_kb_start = static_cast<uint8_t>(__zeq_kb_start + 1);
}

inline void end_of_interrupt() {
  vpc::enable();
  vpc::outportb(kPicCommand, kNonSpecificEoi);
}

}  // namespace

void __zeq_keyint() {
  const uint8_t byte = vpc::inportb(kKeyboardData);
  vpc::disable();
  const int key = byte & 0x7F;

  // Keyboards send a fake Shift or a print-screen byte after E0h; drop it, pressed or released.
  if (__zeq_last_ext && (key == 42 || key == 55 || key == 111)) {
    __zeq_last_ext = 0;
    end_of_interrupt();
    return;
  }
  if (byte == kExtendedPrefix) {
    __zeq_last_ext = 1;
    end_of_interrupt();
    return;
  }
  // An extended key shares the entry and the codes of the key with its scan code.
  __zeq_last_ext = 0;

  if (byte & 0x80) {
    __zeq_kb_state[key] = 0;
    if (const uint16_t special = special_press_code(key)) {
      enqueue(static_cast<uint16_t>(special + KEY_RELEASED));
    } else if (__zeq_ascii_tab[key] != 0) {
      enqueue(static_cast<uint16_t>(chosen_character(key) + KEY_RELEASED));
    }
  } else {
    __zeq_kb_state[key] = 1;
    if (__zeq_ascii_tab[key] != 0) {
      enqueue(chosen_character(key));
    } else if (key == SCAN_CAPS_LOCK) {
      __zeq_caps_state = __zeq_caps_state == 0 ? 1 : 0;
    } else if (const uint16_t special = special_press_code(key)) {
      enqueue(special);
    }
  }
  end_of_interrupt();
}

// ---- Internal helpers ------------------------------------------------------------------------
namespace {

bool queue_empty() { return __zeq_kb_start == __zeq_kb_end; }

// The handler moves the start index too when the queue overflows, so the read and
// the advance happen with interrupts off.
uint16_t take_code() {
  vpc::disable();
  const uint16_t code = __zeq_kb_buff[__zeq_kb_start];
  __zeq_kb_start = static_cast<uint8_t>(__zeq_kb_start + 1);
  vpc::enable();
  return code;
}

void wait_for_code() {
  while (queue_empty()) vpc::idle();
}

bool is_character_code(uint16_t code) { return code <= kLastCharacterCode; }

void read_modifiers_from_held_keys() {
  __zeq_alt_press = kb_keydown(SCAN_ALT);
  __zeq_ctrl_press = kb_keydown(SCAN_CTRL);
  __zeq_lshift_press = kb_keydown(SCAN_LEFT_SHIFT);
  __zeq_rshift_press = kb_keydown(SCAN_RIGHT_SHIFT);
}

}  // namespace

// ---- Installing and removing the handler -----------------------------------------------------
void kb_init() {
  if (__zeq_kb_initted) return;

  vpc::RealModeRegs regs;
  regs.set_ah(0x02);  // int 16h: read the shift flags
  vpc::real_mode_int(0x16, regs);
  if (regs.al() & kCapsLockActive) __zeq_caps_state = 1;

  lock_memory(__zeq_kb_state, sizeof __zeq_kb_state, 0);
  lock_memory(__zeq_ascii_tab, sizeof __zeq_ascii_tab, 0);
  lock_memory(__zeq_shift_tab, sizeof __zeq_shift_tab, 0);
  lock_memory(__zeq_caps_tab, sizeof __zeq_caps_tab, 0);
  lock_memory(__zeq_kb_buff, sizeof __zeq_kb_buff, 0);
  lock_memory(&__zeq_kb_start, sizeof __zeq_kb_start, 0);
  lock_memory(&__zeq_last_ext, sizeof __zeq_last_ext, 0);
  lock_memory(&__zeq_kb_end, sizeof __zeq_kb_end, 0);
  lock_memory(&__zeq_kb_initted, sizeof __zeq_kb_initted, 0);
  lock_memory(&__zeq_caps_state, sizeof __zeq_caps_state, 0);
  lock_memory(reinterpret_cast<const void*>(&__zeq_keyint), kHandlerCodeSize, 1);

  vpc::flush_standard_input();

  __zeq_kb_new.handler = __zeq_keyint;
  vpc::allocate_iret_wrapper(__zeq_kb_new);
  vpc::get_protected_mode_vector(kKeyboardVector, __zeq_kb_old);
  vpc::set_protected_mode_vector(kKeyboardVector, __zeq_kb_new);

  __zeq_kb_initted = 1;
  kb_clear();
}

void kb_closedown() {
  if (!__zeq_kb_initted) return;
  vpc::set_protected_mode_vector(kKeyboardVector, __zeq_kb_old);
  vpc::free_iret_wrapper(__zeq_kb_new);
  __zeq_kb_initted = 0;
}

// ---- Reading ------------------------------------------------------------------------------------
void kb_clear() {
  if (!__zeq_kb_initted) return;
  vpc::disable();
  __zeq_kb_start = 0;
  __zeq_kb_end = 0;
  vpc::enable();
  read_modifiers_from_held_keys();
}

int kb_keydown(int keynum) {
  vpc::spend(kHeldKeyTestNs);
  if (!__zeq_kb_initted || keynum < 0 || keynum > 127) return 0;
  return __zeq_kb_state[keynum];
}

int kb_key_hit() {
  vpc::spend(kQueueReadNs);
  if (!__zeq_kb_initted) return 0;
  for (uint8_t at = __zeq_kb_start; at != __zeq_kb_end; at = static_cast<uint8_t>(at + 1)) {
    if (is_character_code(__zeq_kb_buff[at])) return 1;
  }
  return 0;
}

int kb_ext_key_hit() {
  vpc::spend(kQueueReadNs);
  return __zeq_kb_initted && !queue_empty() ? 1 : 0;
}

signed char kb_get_next_key() {
  if (!__zeq_kb_initted) return 0;
  for (;;) {
    wait_for_code();
    const uint16_t code = take_code();
    if (is_character_code(code)) return static_cast<signed char>(code & 0xFF);
  }
}

uint16_t kb_get_next_ext_key() {
  if (!__zeq_kb_initted) return 0;
  uint16_t result = 0;
  uint16_t code;
  for (;;) {
    wait_for_code();
    code = take_code();
    if (code > kLastCharacterCode) {
      switch (code) {
        case KEY_LEFT_SHIFT: __zeq_lshift_press = 1; break;
        case KEY_RIGHT_SHIFT: __zeq_rshift_press = 1; break;
        case KEY_CTRL: __zeq_ctrl_press = 1; break;
        case KEY_ALT: __zeq_alt_press = 1; break;
        case KEY_LEFT_SHIFT + KEY_RELEASED: __zeq_lshift_press = 0; break;
        case KEY_RIGHT_SHIFT + KEY_RELEASED: __zeq_rshift_press = 0; break;
        case KEY_CTRL + KEY_RELEASED: __zeq_ctrl_press = 0; break;
        case KEY_ALT + KEY_RELEASED: __zeq_alt_press = 0; break;
        case KEY_LEFT: result |= 1u << 10; code = 0; break;
        case KEY_RIGHT: result |= 1u << 9; code = 0; break;
        case KEY_DOWN: result |= 1u << 11; code = 0; break;
        case KEY_UP: result |= 1u << 12; code = 0; break;
        default: break;
      }
    }
    // Modifiers, releases and function keys are consumed; arrow bits already gathered stay.
    if (code <= kLastCharacterCode && !(code & KEY_RELEASED)) break;
  }
  if (__zeq_alt_press) result |= 1u << 13;
  if (__zeq_lshift_press || __zeq_rshift_press) result |= 1u << 15;
  if (__zeq_ctrl_press) result |= 1u << 14;
  result = static_cast<uint16_t>(result | (code & 0xFF));
  if (queue_empty()) read_modifiers_from_held_keys();
  return result;
}

uint16_t kb_get_next_code() {
  // It returns at once, as on a PC, where its few microseconds pass and the interrupts
  // that come meanwhile are taken: a loop of nothing but this (the game's quit dialog)
  // lets the keys in.
  vpc::spend(kQueueReadNs);
  if (!__zeq_kb_initted) return 0;
  if (queue_empty()) return KEY_QUEUE_EMPTY;
  return take_code();
}

// ---- Pinning memory --------------------------------------------------------------------------
int lock_memory(const volatile void* ptr, unsigned long size, int code) {
  uintptr_t base = 0;
  if (!vpc::get_segment_base(code ? vpc::code_selector() : vpc::data_selector(), base)) return -1;
  return vpc::lock_linear_region(base + reinterpret_cast<uintptr_t>(ptr), size);
}
