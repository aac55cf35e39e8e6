// The keyboard BIOS: its IRQ 1 handler, which owns the keyboard until a program
// installs a handler of its own, and interrupt 16h, which reads what it stored.
//
// BIOS data area (segment 40h):
//   417h  shift flags: bit 0 Right Shift, 1 Left Shift, 2 Ctrl, 3 Alt held;
//         bit 4 Scroll Lock, 5 Num Lock, 6 Caps Lock on; 7 Insert on
//   418h  more flags: bit 0 left Ctrl, 1 left Alt, 4 Scroll Lock, 5 Num Lock,
//         6 Caps Lock, 7 Insert held
//   41Ah  head: the offset (in segment 40h) of the oldest key in the buffer
//   41Ch  tail: the offset where the next key goes; the buffer is empty when
//         head = tail, and full when one more key would make them equal
//   41Eh  the buffer: 16 words from 41Eh to 43Dh, each a key as int 16h gives it,
//         the scan code in the high byte and the character in the low byte
//   480h, 482h  the buffer's start and end offsets (1Eh and 3Eh)
//   496h  bit 0 the last byte was E1h, bit 1 it was E0h, bit 4 a 101-key keyboard
//
// Interrupt 16h:
//   AH=00h  wait for a key and take it, in the form of an 83-key keyboard: the grey
//           keys' E0h in AH (keypad Enter E00Dh, keypad / E02Fh) becomes the main
//           keys' scan code (1C0Dh, 352Fh), their E0h in AL (the grey cursor keys,
//           48E0h) becomes 00h (4800h); keys only the extended functions know (scan
//           codes beyond 84h: F11, F12, Alt or Ctrl with some grey keys) are skipped
//   AH=01h  is a key there? ZF (flags bit 6) clear and AX the key, or ZF set
//   AH=02h  AL the shift flags of 417h
//   AH=05h  store the key CX as if typed: AL 0, or 1 when the buffer is full
//   AH=10h, 11h  as 00h and 01h, every key as stored (a filler F0h in AL as 00h)
//   AH=12h  AL the flags of 417h, AH those of 418h
//
// The grey keys as stored (plain or with Shift; with Ctrl; with Alt):
//   keypad Enter  E00Dh  E00Ah  A600h        keypad /  E02Fh  9500h  A400h
//   Home 47E0h 77E0h 9700h   Up 48E0h 8DE0h 9800h    PgUp 49E0h 84E0h 9900h
//   Left 4BE0h 73E0h 9B00h   Right 4DE0h 74E0h 9D00h
//   End 4FE0h 75E0h 9F00h    Down 50E0h 91E0h A000h  PgDn 51E0h 76E0h A100h
//   Insert 52E0h 92E0h A200h Delete 53E0h 93E0h A300h
// The keypad's own cursor keys give the same with 00h in AL (Alt with a keypad digit
// builds a character code and stores nothing here). Insert, grey or the keypad's
// (not its 0), toggles bit 7 of 417h when pressed, not again while it repeats.
//
// A worked example: with no program handler, the bytes 1E 9E (A pressed and
// released) store 1E61h; with Left Shift held (2A first) 1E41h; the grey Up arrow
// E0 48 stores 48E0h, which AH=10h returns as it is and AH=00h as 4800h.
#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint32_t kMoreFlags = 0x418;
constexpr uint32_t kHead = 0x41A;
constexpr uint32_t kTail = 0x41C;
constexpr uint32_t kBufferStart = 0x480;
constexpr uint32_t kBufferEnd = 0x482;
constexpr uint32_t kKeyboardState = 0x496;
constexpr uint16_t kFirstSlot = 0x1E, kPastLastSlot = 0x3E;

constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
constexpr uint8_t kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40;
constexpr uint8_t kInsertOn = 0x80, kInsertHeld = 0x80;
constexpr uint8_t kLastE1 = 0x01, kLastE0 = 0x02, kEnhanced = 0x10;
constexpr uint8_t kInsertScan = 0x52;

