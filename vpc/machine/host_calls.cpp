// The machine as a host sees it (vpc/hosts/host.h): the counters that input is keyed
// to, the input a host gives, and what the monitor shows.
#include <chrono>
#include <thread>

#include "vpc/machine/internal.h"

namespace vpc {

const Counters& counters() {
  ensure_booted();
  return counter_values;
}

// ---- Input -------------------------------------------------------------------------------

void host_queue_key_byte(uint8_t byte) {
  ensure_booted();
  note_host_input();
  keyboard_queue_byte(byte);
}

void host_mouse_motion(int dx_mickeys, int dy_mickeys) {
  ensure_booted();
  note_host_input();
  mouse_motion(dx_mickeys, dy_mickeys);
}

void host_mouse_buttons(unsigned buttons) {
  ensure_booted();
  note_host_input();
  mouse_buttons(buttons);
}

void host_input_waiting() {
  ensure_booted();
  note_host_input();
}

// ---- What the monitor shows ---------------------------------------------------------------

void host_render_screen(uint8_t rgb[320 * 200 * 3]) {
  ensure_booted();
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    uint8_t six[3];
    dac_get(i, six);
    for (int c = 0; c < 3; ++c) colours[i][c] = dac_level_8_bits(six[c]);
  }
  // What video memory holds: the mouse driver's pointer, where it draws one, is in it.
  const uint8_t* screen = visible_screen_memory();
  for (int p = 0; p < kScreenBytes; ++p) {
    const uint8_t* c = colours[screen[p]];
    rgb[p * 3] = c[0];
    rgb[p * 3 + 1] = c[1];
    rgb[p * 3 + 2] = c[2];
  }
}

const uint8_t* host_screen_memory() {
  ensure_booted();
  return visible_screen_memory();
}

void host_dac(uint8_t rgb6[256 * 3]) {
  ensure_booted();
  for (int i = 0; i < 256; ++i) dac_get(i, &rgb6[i * 3]);
}

bool host_mouse_in_use() {
  ensure_booted();
  return mouse_driver_used();
}

// ---- A host backend ------------------------------------------------------------------

void Host::wait(uint64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

}  // namespace vpc
