// What tests and benchmarks observe of the machine (vpc/observe.h): the video state, a tap on the
// ports, the machine's clock, and the log of BIOS calls.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "vpc/machine/internal.h"

namespace vpc {

namespace {

// The log keeps the first calls since boot, which are what tests look at; a program
// that runs on for hours adds nothing more to it.
constexpr size_t kBiosCallsKept = 4096;
std::vector<BiosCall> calls;
uint64_t calls_made = 0;

}  // namespace

PortTap port_tap;

// The room is taken at boot: a call made from a signal's handler (the library's
// fatal report restoring the screen) must never ask the allocator for memory.
void inspection_boot() {
  calls.clear();
  calls.reserve(kBiosCallsKept);
  calls_made = 0;
  port_tap = nullptr;
}

void note_bios_call(int number, uint16_t ax) {
  ++calls_made;
  if (calls.size() < kBiosCallsKept) calls.push_back({number, ax});
}

const uint8_t* visible_screen() {
  ensure_booted();
  return visible_screen_memory();
}

int video_mode() {
  ensure_booted();
  return current_video_mode();
}

bool linear_frame_buffer_on() {
  ensure_booted();
  return linear_mode_on();
}

void dac_entry(int index, uint8_t rgb6[3]) {
  ensure_booted();
  dac_get(index, rgb6);
}

void set_port_tap(PortTap tap) {
  ensure_booted();
  port_tap = std::move(tap);
}

uint64_t machine_time_ns() {
  ensure_booted();
  return machine_nanoseconds();
}

void advance_machine_clock(uint64_t ns) {
  ensure_booted();
  advance_clock(ns);
  if (interrupt_flag) pit_refresh_tick_count();
  serve_clock_at_next_pump();
}

const std::vector<BiosCall>& bios_calls() {
  ensure_booted();
  if (calls_made > calls.size()) {
    std::fprintf(stderr, "vpc: bios_calls(): %llu calls since boot, more than the %zu the log keeps\n",
                 static_cast<unsigned long long>(calls_made), kBiosCallsKept);
    std::abort();
  }
  return calls;
}

}  // namespace vpc
