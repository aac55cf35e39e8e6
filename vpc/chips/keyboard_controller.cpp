// The 8042 keyboard controller and the keyboard behind it.
//
//   60h  read   the output buffer: the scan-code byte delivered last (clears the
//               output-buffer-full bit)
//        write  a command to the keyboard (accepted, not answered)
//   64h  read   status: bit 0 output buffer full, bit 2 system flag, bit 4 keyboard
//               not inhibited
//        write  a controller command: ADh disables the keyboard, AEh enables it
//
// The host feeds set-1 scan-code bytes into a FIFO. While a handler is installed on
// interrupt 9, the machine's pump takes them out one at a time (keyboard_latch_next)
// and raises IRQ 1 for each; without one, a program that polls port 64h and reads
// port 60h takes them itself.
#include <cstdio>

#include "vpc/machine/internal.h"

namespace vpc {

namespace {

constexpr int kFifoSize = 4096;

struct KeyboardState {
  uint8_t fifo[kFifoSize];
  int head = 0, count = 0;
  uint8_t output = 0;
  bool output_full = false;
  bool enabled = true;
  bool overflow_reported = false;
};
KeyboardState kbd;

bool polled() { return protected_mode_handler(9) == nullptr; }

uint8_t pop() {
  uint8_t b = kbd.fifo[kbd.head];
  kbd.head = (kbd.head + 1) % kFifoSize;
  --kbd.count;
  return b;
}

uint8_t read_data(Port) {
  if (!kbd.output_full && kbd.count > 0 && kbd.enabled && polled()) kbd.output = pop();
  kbd.output_full = false;
  return kbd.output;
}

void write_data(Port, uint8_t) {}

uint8_t read_status(Port) {
  bool full = kbd.output_full || (kbd.count > 0 && kbd.enabled && polled());
  return static_cast<uint8_t>(0x14 | (full ? 0x01 : 0x00));
}

void write_command(Port, uint8_t value) {
  if (value == 0xAD) kbd.enabled = false;
  if (value == 0xAE) {
    kbd.enabled = true;
    request_attention();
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
  pic_request(1, true);
  request_attention();
}

bool keyboard_byte_waiting() { return kbd.count > 0 && kbd.enabled; }

void keyboard_latch_next() {
  kbd.output = pop();
  kbd.output_full = true;
}

void keyboard_controller_boot() {
  kbd = KeyboardState{};
  bus_register(0x60, read_data, write_data);
  bus_register(0x64, read_status, write_command);
}

}  // namespace vpc
