// Pump points, the delivery of interrupts at them, and the host's wake marks.
//
// Pump points. Every call of the machine interface ends at one. The hot path is an
// increment and a compare (pump(), internal.h); the slow path runs when something
// may be deliverable (input arrived, interrupts enabled, an end-of-interrupt, a new
// vector) or when the clock is due: every thousand pump points, at every idle wait
// and at period speed every millisecond of video bus time. It then serves the clock
// (clock.cpp: the BIOS tick count, the host's poll() about once a millisecond of host
// time, at period speed the pacing) and delivers what is deliverable.
//
// Interrupts. With interrupts enabled and no handler running, the slow path gives
// the keyboard handler on vector 9 (the program's, or else the BIOS's) one byte per
// call while IRQ 1 is not in service (the handler's end-of-interrupt frees it), and
// the mouse driver's event handler its pending events. Handlers run with interrupts
// disabled and are never re-entered.
//
// Wake marks. The host's wake() is called exactly when a counter (pictures, idles,
// port accesses) reaches the non-zero mark in Host::wake_at: a deterministic point,
// never tied to host time, so a script replays identically on any machine.
#include "vpc/machine/internal.h"

namespace vpc {

namespace {

// The same in both speeds, so that a run's tick count is served at the same points.
constexpr uint64_t kPumpsPerTimeCheck = 1024;  // about 1 ms of port accesses

const Counters kNoMarks{};

uint64_t time_check_at = kPumpsPerTimeCheck;  // the pump point at which the clock is served next
bool in_slow_pump = false;
bool in_wake = false;

void deliver_interrupts() {
  if (!interrupt_flag || in_interrupt) return;
  in_interrupt = true;
  for (;;) {
    // Vector 9 with no handler of the program's is the BIOS's own, which keeps the
    // keys in its buffer for int 16h.
    InterruptHandler keyboard = protected_mode_handler(9);
    if (keyboard_byte_waiting() && pic_can_deliver(1)) {
      keyboard_latch_next();
      pic_set_in_service(1);
      pic_request(1, keyboard_byte_waiting());
      interrupt_flag = false;
      if (keyboard != nullptr) keyboard();
      else bios_keyboard_interrupt();
      interrupt_flag = true;  // the handler's interrupt return
      continue;
    }
    if (mouse_event_waiting()) {
      interrupt_flag = false;
      mouse_deliver_event();
      interrupt_flag = true;
      continue;
    }
    break;
  }
  in_interrupt = false;
}

}  // namespace

bool interrupt_flag = true;
bool in_interrupt = false;
uint64_t pump_count = 0;
uint64_t slow_pump_at = kPumpsPerTimeCheck;
Counters counter_values;
const Counters* wake_marks = &kNoMarks;

void pump_boot() {
  wake_marks = &kNoMarks;
  interrupt_flag = true;
  in_interrupt = false;
  in_slow_pump = false;
  in_wake = false;
  pump_count = 0;
  slow_pump_at = kPumpsPerTimeCheck;
  time_check_at = kPumpsPerTimeCheck;
  counter_values = Counters{};
}

void watch_wake_marks(const Counters* marks) { wake_marks = marks; }

void serve_clock_at_next_pump() {
  time_check_at = 0;
  request_attention();
}

bool interrupt_deliverable() {
  if (!interrupt_flag || in_interrupt) return false;
  return (keyboard_byte_waiting() && pic_can_deliver(1)) || mouse_event_waiting();
}

void slow_pump() {
  if (in_slow_pump) return;  // a host's poll() or wake() calling into the machine
  in_slow_pump = true;
  if (pump_count >= time_check_at) {
    time_check_at = pump_count + kPumpsPerTimeCheck;
    serve_clock();
  }
  deliver_interrupts();
  slow_pump_at = time_check_at;
  in_slow_pump = false;
}

void fire_wake() {
  Host* host = attached_host();
  if (!host || in_wake) return;
  in_wake = true;
  host->wake();
  in_wake = false;
}

}  // namespace vpc
