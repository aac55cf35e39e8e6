// The 8259 programmable interrupt controllers, master and slave, cascaded on IRQ 2.
//
//   20h / A0h  write  ICW1 (bit 4 set): start initialisation (bit 0: an ICW4 follows);
//                     OCW2 (bits 4-3 = 00): 20h non-specific EOI clears the highest-
//                     priority IRQ in service, 60h + n the specific EOI of IRQ n (the
//                     rotations, which no BIOS or this library uses, are taken as the
//                     EOI they carry); OCW3 (bits 4-3 = 01): 0Ah selects the request
//                     register for reads, 0Bh the in-service one
//              read   the request or the in-service register, as OCW3 chose
//   21h / A1h  write  ICW2 (the vector of the controller's IRQ 0, its low 3 bits
//                     cleared), ICW3 (the cascade), ICW4 (bit 1: automatic EOI) during
//                     initialisation, else the interrupt mask (OCW1)
//              read   the interrupt mask
//
// A device's rising edge sets its request bit (edge-triggered, as the BIOS programs
// both controllers); a request withdrawn before it was taken goes. The processor is
// given the highest-priority request (IRQ 0 highest, the slave's 8 to 15 in the place of
// the master's 2) that is not masked and that no IRQ of equal or higher priority in
// service holds back; taking it moves it to in service until its end of interrupt.
// The slave's output is the master's IRQ 2: a slave interrupt is in service on both
// and wants an EOI for each.
//
// The BIOS programs the master for vectors 08h-0Fh and the slave for 70h-77h, and
// leaves the lines of the devices it serves unmasked: on the master the timer, the
// keyboard, the cascade and the floppy (IRQ 0, 1, 2, 6: mask B8h), on the slave IRQ 9
// (which it sends on as IRQ 2), the maths coprocessor and the hard disk (IRQ 13, 14:
// mask 9Dh); a mouse driver unmasks IRQ 12, its mouse's.
#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr int kCascade = 2;

Pic8259& controller_of(Port port) { return port >= 0xA0 ? pc.pics.slave : pc.pics.master; }

// The IRQ (0 to 7) of this controller that would be given, or -1: its highest-priority
// request not masked and not held back by one in service of equal or higher priority.
int highest_request(const Pic8259& c, uint8_t request) {
  const uint8_t wanted = request & static_cast<uint8_t>(~c.mask);
  for (int irq = 0; irq < 8; ++irq) {
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    if (c.in_service & bit) return -1;  // this one and all below it wait
    if (wanted & bit) return irq;
  }
  return -1;
}

// The master's requests, with the slave's output on its IRQ 2.
uint8_t master_requests() {
  const bool slave_wants = highest_request(pc.pics.slave, pc.pics.slave.request) >= 0;
  return static_cast<uint8_t>(pc.pics.master.request | (slave_wants ? 1u << kCascade : 0u));
}

uint8_t read_command(Port port) {
  const Pic8259& c = controller_of(port);
  if (!c.read_in_service) return &c == &pc.pics.master ? master_requests() : c.request;
  return c.in_service;
}

void end_of_interrupt(Pic8259& c, int irq) {
  if (irq >= 0) c.in_service &= static_cast<uint8_t>(~(1u << irq));
  request_attention();  // a request held back may go now
}

void write_command(Port port, uint8_t value) {
  Pic8259& c = controller_of(port);
  if (value & 0x10) {  // ICW1
    const uint8_t base = c.vector_base;
    c = Pic8259{};
    c.vector_base = base;
    c.expects_icw4 = value & 0x01;
    c.init_words_left = c.expects_icw4 ? 3 : 2;
    return;
  }
  if (value & 0x08) {  // OCW3
    if ((value & 0x03) == 0x02) c.read_in_service = false;
    if ((value & 0x03) == 0x03) c.read_in_service = true;
    return;
  }
  // OCW2: bit 5 EOI, bit 6 specific (the IRQ in bits 2-0)
  if (!(value & 0x20)) return;
  if (value & 0x40) {
    end_of_interrupt(c, value & 7);
    return;
  }
  int highest = -1;
  for (int irq = 0; irq < 8 && highest < 0; ++irq)
    if (c.in_service & (1u << irq)) highest = irq;
  end_of_interrupt(c, highest);
}

uint8_t read_data(Port port) { return controller_of(port).mask; }

void write_data(Port port, uint8_t value) {
  Pic8259& c = controller_of(port);
  if (c.init_words_left > 0) {
    const int word = (c.expects_icw4 ? 3 : 2) - c.init_words_left + 2;  // 2, 3, 4
    if (word == 2) c.vector_base = value & 0xF8;
    if (word == 4) c.auto_eoi = value & 0x02;
    --c.init_words_left;
    return;
  }
  c.mask = value;
  request_attention();
}

// Moves a taken IRQ of a controller to in service (or, with automatic EOI, clears it).
void take(Pic8259& c, int irq) {
  const uint8_t bit = static_cast<uint8_t>(1u << irq);
  c.request &= static_cast<uint8_t>(~bit);
  if (!c.auto_eoi) c.in_service |= bit;
}

}  // namespace

bool pic_interrupt_pending() { return highest_request(pc.pics.master, master_requests()) >= 0; }

bool pic_take(int& vector) {
  Pic8259& master = pc.pics.master;
  const int irq = highest_request(master, master_requests());
  if (irq < 0) return false;
  if (irq != kCascade || (master.request & (1u << kCascade))) {
    take(master, irq);
    vector = master.vector_base + irq;
    return true;
  }
  Pic8259& slave = pc.pics.slave;
  const int slave_irq = highest_request(slave, slave.request);
  take(master, kCascade);
  take(slave, slave_irq);
  vector = slave.vector_base + slave_irq;
  return true;
}

void pic_set_request(int irq, bool on) {
  Pic8259& c = irq < 8 ? pc.pics.master : pc.pics.slave;
  const uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
  c.request = on ? static_cast<uint8_t>(c.request | bit) : static_cast<uint8_t>(c.request & ~bit);
}

void pic_connect() {
  pc.pics.master.vector_base = 0x08;
  pc.pics.master.mask = 0xB8;
  pc.pics.slave.vector_base = 0x70;
  pc.pics.slave.mask = 0x9D;
  bus_register(0x20, read_command, write_command);
  bus_register(0x21, read_data, write_data);
  bus_register(0xA0, read_command, write_command);
  bus_register(0xA1, read_data, write_data);
}

}  // namespace vpc