// Characters of the US layout by make code, without and with Shift; 0 for keys
// that give no character. Letters follow Caps Lock, the keypad (47h to 53h) Num Lock.
struct KeyChars {
  char plain, shifted;
};
constexpr KeyChars kChars[0x59] = {
    {0, 0},     {27, 27},   {'1', '!'}, {'2', '@'},   {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'},
    {'7', '&'}, {'8', '*'}, {'9', '('}, {'0', ')'},   {'-', '_'}, {'=', '+'}, {8, 8},     {9, 0},
    {'q', 'Q'}, {'w', 'W'}, {'e', 'E'}, {'r', 'R'},   {'t', 'T'}, {'y', 'Y'}, {'u', 'U'}, {'i', 'I'},
    {'o', 'O'}, {'p', 'P'}, {'[', '{'}, {']', '}'},   {13, 13},   {0, 0},     {'a', 'A'}, {'s', 'S'},
    {'d', 'D'}, {'f', 'F'}, {'g', 'G'}, {'h', 'H'},   {'j', 'J'}, {'k', 'K'}, {'l', 'L'}, {';', ':'},
    {'\'', '"'}, {'`', '~'}, {0, 0},    {'\\', '|'},  {'z', 'Z'}, {'x', 'X'}, {'c', 'C'}, {'v', 'V'},
    {'b', 'B'}, {'n', 'N'}, {'m', 'M'}, {',', '<'},   {'.', '>'}, {'/', '?'}, {0, 0},     {'*', '*'},
    {0, 0},     {' ', ' '}, {0, 0},     {0, 0},       {0, 0},     {0, 0},     {0, 0},     {0, 0},
    {0, 0},     {0, 0},     {0, 0},     {0, 0},       {0, 0},     {0, 0},     {0, 0},     {'7', 0},
    {'8', 0},   {'9', 0},   {'-', '-'}, {'4', 0},     {'5', 0},   {'6', 0},   {'+', '+'}, {'1', 0},
    {'2', 0},   {'3', 0},   {'0', 0},   {'.', 0},     {0, 0},     {0, 0},     {'\\', '|'}, {0, 0},
    {0, 0},
};

bool is_letter(uint8_t scan) {
  char c = kChars[scan].plain;
  return c >= 'a' && c <= 'z';
}
bool is_keypad(uint8_t scan) { return scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E; }
// The keypad's cursor keys with Ctrl, by make code from 47h (the minus and plus
// between them are not among them).
constexpr uint8_t kCtrlKeypad[13] = {0x77, 0x8D, 0x84, 0, 0x73, 0x8F, 0x74, 0, 0x75, 0x91, 0x76, 0x92, 0x93};

uint8_t& flags() { return conventional[kShiftFlags]; }
uint8_t& more_flags() { return conventional[kMoreFlags]; }
uint8_t& keyboard_state() { return conventional[kKeyboardState]; }

// ---- The buffer ---------------------------------------------------------------------------
uint16_t next_slot(uint16_t slot) {
  slot = static_cast<uint16_t>(slot + 2);
  return slot >= peek16(kBufferEnd) ? peek16(kBufferStart) : slot;
}

bool store(uint16_t key) {
  uint16_t tail = peek16(kTail);
  uint16_t next = next_slot(tail);
  if (next == peek16(kHead)) return false;  // full: the key is lost, as the BIOS beeps
  poke16(0x400 + tail, key);
  poke16(kTail, next);
  return true;
}

bool buffer_empty() { return peek16(kHead) == peek16(kTail); }
uint16_t oldest() { return peek16(0x400 + peek16(kHead)); }
void drop_oldest() { poke16(kHead, next_slot(peek16(kHead))); }

// The keys that only the extended functions give: the scan codes beyond 84h (F11,
// F12, the Alt and Ctrl forms of some grey keys) but the grey keys' E0h, and the
// filler character F0h.
bool extended_only(uint16_t key) {
  const uint8_t scan = key >> 8, character = key & 0xFF;
  return (scan > 0x84 && scan != 0xE0) || (character == 0xF0 && scan != 0);
}
// A key as AH=00h and 01h give it: the grey Enter and slash as the main keys, the grey
// cursor keys as the keypad's.
uint16_t as_plain(uint16_t key) {
  const uint8_t scan = key >> 8, character = key & 0xFF;
  if (scan == 0xE0) return static_cast<uint16_t>((character == 13 || character == 10 ? 0x1C00 : 0x3500) | character);
  return character == 0xE0 && scan != 0 ? static_cast<uint16_t>(key & 0xFF00) : key;
}
// A key as AH=10h and 11h give it.
uint16_t as_extended(uint16_t key) {
  return (key & 0xFF) == 0xF0 && (key >> 8) != 0 ? static_cast<uint16_t>(key & 0xFF00) : key;
}

// ---- Translating a make code ----------------------------------------------------------------
uint16_t word(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

// The key a press stores, or 0 for none.
uint16_t key_for(uint8_t scan, bool grey) {
  const uint8_t f = flags();
  const bool shift = f & (kLeftShift | kRightShift);

  if (scan >= 0x3B && scan <= 0x44) {  // F1 to F10
    uint8_t base = f & kAlt ? 0x68 : f & kCtrl ? 0x5E : shift ? 0x54 : 0x3B;
    return word(static_cast<uint8_t>(base + scan - 0x3B), 0);
  }
  if (scan == 0x57 || scan == 0x58) {  // F11, F12
    uint8_t base = f & kAlt ? 0x8B : f & kCtrl ? 0x89 : shift ? 0x87 : 0x85;
    return word(static_cast<uint8_t>(base + scan - 0x57), 0);
  }
  if (grey) {
    if (scan == 0x1C) return f & kAlt ? word(0xA6, 0) : word(0xE0, f & kCtrl ? 10 : 13);  // keypad Enter
    if (scan == 0x35) return f & kAlt ? word(0xA4, 0) : f & kCtrl ? word(0x95, 0) : word(0xE0, '/');
    if (!is_keypad(scan)) return 0;
    if (f & kAlt) return word(static_cast<uint8_t>(scan + 0x50), 0);  // 97h to A3h
    return word(f & kCtrl ? kCtrlKeypad[scan - 0x47] : scan, 0xE0);
  }
  if (scan >= sizeof kChars / sizeof kChars[0]) return 0;
  const KeyChars& c = kChars[scan];
  if (is_keypad(scan)) {
    bool digits = static_cast<bool>(f & kNumLock) != shift;
    if (f & kAlt) return 0;  // Alt + keypad digits would build a character code
    if (f & kCtrl) return word(kCtrlKeypad[scan - 0x47], 0);
    if (digits) return word(scan, static_cast<uint8_t>(c.plain));
    return word(scan, 0);  // Home, Up, Page Up, Left, 5, Right, End, Down, Page Down, Ins, Del
  }
  if (c.plain == 0) return 0;
  if (f & kAlt) {
    // Alt with the top row's 1 to 9, 0, minus and equals: scan codes 78h to 83h.
    if (scan >= 0x02 && scan <= 0x0D) return word(static_cast<uint8_t>(0x76 + scan), 0);
    return word(scan, 0);
  }
  if (f & kCtrl) {
    if (is_letter(scan)) return word(scan, static_cast<uint8_t>(c.plain - 'a' + 1));
    if (scan == 0x1C) return word(scan, 10);
    if (scan == 0x01 || scan == 0x0E) return word(scan, static_cast<uint8_t>(scan == 0x01 ? 27 : 127));
    return 0;
  }
  bool upper = shift;
  if (is_letter(scan) && (f & kCapsLock)) upper = !upper;
  if (scan == 0x0F && shift) return word(scan, 0);  // Shift + Tab
  return word(scan, static_cast<uint8_t>(upper ? c.shifted : c.plain));
}

// Shift, Ctrl, Alt and the locks: true when the byte was one of them.
bool shift_key(uint8_t scan, bool release, bool grey) {
  uint8_t held = 0, toggle = 0, held_more = 0;
  switch (scan) {
    case 0x2A: held = kLeftShift; break;
    case 0x36: held = kRightShift; break;
    case 0x1D: held = kCtrl; held_more = grey ? 0 : 0x01; break;
    case 0x38: held = kAlt; held_more = grey ? 0 : 0x02; break;
    case 0x3A: toggle = kCapsLock; break;
    case 0x45: toggle = kNumLock; break;
    case 0x46: toggle = kScrollLock; break;
    default: return false;
  }
  if (held) {
    flags() = release ? flags() & ~held : flags() | held;
    more_flags() = release ? more_flags() & ~held_more : more_flags() | held_more;
  } else {
    // A lock key toggles on its first press, not on the repeats while it is held.
    if (!release && !(more_flags() & toggle)) flags() ^= toggle;
    more_flags() = release ? more_flags() & ~toggle : more_flags() | toggle;
  }
  return true;
}

// Insert (grey or the keypad's, not its 0, not with Alt) toggles the Insert state on
// its first press.
void insert_key(uint16_t key) {
  const uint8_t scan = key >> 8;
  const bool insert = (scan == kInsertScan && (key & 0xFF) != '0') || scan == kCtrlKeypad[kInsertScan - 0x47];
  if (!insert || (more_flags() & kInsertHeld)) return;
  flags() ^= kInsertOn;
  more_flags() |= kInsertHeld;
}

}  // namespace

void bios_keyboard_boot(uint8_t lock_keys) {
  flags() = lock_keys & (kScrollLock | kNumLock | kCapsLock);
  more_flags() = 0;
  poke16(kBufferStart, kFirstSlot);
  poke16(kBufferEnd, kPastLastSlot);
  poke16(kHead, kFirstSlot);
  poke16(kTail, kFirstSlot);
  keyboard_state() = kEnhanced;
}

// The BIOS's IRQ 1 handler: one byte from the controller, its end-of-interrupt.
void bios_keyboard_interrupt() {
  const uint8_t b = bus_read(0x60);
  uint8_t& state = keyboard_state();
  const bool grey = state & kLastE0;
  const bool after_e1 = state & kLastE1;
  state &= static_cast<uint8_t>(~(kLastE0 | kLastE1));
  if (b == 0xE0) {
    state |= kLastE0;
  } else if (b == 0xE1) {
    state |= kLastE1;
  } else if (!after_e1 && !(grey && ((b & 0x7F) == 0x2A || (b & 0x7F) == 0x36))) {
    // (Pause's E1 1D 45 is not a key press; E0 2A and E0 36 are a keyboard's fake shifts.)
    const uint8_t scan = b & 0x7F;
    const bool release = b & 0x80;
    if (!shift_key(scan, release, grey)) {
      if (!release) {
        if (uint16_t key = key_for(scan, grey)) {
          insert_key(key);
          store(key);
        }
      } else if (scan == kInsertScan) {
        more_flags() &= static_cast<uint8_t>(~kInsertHeld);
      }
    }
  } else if (after_e1 && (b & 0x7F) == 0x1D) {
    state |= kLastE1;  // Pause sends E1 1D 45: the 45 after 1D belongs to it too
  }
  bus_write(0x20, 0x20);
}

void keyboard_bios(RealModeRegs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10: {
      const bool plain = r.ah() == 0x00;
      // The BIOS waits with interrupts enabled, so that the keys it waits for arrive.
      const bool was_enabled = pc.pump.interrupt_flag;
      pc.pump.interrupt_flag = true;
      request_attention();
      for (;;) {
        while (buffer_empty()) vpc::idle();
        uint16_t key = oldest();
        drop_oldest();
        if (plain && extended_only(key)) continue;
        r.ax = plain ? as_plain(key) : as_extended(key);
        break;
      }
      pc.pump.interrupt_flag = was_enabled;
      break;
    }
    case 0x01:
    case 0x11: {
      const bool plain = r.ah() == 0x01;
      while (plain && !buffer_empty() && extended_only(oldest())) drop_oldest();
      if (buffer_empty()) {
        r.flags |= 0x40;
      } else {
        r.flags &= static_cast<uint16_t>(~0x40);
        r.ax = plain ? as_plain(oldest()) : as_extended(oldest());
      }
      break;
    }
    case 0x02: r.set_al(flags()); break;
    case 0x05: r.set_al(store(r.cx) ? 0 : 1); break;
    case 0x12:
      r.set_al(flags());
      r.set_ah(more_flags());
      break;
    default: break;
  }
}

}  // namespace vpc
