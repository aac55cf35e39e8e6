// What tests and benchmarks observe of the machine (vpc/observe.h): the video state, a
// tap on the ports, the machine's clock, the log of BIOS calls, and input given at once.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

// The log keeps the first calls since boot, which are what tests look at; a program
// that runs on for hours adds nothing more to it.
constexpr size_t kBiosCallsKept = 4096;

void apply_now(const InputEvent& event) {
  post_input({Counter::time, pc.clock.now, false}, std::span<const InputEvent>(&event, 1));
}

}  // namespace

// The room is taken at boot: a call made from a signal's handler (the library's
// fatal report restoring the screen) must never ask the allocator for memory.
void observations_boot() { pc.observed.calls.reserve(kBiosCallsKept); }

void note_bios_call(int number, uint16_t ax) {
  ++pc.observed.calls_made;
  if (pc.observed.calls.size() < kBiosCallsKept) pc.observed.calls.push_back({number, ax});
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
  pc.observed.port_tap = std::move(tap);
}

uint64_t machine_time_ns() {
  ensure_booted();
  return pc.clock.now;
}

void advance_machine_clock(uint64_t ns) {
  ensure_booted();
  advance_clock(ns);
}

const std::vector<BiosCall>& bios_calls() {
  ensure_booted();
  if (pc.observed.calls_made > pc.observed.calls.size()) {
    std::fprintf(stderr, "vpc: bios_calls(): %llu calls since boot, more than the %zu the log keeps\n",
                 static_cast<unsigned long long>(pc.observed.calls_made), kBiosCallsKept);
    std::abort();
  }
  return pc.observed.calls;
}

void host_queue_key_byte(uint8_t byte) {
  ensure_booted();
  InputEvent event;
  event.byte = byte;
  apply_now(event);
}

void host_mouse_motion(int dx_mickeys, int dy_mickeys) {
  ensure_booted();
  InputEvent event;
  event.kind = InputEvent::Kind::mouse_motion;
  event.dx = dx_mickeys;
  event.dy = dy_mickeys;
  apply_now(event);
}

void host_mouse_buttons(unsigned buttons) {
  ensure_booted();
  InputEvent event;
  event.kind = InputEvent::Kind::mouse_buttons;
  event.value = buttons;
  apply_now(event);
}

void host_joystick(const JoystickState& stick) {
  ensure_booted();
  InputEvent event;
  event.kind = InputEvent::Kind::joystick;
  event.joystick = stick;
  apply_now(event);
}

}  // namespace vpc
