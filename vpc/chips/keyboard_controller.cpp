// The 8042 keyboard controller and the keyboard behind it.
//
//   60h  read   the output buffer: the scan-code byte that reached it last (clears the
//               output-buffer-full bit and IRQ 1's line)
//        write  a command to the keyboard (accepted, not answered)
//   64h  read   status: bit 0 output buffer full, bit 2 system flag, bit 4 keyboard
//               not inhibited
//        write  a controller command: ADh disables the keyboard, AEh enables it
//
// The host's key bytes wait in the keyboard's FIFO and reach the output buffer one at a
// time: a byte comes to an empty buffer at once, raising IRQ 1's line, and the next
// one the moment the buffer has been read. So a handler on vector 9 (the program's, or
// the BIOS's) gets one byte an interrupt: the next one's interrupt is taken when the
// handler has sent its end of interrupt and interrupts are enabled (at its return, or
// at the end of interrupt itself when the handler enabled them). A program that polls
// port 64h with interrupts disabled reads them from port 60h itself.
#include <cstdio>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr int kFifoSize = KeyboardController::kFifoSize;

KeyboardController& kbd = pc.keyboard;

uint8_t pop() {
  uint8_t b = kbd.fifo[kbd.head];
  kbd.head = (kbd.head + 1) % kFifoSize;
  --kbd.count;
  return b;
}

// The next byte from the FIFO into the empty output buffer, with its interrupt.
void send_next() {
  if (kbd.output_full || kbd.count == 0 || !kbd.enabled) return;
  kbd.output = pop();
  kbd.output_full = true;
  irq_request(1);
}

uint8_t read_data(Port) {
  const uint8_t byte = kbd.output;
  if (kbd.output_full) {
    kbd.output_full = false;
    irq_withdraw(1);
    send_next();
  }
  return byte;
}

void write_data(Port, uint8_t) {}

uint8_t read_status(Port) { return static_cast<uint8_t>(0x14 | (kbd.output_full ? 0x01 : 0x00)); }

void write_command(Port, uint8_t value) {
  if (value == 0xAD) kbd.enabled = false;
  if (value == 0xAE) {
    kbd.enabled = true;
    send_next();
  }
}

}  // namespace

void keyboard_queue_byte(uint8_t byte) {
  if (kbd.count == kFifoSize) {
    if (!kbd.overflow_reported) std::fprintf(stderr, "vpc: keyboard FIFO full, key bytes dropped\n");
    kbd.overflow_reported = true;
    return;
  }
  kbd.fifo[(kbd.head + kbd.count) % kFifoSize] = byte;
  ++kbd.count;
  send_next();
}

void keyboard_controller_connect() {
  bus_register(0x60, read_data, write_data);
  bus_register(0x64, read_status, write_command);
}

}  // namespace vpc
