// The two 8237 DMA controllers: channels 0-3 move bytes, channels 4-7 words (channel 4
// cascades the first controller). A device asks its channel for data (dma_read), which
// reads the machine's memory where the channel points and counts down as a PC's does.
//
//   First controller (8-bit)          Second controller (16-bit)
//   00h-07h  channel n's address at 2n, its count at 2n + 1     C0h-CEh  the same, at C0h + 4n'
//   08h      read: status (bits 0-3 terminal count reached, cleared by the read); write: command
//   0Ah      single mask: bits 1-0 the channel, bit 2 set masks it          D4h
//   0Bh      mode: bits 1-0 the channel, bits 3-2 00 verify, 01 write, 10 read (memory to the
//            device), bit 4 auto-initialise, bit 5 count the address down, bits 7-6 the mode  D6h
//   0Ch      clear the flip-flop: the next address or count byte is the low one  D8h
//   0Dh      master clear: every channel masked, the flip-flop clear           DAh
//   0Eh      clear every mask; 0Fh bits 0-3 mask the four channels             DCh, DEh
//   Page registers: 87h 83h 81h 82h for channels 0-3, 8Fh 8Bh 89h 8Ah for 4-7.
//
// Addresses and counts are written and read a byte at a time, low then high, as the
// flip-flop gives them; the count written is one less than the units to move. A byte
// channel's memory is page x 10000h + address; a word channel's is (page & FEh) x 10000h
// + address x 2, so a buffer must not cross a 64 KiB page (byte channels) or a 128 KiB
// one (word channels): the address wraps within it. Each unit moved steps the address
// and counts down; at the unit that takes the count from 0 to FFFFh the channel reaches
// its terminal count: its status bit is set and, auto-initialised, it starts again from
// the address and count last written, or else it masks itself. A masked channel moves
// nothing.
//
// For example a sound card's 8-bit channel 1 playing 8000 bytes at 23000h over and over:
// 0Ah <- 05h (mask), 0Ch <- 0, 0Bh <- 59h (single, auto-init, read, channel 1),
// 02h <- 00h 30h (address 3000h), 03h <- 3Fh 1Fh (8000 - 1), 83h <- 02h, 0Ah <- 01h.
//
// A read of a count or an address gives where the channel is at the machine's time now:
// what the devices read up to then is read first (audio_catch_up).
#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint8_t kPagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
constexpr uint8_t kModeAutoInit = 0x10, kModeDecrement = 0x20;

Dma& dma = pc.dma;

// Controller 0 answers 00h-0Fh a byte apart, controller 1 C0h-DEh a word apart.
DmaController& controller_of(Port port) { return port >= 0xC0 ? dma.controllers[1] : dma.controllers[0]; }
int register_of(Port port) { return port >= 0xC0 ? (port - 0xC0) / 2 : port; }
DmaChannel& channel_of(DmaController& c, int number) { return c.channels[number & 3]; }

uint8_t read_register(Port port) {
  audio_catch_up();  // where the channels are now
  DmaController& c = controller_of(port);
  const int reg = register_of(port);
  if (reg < 8) {
    DmaChannel& ch = c.channels[reg / 2];
    const uint16_t value = reg % 2 ? ch.count : ch.address;
    const bool high = c.flip_flop;
    c.flip_flop = !c.flip_flop;
    return static_cast<uint8_t>(high ? value >> 8 : value);
  }
  if (reg == 8) {
    uint8_t status = 0;
    for (int n = 0; n < 4; ++n)
      if (c.channels[n].terminal) status |= static_cast<uint8_t>(1u << n);
    for (DmaChannel& ch : c.channels) ch.terminal = false;
    return status;
  }
  return 0xFF;
}

void write_register(Port port, uint8_t value) {
  audio_catch_up();  // what the devices read so far, under the old programming
  DmaController& c = controller_of(port);
  const int reg = register_of(port);
  if (reg < 8) {
    DmaChannel& ch = c.channels[reg / 2];
    uint16_t& base = reg % 2 ? ch.base_count : ch.base_address;
    uint16_t& current = reg % 2 ? ch.count : ch.address;
    base = c.flip_flop ? static_cast<uint16_t>((base & 0x00FF) | value << 8) : static_cast<uint16_t>((base & 0xFF00) | value);
    current = base;
    c.flip_flop = !c.flip_flop;
    return;
  }
  switch (reg) {
    case 0x0A: channel_of(c, value).masked = value & 0x04; break;
    case 0x0B: channel_of(c, value).mode = value; break;
    case 0x0C: c.flip_flop = false; break;
    case 0x0D:
      for (DmaChannel& ch : c.channels) ch.masked = true;
      c.flip_flop = false;
      break;
    case 0x0E:
      for (DmaChannel& ch : c.channels) ch.masked = false;
      break;
    case 0x0F:
      for (int n = 0; n < 4; ++n) c.channels[n].masked = value & (1u << n);
      break;
    default: break;  // the command and request registers: nothing a device here needs
  }
}

uint8_t read_page(Port port) {
  for (int n = 0; n < 8; ++n)
    if (kPagePorts[n] == port) return dma.pages[n];
  return 0xFF;
}

void write_page(Port port, uint8_t value) {
  audio_catch_up();
  for (int n = 0; n < 8; ++n)
    if (kPagePorts[n] == port) dma.pages[n] = value;
}

}  // namespace

size_t dma_read(int number, uint8_t* into, size_t units) {
  DmaController& c = dma.controllers[number / 4];
  DmaChannel& ch = c.channels[number % 4];
  const bool words = number >= 4;
  size_t moved = 0;
  while (moved < units && !ch.masked) {
    const uint32_t physical = words ? (uint32_t{dma.pages[number] & 0xFEu} << 16) + (uint32_t{ch.address} << 1)
                                    : (uint32_t{dma.pages[number]} << 16) + ch.address;
    for (int b = 0; b < (words ? 2 : 1); ++b)
      *into++ = physical + b < kConventionalSize ? conventional[physical + b] : 0xFF;
    ++moved;
    ch.address = static_cast<uint16_t>(ch.mode & kModeDecrement ? ch.address - 1 : ch.address + 1);
    if (ch.count-- == 0) {
      ch.terminal = true;
      if (ch.mode & kModeAutoInit) {
        ch.address = ch.base_address;
        ch.count = ch.base_count;
      } else {
        ch.masked = true;
      }
    }
  }
  return moved;
}

void dma_connect() {
  for (Port port = 0x00; port <= 0x0F; ++port) bus_register(port, read_register, write_register);
  for (Port port = 0xC0; port <= 0xDE; port += 2) bus_register(port, read_register, write_register);
  for (uint8_t port : kPagePorts) bus_register(port, read_page, write_page);
}

}  // namespace vpc
