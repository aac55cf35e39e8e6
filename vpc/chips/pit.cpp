// The 8253/8254 programmable interval timer and the BIOS tick count it drives.
//
//   43h  write  the mode/command register: bits 7-6 the channel, bits 5-4 the access
//               (00 latch the count, 01 low byte only, 10 high byte only, 11 low then
//               high), bits 3-1 the mode, bit 0 BCD (not supported: counts are binary);
//               channel 3 is the read-back command (D2h-FEh): bit 5 clear latches the
//               count, bit 4 clear the status, of each channel whose bit (1 to 3) is set
//   40h  write  channel 0's reload value in the chosen access (0 stands for 65536)
//   40h  read   channel 0's status byte, if one is latched, then its count (latched, if
//               a latch is pending), low byte first
//   41h, 42h    channels 1 and 2, the same way
//
// Status byte: bit 7 the output, bit 6 null count (a control word was written and
// its count is not yet loaded), bits 5-4 the access, bits 3-1 the mode, bit 0 BCD.
//
// Every channel runs at 1193182 Hz from its reload value N and starts a new period
// every N input clocks. Mode 2, the rate generator, counts down by one: in the
// period's clocks 0 to N - 1 it reads N - 1 down to 0, and its output is low for the
// last of them. Mode 3, the square wave, counts down by two and passes through N
// twice a period: its output is high for the first half (N / 2 clocks, or (N + 1) / 2
// for an odd N, where the first step after loading is one) and low for the second,
// reading N, N - 2, ..., 2 in each (for an odd N: N, N - 1, N - 3, ..., 2 in the
// first half and N, N - 3, ..., 2 in the second). Modes 6 and 7 are modes 2 and 3;
// the one-shot modes (0, 1, 4, 5), which no BIOS or this library uses, count as the
// rate generator does. The BIOS leaves every channel in mode 3 at boot, channel 0
// with N = 65536: a square wave of 18.2 Hz, whose count read back steps by two.
//
// Channel 2's gate is port 61h's bit 0 (system_port.cpp), the others' are always high.
// In modes 2 and 3 a low gate stops the count where it is and holds the output high; its
// rising edge starts a new period from the reload value. Channel 2's output, with port
// 61h's bit 1, drives the PC speaker (pc_speaker.cpp), which hears every change of the
// channel from the moment it is made.
//
// The counts all derive from the machine's own clock, so that a count and the time it
// was read at fit together. Each rising edge of channel 0's output (the start of each
// of its periods: a reload) requests IRQ 0, through the machine's timer for that edge;
// the BIOS's handler of it keeps the tick count (services/timer_bios.cpp), and a
// program's own handler on vector 8 is called at the same edges.
#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint64_t kInputHz = 1193182;

using Channel = PitChannel;
Pit& pit = pc.pit;

constexpr uint64_t kNsPerSecond = 1000000000;

// Input clocks that have passed by the machine's time `ns`, and the first time at
// which `clocks` have passed; both split by whole seconds, so nothing overflows.
uint64_t clocks_at(uint64_t ns) { return ns / kNsPerSecond * kInputHz + ns % kNsPerSecond * kInputHz / kNsPerSecond; }
uint64_t time_of_clock(uint64_t clocks) {
  return clocks / kInputHz * kNsPerSecond + (clocks % kInputHz * kNsPerSecond + kInputHz - 1) / kInputHz;
}

uint64_t input_clocks() { return clocks_at(pc.clock.now); }

bool square_wave(const Channel& c) { return (c.mode & 3) == 3; }

// The clocks of a square wave's first half, in which its output is high.
uint32_t high_half(const Channel& c) { return (c.reload + 1) / 2; }

uint16_t count_at(int index, uint64_t clocks) {
  const Channel& c = pit.channels[index];
  if (!c.gate) clocks = c.held_at;
  const uint32_t phase = static_cast<uint32_t>((clocks - c.anchor) % c.reload);
  if (!square_wave(c)) return static_cast<uint16_t>(c.reload - 1 - phase);
  const bool first_half = phase < high_half(c);
  const uint32_t step = first_half ? phase : phase - high_half(c);
  if (step == 0) return static_cast<uint16_t>(c.reload);  // 65536 reads as 0
  // An odd count loses one more in its first step: 1 in the high half, 3 in the low.
  const uint32_t odd = c.reload & 1;
  const uint32_t first_step = odd ? (first_half ? 1 : 3) : 2;
  return static_cast<uint16_t>(c.reload - first_step - 2 * (step - 1));
}
uint16_t count_now(int index) { return count_at(index, input_clocks()); }

