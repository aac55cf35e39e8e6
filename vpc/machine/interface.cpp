// The machine interface's own calls (machine.h): the ports, the interrupt flag, the
// idle wait and the real-mode interrupt calls that reach the BIOS services. Memory,
// selectors and the DPMI services answer the rest (memory.cpp, services/dpmi.cpp).
// Each call counts what it is (a port access, an idle wait) and ends at a pump point.
#include <cstdio>

#include "vpc/machine/internal.h"

namespace vpc {

namespace {

inline void note_port_access(uint16_t port, uint8_t value, bool is_write) {
  if (port_tap) [[unlikely]] port_tap(port, value, is_write);
  if (++counter_values.port_accesses == wake_marks->port_accesses) [[unlikely]] fire_wake();
}

}  // namespace

// ---- Ports, the interrupt flag, waiting -----------------------------------------------

void outportb(uint16_t port, uint8_t value) {
  ensure_booted();
  bus_write(port, value);
  note_port_access(port, value, true);
  pump();
}

uint8_t inportb(uint16_t port) {
  ensure_booted();
  uint8_t value = bus_read(port);
  note_port_access(port, value, false);
  pump();
  return value;
}

void disable() {
  ensure_booted();
  if (interrupt_flag) pit_refresh_tick_count();  // the last timer tick before cli
  interrupt_flag = false;
  pump();
}

void enable() {
  ensure_booted();
  interrupt_flag = true;
  request_attention();
  pump();
}

void idle() {
  ensure_booted();
  if (++counter_values.idles == wake_marks->idles) fire_wake();
  idle_wait();
  serve_clock_at_next_pump();
  pump();
}

// ---- Real-mode interrupt calls ---------------------------------------------------------

void real_mode_int(int number, RealModeRegs& regs) {
  ensure_booted();
  note_bios_call(number, regs.ax);
  switch (number) {
    case 0x10: video_bios(regs); break;
    case 0x16: keyboard_bios(regs); break;
    case 0x33: mouse_driver(regs); break;
    default: {
      static bool reported[256];
      if (!reported[number & 0xFF])
        std::fprintf(stderr, "vpc: nothing answers real-mode interrupt %02Xh\n", number & 0xFF);
      reported[number & 0xFF] = true;
      break;
    }
  }
  pump();
}

}  // namespace vpc
