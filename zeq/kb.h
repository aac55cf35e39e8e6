/// \file
/// The keyboard: the interrupt handler on IRQ 1, the held-key table, the key queue
/// and its readers.
///
/// Key codes in the queue: 0 to 127 a character key pressed; 211 to 228 the keys below
/// that are no characters; any of these plus 32768 (KEY_RELEASED) the same key released.
/// None of these operations is traced and none ends the program.
#pragma once

#include <cstdint>

// ---- The key codes of keys that are no characters -------------------------------------
inline constexpr uint16_t KEY_LEFT_SHIFT = 211;
inline constexpr uint16_t KEY_RIGHT_SHIFT = 212;
inline constexpr uint16_t KEY_CTRL = 213;
inline constexpr uint16_t KEY_ALT = 214;
inline constexpr uint16_t KEY_LEFT = 215;   ///< both Left arrows, keypad and grey
inline constexpr uint16_t KEY_RIGHT = 216;
inline constexpr uint16_t KEY_DOWN = 217;
inline constexpr uint16_t KEY_UP = 218;
inline constexpr uint16_t KEY_F1 = 219;     ///< F1 to F10 are 219 to 228, in order
inline constexpr uint16_t KEY_F10 = 228;
inline constexpr uint16_t KEY_RELEASED = 32768;  ///< added to a key's code when it is let go

// ---- Installing and removing the handler -----------------------------------------------
void kb_init();       ///< does nothing when installed already
void kb_closedown();  ///< does nothing when not installed; the fatal-exit path calls it

// ---- Reading ---------------------------------------------------------------------------
void kb_clear();                    ///< empties the queue, re-reads the modifier flags
int kb_keydown(int keynum);         ///< 1 while the key with that scan code is held
int kb_key_hit();                   ///< 1 when a character code is waiting
int kb_ext_key_hit();               ///< 1 when any code is waiting
signed char kb_get_next_key();      ///< waits for a character
uint16_t kb_get_next_ext_key();     ///< waits; character, arrow bits and modifier bits
uint16_t kb_get_next_code();        ///< does not wait; 16383 when the queue is empty

// ---- Pinning memory the handler touches -------------------------------------------------
int lock_memory(const volatile void* ptr, unsigned long size, int code);  ///< -1: no segment base
