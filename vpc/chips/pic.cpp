// The 8259 programmable interrupt controllers, master and slave.
//
//   20h / A0h  write  ICW1 (bit 4 set): start initialisation; OCW2 (bits 4-3 = 00):
//                     20h non-specific EOI clears the highest-priority IRQ in service,
//                     60h + n the specific EOI of IRQ n; OCW3 (bits 4-3 = 01): 0Ah
//                     selects the request register for reads, 0Bh the in-service one
//              read   the request or the in-service register, as OCW3 chose
//   21h / A1h  write  ICW2 to ICW4 during initialisation, else the interrupt mask
//              read   the interrupt mask
//
// Only the keyboard (IRQ 1) is wired to a handler; the others are bookkeeping. The
// BIOS leaves the lines of the devices it serves unmasked: on the master the timer,
// the keyboard, the cascade and the floppy (IRQ 0, 1, 2, 6: mask B8h), on the slave
// IRQ 9 (which it sends on as IRQ 2), the maths coprocessor and the hard disk (IRQ 13,
// 14: mask 9Dh); a mouse driver unmasks IRQ 12, its mouse's.
#include "vpc/machine/internal.h"

namespace vpc {

namespace {

struct Controller {
  uint8_t request = 0;     // IRR
  uint8_t in_service = 0;  // ISR
  uint8_t mask = 0;        // IMR
  bool read_in_service = false;
  int init_words_left = 0;  // ICW2, ICW3, ICW4 still to come
  bool expects_icw4 = false;
};

struct PicState {
  Controller controllers[2];
};
PicState pic;

Controller& controller_of(Port port) { return pic.controllers[port >= 0xA0 ? 1 : 0]; }

uint8_t read_command(Port port) {
  const Controller& c = controller_of(port);
  return c.read_in_service ? c.in_service : c.request;
}

void write_command(Port port, uint8_t value) {
  Controller& c = controller_of(port);
  if (value & 0x10) {  // ICW1
    c = Controller{};
    c.expects_icw4 = value & 0x01;
    c.init_words_left = c.expects_icw4 ? 3 : 2;
    return;
  }
  if (value & 0x08) {  // OCW3
    if ((value & 0x03) == 0x02) c.read_in_service = false;
    if ((value & 0x03) == 0x03) c.read_in_service = true;
    return;
  }
  // OCW2
  int command = value >> 5;
  if (command == 1) {  // non-specific EOI
    for (int irq = 0; irq < 8; ++irq)
      if (c.in_service & (1u << irq)) {
        c.in_service &= static_cast<uint8_t>(~(1u << irq));
        break;
      }
  } else if (command == 3) {  // specific EOI
    c.in_service &= static_cast<uint8_t>(~(1u << (value & 7)));
  }
  request_attention();
}

uint8_t read_data(Port port) { return controller_of(port).mask; }

void write_data(Port port, uint8_t value) {
  Controller& c = controller_of(port);
  if (c.init_words_left > 0) {
    --c.init_words_left;
    return;
  }
  c.mask = value;
  request_attention();
}

}  // namespace

bool pic_can_deliver(int irq) {
  const Controller& c = pic.controllers[0];
  uint8_t bit = static_cast<uint8_t>(1u << irq);
  uint8_t same_or_higher = static_cast<uint8_t>((bit << 1) - 1);
  return !(c.mask & bit) && !(c.in_service & same_or_higher);
}

void pic_request(int irq, bool on) {
  Controller& c = pic.controllers[0];
  uint8_t bit = static_cast<uint8_t>(1u << irq);
  c.request = on ? (c.request | bit) : (c.request & ~bit);
}

void pic_set_in_service(int irq) {
  Controller& c = pic.controllers[0];
  c.in_service |= static_cast<uint8_t>(1u << irq);
  c.request &= static_cast<uint8_t>(~(1u << irq));
}

void pic_boot() {
  pic = PicState{};
  pic.controllers[0].mask = 0xB8;
  pic.controllers[1].mask = 0x9D;
  bus_register(0x20, read_command, write_command);
  bus_register(0x21, read_data, write_data);
  bus_register(0xA0, read_command, write_command);
  bus_register(0xA1, read_data, write_data);
}

}  // namespace vpc
