// Port 61h, the AT's system control port B: timer 2's gate and the speaker's switch.
//
//   61h  write  bit 0 timer 2's gate (pit.cpp), bit 1 the speaker's data: with it set
//               the speaker follows timer 2's output (pc_speaker.cpp); bits 2 and 3
//               (parity and channel checks off) are kept; the rest go nowhere
//        read   bits 0-3 as written, bit 4 the memory refresh's toggle (every 15.085
//               us), bit 5 timer 2's output, bits 6 and 7 no parity or channel error
//
// The BIOS leaves the gate on and the speaker off (01h). A program beeps by putting
// timer 2 in mode 3 with its count (1193182 Hz / count) and setting bits 0 and 1; it
// plays samples of its own by leaving the gate low and switching bit 1 itself. A
// machine without a speaker (the profile "nosound") has nothing at 61h: the open bus
// reads FFh there, which no PC's port 61h gives (bits 6 and 7 are errors).
#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint64_t kRefreshToggleNs = 15085;  // the refresh's request flips this often

uint8_t read_port(Port) {
  const uint8_t refresh = (pc.clock.now / kRefreshToggleNs) & 1 ? 0x10 : 0x00;
  const uint8_t output = pit_output_now(2) ? 0x20 : 0x00;
  return static_cast<uint8_t>((pc.system_port.written & 0x0F) | refresh | output);
}

void write_port(Port, uint8_t value) {
  pc.system_port.written = value & 0x0F;
  pit_set_gate(2, value & 0x01);
  speaker_set_data(value & 0x02);
}

}  // namespace

void system_port_connect() {
  pit_set_gate(2, pc.system_port.written & 0x01);
  bus_register(0x61, read_port, write_port);
}

}  // namespace vpc
