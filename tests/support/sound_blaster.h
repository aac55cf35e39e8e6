// A Sound Blaster 16 programmed as a DOS program does it, for the tests: the DSP's
// reset and commands, a DMA channel set to a buffer, and the 8259's IRQ 5.
#pragma once

#include <cstdint>

#include "vpc/machine.h"

namespace test_support {

constexpr uint16_t kDsp = 0x220;

inline bool dsp_reset() {
  vpc::outportb(kDsp + 6, 1);
  vpc::outportb(kDsp + 6, 0);
  for (int tries = 0; tries < 100; ++tries)
    if (vpc::inportb(kDsp + 0xE) & 0x80) return vpc::inportb(kDsp + 0xA) == 0xAA;
  return false;
}

inline void dsp_write(uint8_t byte) {
  while (vpc::inportb(kDsp + 0xC) & 0x80) {
  }
  vpc::outportb(kDsp + 0xC, byte);
}

inline uint8_t dsp_read() {
  while (!(vpc::inportb(kDsp + 0xE) & 0x80)) vpc::idle();
  return vpc::inportb(kDsp + 0xA);
}

inline void mixer_write(uint8_t index, uint8_t value) {
  vpc::outportb(kDsp + 4, index);
  vpc::outportb(kDsp + 5, value);
}

inline uint8_t mixer_read(uint8_t index) {
  vpc::outportb(kDsp + 4, index);
  return vpc::inportb(kDsp + 5);
}

// Channel 1 (bytes) or 5 (words) reading `units` from the physical address `physical`,
// once or over and over.
inline void dma_program(int channel, uint32_t physical, uint32_t units, bool auto_init) {
  const bool words = channel >= 4;
  const int n = channel & 3;
  const uint16_t base = words ? 0xC0 : 0x00;
  const int step = words ? 2 : 1;
  const uint16_t mask = words ? 0xD4 : 0x0A, mode = words ? 0xD6 : 0x0B, flip = words ? 0xD8 : 0x0C;
  const uint16_t pages[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  const uint32_t address = words ? (physical >> 1) & 0xFFFF : physical & 0xFFFF;
  vpc::outportb(mask, static_cast<uint8_t>(0x04 | n));
  vpc::outportb(flip, 0);
  vpc::outportb(mode, static_cast<uint8_t>(0x48 | (auto_init ? 0x10 : 0) | n));
  vpc::outportb(static_cast<uint16_t>(base + 2 * n * step), static_cast<uint8_t>(address));
  vpc::outportb(static_cast<uint16_t>(base + 2 * n * step), static_cast<uint8_t>(address >> 8));
  vpc::outportb(static_cast<uint16_t>(base + (2 * n + 1) * step), static_cast<uint8_t>(units - 1));
  vpc::outportb(static_cast<uint16_t>(base + (2 * n + 1) * step), static_cast<uint8_t>((units - 1) >> 8));
  vpc::outportb(pages[channel], static_cast<uint8_t>(physical >> 16));
  vpc::outportb(mask, static_cast<uint8_t>(n));
}

// The channel's count as it reads now.
inline uint16_t dma_count(int channel) {
  const bool words = channel >= 4;
  const int n = channel & 3;
  const uint16_t port = static_cast<uint16_t>(words ? 0xC0 + (2 * n + 1) * 2 : 2 * n + 1);
  vpc::outportb(words ? 0xD8 : 0x0C, 0);
  const uint8_t low = vpc::inportb(port);
  return static_cast<uint16_t>(vpc::inportb(port) << 8 | low);
}

}  // namespace test_support