bool output_at(int index, uint64_t clocks) {
  const Channel& c = pit.channels[index];
  if (!c.gate) return true;
  const uint32_t phase = static_cast<uint32_t>((clocks - c.anchor) % c.reload);
  if (square_wave(c)) return phase < high_half(c);
  return phase != c.reload - 1;  // the rate generator's one low clock
}

// Channel 0's next rising edge after the input clock `after`, on the machine's timer.
void schedule_edge(uint64_t after) {
  const Channel& c = pit.channels[0];
  pit.next_edge_clock = c.anchor + ((after - c.anchor) / c.reload + 1) * c.reload;
  schedule(Timer::pit_output, time_of_clock(pit.next_edge_clock));
}

void start_count(int index, uint32_t value) {
  if (index == 2) speaker_will_change();
  Channel& c = pit.channels[index];
  const uint64_t now = input_clocks();
  c.reload = value == 0 ? 65536 : value;
  c.anchor = now;
  c.null_count = false;
  if (index == 0) schedule_edge(now);
}

uint8_t read_counter(Port port) {
  pc.clock.idle_watch |= kWatchTimerCount;
  int index = port - 0x40;
  Channel& c = pit.channels[index];
  if (c.status_latched) {
    c.status_latched = false;
    return c.status;
  }
  uint16_t value = c.latched ? c.latch : count_now(index);
  uint8_t byte;
  if (c.access == 1) {
    byte = static_cast<uint8_t>(value);
    c.latched = false;
  } else if (c.access == 2) {
    byte = static_cast<uint8_t>(value >> 8);
    c.latched = false;
  } else if (!c.high_next) {
    byte = static_cast<uint8_t>(value);
    c.high_next = true;
  } else {
    byte = static_cast<uint8_t>(value >> 8);
    c.high_next = false;
    c.latched = false;
  }
  return byte;
}

void write_counter(Port port, uint8_t value) {
  int index = port - 0x40;
  Channel& c = pit.channels[index];
  if (c.access == 1) {
    start_count(index, value);
  } else if (c.access == 2) {
    start_count(index, uint32_t{value} << 8);
  } else if (!c.low_written) {
    c.low_byte = value;
    c.low_written = true;
  } else {
    c.low_written = false;
    start_count(index, c.low_byte | (uint32_t{value} << 8));
  }
}

// A second latch before the first is read leaves the first.
void latch_count(int index, uint64_t now) {
  Channel& c = pit.channels[index];
  if (c.latched) return;
  c.latched = true;
  c.latch = count_at(index, now);
}

void latch_status(int index, uint64_t now) {
  Channel& c = pit.channels[index];
  if (c.status_latched) return;
  c.status_latched = true;
  c.status = static_cast<uint8_t>((output_at(index, now) ? 0x80 : 0) | (c.null_count ? 0x40 : 0) |
                                  c.access << 4 | c.mode << 1);
}

void write_command(Port, uint8_t value) {
  int index = value >> 6;
  uint64_t now = input_clocks();
  if (index == 3) {  // read-back
    for (int channel = 0; channel < 3; ++channel) {
      if (!(value & (2 << channel))) continue;
      if (!(value & 0x10)) latch_status(channel, now);
      if (!(value & 0x20)) latch_count(channel, now);
    }
    return;
  }
  Channel& c = pit.channels[index];
  int access = (value >> 4) & 3;
  if (access == 0) {
    latch_count(index, now);
    return;
  }
  if (index == 2) speaker_will_change();
  c.access = access;
  c.mode = (value >> 1) & 7;
  c.low_written = false;
  c.high_next = false;
  c.latched = false;
  c.status_latched = false;
  c.null_count = true;
}

}  // namespace

void pit_output_edge() {
  irq_request(0);
  schedule_edge(pit.next_edge_clock);
}

PitWave pit_wave(int index) {
  const Channel& c = pit.channels[index];
  PitWave w;
  if (!c.gate || c.null_count) {
    w.steady = true;
    w.level = true;
    return w;
  }
  w.anchor = c.anchor;
  w.period = c.reload;
  w.high = square_wave(c) ? high_half(c) : c.reload - 1;
  return w;
}

bool pit_output_now(int index) { return output_at(index, input_clocks()); }

void pit_set_gate(int index, bool high) {
  Channel& c = pit.channels[index];
  if (c.gate == high) return;
  if (index == 2) speaker_will_change();
  c.gate = high;
  if (high) c.anchor = input_clocks();  // a new period from the reload value
  else c.held_at = input_clocks();
}

void pit_connect() {
  for (Channel& c : pit.channels) c.anchor = input_clocks();
  bus_register(0x40, read_counter, write_counter);
  bus_register(0x41, read_counter, write_counter);
  bus_register(0x42, read_counter, write_counter);
  bus_register(0x43, nullptr, write_command);
  schedule_edge(input_clocks());
}

}  // namespace vpc
