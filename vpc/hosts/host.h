// The host interface: what a host backend (window, headless, web) gives the machine and
// takes from it. A host turns its input into key bytes and mouse motion, shows what the
// monitor shows, and decides how the machine waits. Hosts see the machine only through
// this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vpc/machine/boot.h"
#include "vpc/machine/settings.h"

namespace vpc {

// ---- The counters that input is keyed to --------------------------------------------
struct Counters {
  uint64_t pictures = 0;       // full-screen copies that reached the visible screen
  uint64_t idles = 0;          // idle() calls: the program waited for an interrupt
  uint64_t port_accesses = 0;  // inportb and outportb calls
};
const Counters& counters();

// ---- Input -------------------------------------------------------------------------------
void host_queue_key_byte(uint8_t byte);            // the keyboard controller's FIFO
// Mouse movement in mickeys: 8 to 8 units of the driver's 640-wide horizontal range
// (a 320-pixel screen's pixel is 2 units), 16 to 8 lines vertically.
void host_mouse_motion(int dx_mickeys, int dy_mickeys);
void host_mouse_buttons(unsigned buttons);          // bit 0 left, bit 1 right, bit 2 middle
// Input is waiting in the host for the machine's next counter step (a wake mark): a
// wait of the machine ends now, so that the step comes soon.
void host_input_waiting();

// ---- Holding the machine still ----------------------------------------------------------
// A host that holds the machine still (a pause: it keeps control in wake() until the
// player goes on) says so: the host's time between the two calls is not the machine's,
// so at period speed it does not hurry afterwards to make the pause up. Nothing moves
// the machine's counters meanwhile, so a recording of the session replays the same.
void host_pause_begins();
void host_pause_ends();

// ---- What the monitor shows -----------------------------------------------------------
// The visible screen memory through the DAC (the mouse driver's pointer, where it draws
// one, is in that memory): 320 x 200 pixels of red, green, blue (the 6-bit DAC values
// scaled to 8 bits).
void host_render_screen(uint8_t rgb[320 * 200 * 3]);
// What that picture is made of, for a host that skips still pictures: the visible screen
// memory (320 x 200 bytes) and the DAC's 256 6-bit entries.
const uint8_t* host_screen_memory();
void host_dac(uint8_t rgb6[256 * 3]);
// A DAC level (0 to 63) as the 8 bits a picture shows (0 to 255), as host_render_screen widens it.
constexpr uint8_t dac_level_8_bits(uint8_t six) { return static_cast<uint8_t>(six * 255 / 63); }
// True once the program has reset the mouse driver: it uses the mouse and shows a
// pointer of its own (drawn by the driver or by the program), so a window hides the
// host's pointer over it.
bool host_mouse_in_use();

// ---- A host backend ------------------------------------------------------------------
class Host {
 public:
  virtual ~Host() = default;
  // Called at pump points now and then (about every millisecond of host time while the
  // machine runs), and after each wait().
  virtual void poll() {}
  // Called when a counter reaches the mark the backend last asked for.
  virtual void wake() {}
  // The lock keys on the host's keyboard at boot, as the BIOS flags hold them.
  virtual uint8_t lock_keys() { return 0; }
  // The machine has nothing to do for `ns` nanoseconds of host time: at period speed
  // it leads the host's clock by that much (a full-screen copy's bus time, an idle wait
  // until its next timer interrupt, retrace edge or timer-count millisecond). The host
  // waits in one piece, keeping its display and its input meanwhile (the window
  // redraws what was uncovered; a page gives the browser control), and returns when
  // the time is up, or early: at once when input arrives (it calls
  // host_input_waiting(), so the machine takes the input now), or for any reason of
  // its own. After each return the machine reads its clock again and asks for what
  // is left, so an early return is never wrong, only a little more work; no return
  // may come much later than asked, or the machine falls behind. The default sleeps.
  virtual void wait(uint64_t ns);
  // The counters at which the backend wants wake() called; 0 means no mark.
  Counters wake_at;
};

}  // namespace vpc
