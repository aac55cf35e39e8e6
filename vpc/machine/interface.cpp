// The machine interface's own calls (machine.h): the ports, the interrupt flag, the
// idle wait, the program's own work, the real-mode interrupt calls that reach the BIOS
// services, and the question of a closed window. Memory, selectors and the DPMI
// services answer the rest (memory.cpp, services/dpmi.cpp). Each call costs the machine
// what it costs on a PC and ends at a pump point.
#include <cstdio>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint64_t kPortAccessNs = 1000;  // an ISA bus cycle, about
// A call of the keyboard BIOS or the mouse driver, which programs poll: the switch to
// real mode and back and the service's own work, some microseconds on a period PC. (The
// video BIOS's calls set modes and palettes; their time is not counted.)
constexpr uint64_t kServiceCallNs = 10000;
// A question the program puts to the machine that returns at once (its window closed?).
constexpr uint64_t kQuestionNs = 1000;

inline void note_port_access(uint16_t port, uint8_t value, bool is_write) {
  if (pc.observed.port_tap) [[unlikely]] pc.observed.port_tap(port, value, is_write);
  spend_time(kPortAccessNs);
  if (++pc.counters.port_accesses >= pc.input.ports_mark) [[unlikely]] input_mark_reached();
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
  pump();  // what became due until now comes in before the flag goes
  pc.pump.interrupt_flag = false;
}

void enable() {
  ensure_booted();
  pc.pump.interrupt_flag = true;
  request_attention();
  pump();
}

void idle() {
  ensure_booted();
  if (++pc.counters.idles >= pc.input.idles_mark) input_mark_reached();
  idle_wait();
  want_boundary();
  pump();
}

void spend(uint32_t ns) {
  ensure_booted();
  spend_time(ns);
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
  if (number == 0x16 || number == 0x33) spend_time(kServiceCallNs);
  pump();
}

// ---- The program's window ----------------------------------------------------------------

bool close_requested() {
  ensure_booted();
  pc.requests.program_watches_close = true;
  spend_time(kQuestionNs);
  pump();
  return pc.requests.close;
}

}  // namespace vpc
