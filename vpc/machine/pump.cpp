// Pump points, and the delivery of interrupts at them.
//
// Every call of the machine interface ends at a pump point. Its hot path compares the
// machine's time with its earliest timer (pump(), pc.h); the slow path runs when a
// timer is due or something asked for it (input arrived, interrupts were enabled, an
// end-of-interrupt, an unmasked line, a new vector). It runs the due timers one by one
// in the order of their times, each followed by the interrupts it made deliverable,
// and then reaches a boundary (boundary.cpp) if one is wanted and the program's main
// flow runs.
//
// Interrupts. Devices raise their lines (the timer its IRQ 0 at each rising edge of
// channel 0, the keyboard controller IRQ 1 when a byte reaches its output buffer, the
// mouse IRQ 12); the master and slave 8259 (chips/pic.cpp) decide which is taken and
// give its vector. With interrupts enabled the pump calls whatever handler stands on
// that vector: the program's, or the BIOS's or the driver's that stood there at boot
// (services.h). A handler runs with interrupts disabled, as the processor enters it;
// it may enable them, and then an interrupt of higher priority than its own comes in
// at its next pump point, one inside the other, as on a PC. A vector with no handler
// at all is taken as the BIOS's handler of an unexpected interrupt takes it: its end
// of interrupt is sent and nothing else happens.
#include <cstdio>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

// Deeper than any program nests its handlers; past it interrupts wait for a return.
constexpr int kMaxHandlerDepth = 32;

void run_timer(Timer timer) {
  switch (timer) {
    case Timer::pit_output: pit_output_edge(); break;
    case Timer::input: input_mark_reached(); break;
    case Timer::boundary: want_boundary(); break;
    case Timer::sound_blaster: sound_blaster_block_end(); break;
    case Timer::count_: break;
  }
}

// The BIOS's answer to an interrupt on a vector nobody handles: its end of interrupt.
void unexpected_interrupt(int vector) {
  const bool slave = vector >= pc.pics.slave.vector_base && vector < pc.pics.slave.vector_base + 8;
  if (slave) bus_write(0xA0, 0x20);
  bus_write(0x20, 0x20);
}

void call_handler(int vector) {
  InterruptHandler handler = protected_mode_handler(vector);
  const bool was_enabled = pc.pump.interrupt_flag;
  pc.pump.interrupt_flag = false;
  ++pc.pump.handler_depth;
  if (handler) handler();
  else unexpected_interrupt(vector);
  --pc.pump.handler_depth;
  pc.pump.interrupt_flag = was_enabled;  // the handler's interrupt return
}

void deliver_interrupts() {
  int vector = 0;
  while (pc.pump.interrupt_flag && pc.pump.handler_depth < kMaxHandlerDepth && pic_take(vector)) call_handler(vector);
}

}  // namespace

bool interrupt_deliverable() {
  return pc.pump.interrupt_flag && pc.pump.handler_depth < kMaxHandlerDepth && pic_interrupt_pending();
}

void slow_pump() {
  pc.clock.next_due = kNever;  // until the timers say otherwise
  Timer timer;
  while (take_due_timer(timer)) {
    run_timer(timer);
    deliver_interrupts();
  }
  deliver_interrupts();
  if (pc.pump.boundary_wanted && pc.pump.interrupt_flag && pc.pump.handler_depth == 0) boundary();
}

void want_boundary() {
  pc.pump.boundary_wanted = true;
  request_attention();
}

void irq_request(int irq) {
  pic_set_request(irq, true);
  request_attention();
}

void irq_withdraw(int irq) { pic_set_request(irq, false); }

}  // namespace vpc
