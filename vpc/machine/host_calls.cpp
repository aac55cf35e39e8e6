// The machine as a host sees it (vpc/hosts/host.h): the counters that marks are set
// on and what the monitor shows. The input steps are input.cpp's, pausing
// boundary.cpp's.
#include <chrono>
#include <thread>

#include "vpc/machine/pc.h"

namespace vpc {

const Counters& counters() {
  ensure_booted();
  return pc.counters;
}

// ---- What the monitor shows ---------------------------------------------------------------

void render_screen(const uint8_t screen[320 * 200], const uint8_t dac[256 * 3], uint8_t rgb[320 * 200 * 3]) {
  uint8_t colours[256][3];
  for (int i = 0; i < 256 * 3; ++i) colours[i / 3][i % 3] = dac_level_8_bits(dac[i]);
  for (int p = 0; p < kScreenBytes; ++p) {
    const uint8_t* c = colours[screen[p]];
    rgb[p * 3] = c[0];
    rgb[p * 3 + 1] = c[1];
    rgb[p * 3 + 2] = c[2];
  }
}

void host_render_screen(uint8_t rgb[320 * 200 * 3]) {
  ensure_booted();
  uint8_t dac[256 * 3];
  host_dac(dac);
  // What video memory holds: the mouse driver's pointer, where it draws one, is in it.
  render_screen(visible_screen_memory(), dac, rgb);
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
