// The 8253/8254 programmable interval timer and the BIOS tick count it drives.
//
//   43h  write  the mode/command register: bits 7-6 the channel (3: read-back, not
//               supported), bits 5-4 the access (00 latch the count, 01 low byte only,
//               10 high byte only, 11 low then high), bits 3-1 the mode, bit 0 BCD
//   40h  write  channel 0's reload value in the chosen access (0 stands for 65536)
//   40h  read   channel 0's count (latched, if a latch is pending), low byte first
//   41h, 42h    channels 1 and 2, the same way
//
// Every channel counts down at 1193182 Hz from its reload value and reloads when it
// passes zero. The counts and the BIOS tick count at 46Ch (incremented once per
// reload of channel 0, that is 18.2 times a second with the BIOS's reload 65536, and
// back to 0 after 1800B0h ticks, at midnight) all derive from the machine's own clock,
// so that a count and the tick read with it fit together. Channel 0's reload is the
// timer interrupt that an idle wait lasts until.
#include "vpc/machine/internal.h"

namespace vpc {

namespace {

constexpr uint64_t kInputHz = 1193182;
constexpr uint64_t kTicksPerDay = 0x1800B0;
constexpr uint32_t kMidnightFlag = 0x470;

struct Channel {
  int access = 3;
  int mode = 3;
  uint32_t reload = 65536;
  uint64_t anchor = 0;  // the input clock at which the present reload took effect
  bool low_written = false;
  uint8_t low_byte = 0;
  bool latched = false;
  uint16_t latch = 0;
  bool high_next = false;  // the next read of a low-then-high count gives the high byte
};

struct PitState {
  Channel channels[3];
  uint64_t ticks_at_anchor = 0;  // channel 0's reloads before its anchor
  uint64_t last_day = 0;
  uint64_t tick_due_ns = 0;      // the machine's time of the next reload of channel 0
};
PitState pit;

constexpr uint64_t kNsPerSecond = 1000000000;

// Input clocks that have passed by the machine's time `ns`, and the first time at
// which `clocks` have passed; both split by whole seconds, so nothing overflows.
uint64_t clocks_at(uint64_t ns) { return ns / kNsPerSecond * kInputHz + ns % kNsPerSecond * kInputHz / kNsPerSecond; }
uint64_t time_of_clock(uint64_t clocks) {
  return clocks / kInputHz * kNsPerSecond + (clocks % kInputHz * kNsPerSecond + kInputHz - 1) / kInputHz;
}

uint64_t input_clocks() { return clocks_at(machine_nanoseconds()); }

uint16_t count_at(int index, uint64_t clocks) {
  const Channel& c = pit.channels[index];
  return static_cast<uint16_t>(c.reload - 1 - (clocks - c.anchor) % c.reload);
}
uint16_t count_now(int index) { return count_at(index, input_clocks()); }

uint64_t ticks_at(uint64_t clocks) {
  const Channel& c = pit.channels[0];
  return pit.ticks_at_anchor + (clocks - c.anchor) / c.reload;
}

void write_tick_count(uint64_t clocks) {
  uint64_t ticks = ticks_at(clocks);
  uint64_t day = ticks / kTicksPerDay;
  if (day != pit.last_day) {
    pit.last_day = day;
    conventional[kMidnightFlag] = 1;
  }
  poke32(kTickCount, static_cast<uint32_t>(ticks % kTicksPerDay));
}

void start_count(int index, uint32_t value) {
  Channel& c = pit.channels[index];
  uint64_t now = input_clocks();
  if (index == 0) {
    pit.ticks_at_anchor = ticks_at(now);
    pit.tick_due_ns = 0;  // the next reload moved
  }
  c.reload = value == 0 ? 65536 : value;
  c.anchor = now;
}

uint8_t read_counter(Port port) {
  idle_watch |= kWatchTimerCount;
  int index = port - 0x40;
  Channel& c = pit.channels[index];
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

void write_command(Port, uint8_t value) {
  int index = value >> 6;
  if (index == 3) return;  // read-back: not on the 8253 the BIOS expects
  Channel& c = pit.channels[index];
  int access = (value >> 4) & 3;
  if (access == 0) {
    if (!c.latched) {
      uint64_t now = input_clocks();
      c.latched = true;
      c.latch = count_at(index, now);
      // The tick count read next belongs with this count: the timer interrupt of a
      // reload that the latch saw has been served.
      if (index == 0) write_tick_count(now);
    }
    return;
  }
  c.access = access;
  c.mode = (value >> 1) & 7;
  c.low_written = false;
  c.high_next = false;
  c.latched = false;
}

}  // namespace

// The tick count only changes at a reload of channel 0: until then it stands.
void pit_refresh_tick_count() {
  uint64_t now = machine_nanoseconds();
  if (now < pit.tick_due_ns) return;
  write_tick_count(clocks_at(now));
  pit.tick_due_ns = pit_next_interrupt(now);
}

uint64_t pit_next_interrupt(uint64_t now_ns) {
  if (now_ns < pit.tick_due_ns) return pit.tick_due_ns;  // no reload since the last refresh
  const Channel& c = pit.channels[0];
  uint64_t reloads = (clocks_at(now_ns) - c.anchor) / c.reload;
  return time_of_clock(c.anchor + (reloads + 1) * c.reload);
}

void pit_boot() {
  pit = PitState{};
  for (Channel& c : pit.channels) c.anchor = input_clocks();
  bus_register(0x40, read_counter, write_counter);
  bus_register(0x41, read_counter, write_counter);
  bus_register(0x42, read_counter, write_counter);
  bus_register(0x43, nullptr, write_command);
  pit_refresh_tick_count();
}

}  // namespace vpc
