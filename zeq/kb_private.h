// The keyboard handler and the state it shares with the readers of kb.h: the
// held-key table, the translation tables, the key queue and the saved vectors. The
// library's own.
#pragma once

#include <cstdint>

#include "vpc/machine.h"
#include "zeq/kb.h"

// ---- The handler and its state -----------------------------------------------------------
void __zeq_keyint();  // one keyboard byte from port 60h, at interrupt time

extern volatile signed char __zeq_kb_state[128];  // 1 while held, by scan code
extern const uint8_t __zeq_ascii_tab[128];        // character without modifier
extern const uint8_t __zeq_shift_tab[128];        // with either Shift held
extern const uint8_t __zeq_caps_tab[128];         // with Caps Lock on
extern volatile uint16_t __zeq_kb_buff[256];      // the key queue
extern volatile uint8_t __zeq_kb_start;           // the oldest queued code
extern volatile uint8_t __zeq_kb_end;             // where the next code goes
extern volatile int32_t __zeq_last_ext;           // the previous byte was E0h
extern volatile uint32_t __zeq_caps_state;        // Caps Lock on
extern volatile int32_t __zeq_kb_initted;         // the handler is installed
extern int32_t __zeq_alt_press;                   // modifiers as seen through the queue
extern int32_t __zeq_ctrl_press;
extern int32_t __zeq_lshift_press;
extern int32_t __zeq_rshift_press;
extern vpc::InterruptVector __zeq_kb_old;  // the vector the handler replaced
extern vpc::InterruptVector __zeq_kb_new;  // the handler wrapped for interrupt return
