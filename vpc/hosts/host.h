// The host interface: what a host (window, headless, web) gives the machine and takes
// from it. The machine calls its host only at its boundaries: points of the program's
// main flow (interrupts enabled, no handler running) where a picture was made, the
// program waits, or a millisecond of the machine's time has passed. There the host
// shows what the monitor shows, waits while the machine leads the host's clock, and
// hands over its input as steps: events stamped with a mark on one of the machine's
// counters, which the machine applies itself when it reaches the mark. So a host never
// runs inside an interrupt handler or a copy, and input reaches the machine at the same
// point of its run however busy the host was: a recorded session replays exactly.
// Hosts see the machine only through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vpc/machine/boot.h"
#include "vpc/machine/settings.h"

namespace vpc {

// ---- The counters that marks are set on ----------------------------------------------
enum class Counter : uint8_t {
  pictures,  // full-screen copies that reached the visible screen
  idles,     // idle() calls: the program waited for an interrupt
  ports,     // inportb and outportb calls
  time,      // the machine's own time, in nanoseconds
};
struct Counters {
  uint64_t pictures = 0;
  uint64_t idles = 0;
  uint64_t port_accesses = 0;
  uint64_t time_ns = 0;
  bool operator==(const Counters&) const = default;
  uint64_t of(Counter counter) const {
    switch (counter) {
      case Counter::pictures: return pictures;
      case Counter::idles: return idles;
      case Counter::ports: return port_accesses;
      case Counter::time: return time_ns;
    }
    return 0;
  }
};
const Counters& counters();

// ---- Input, applied by the machine at its marks ----------------------------------------
// An event of a step. Mouse motion is in mickeys: 8 to 8 units of the driver's
// 640-wide horizontal range (a 320-pixel screen's pixel is 2 units), 16 to 8 lines
// vertically.
struct InputEvent {
  enum class Kind : uint8_t {
    key_byte,       // a set-1 scan-code byte into the keyboard controller
    mouse_motion,   // dx, dy
    mouse_buttons,  // value: bit 0 left, bit 1 right, bit 2 middle
    snapshot,       // the visible screen and the DAC are kept as they are here (take_snapshots)
    note,           // nothing happens: the host learns that the mark was reached (value: its own)
    close,          // the player asked to close the window: see close_requested() in machine.h
    exit,           // the run ends here with status value (at the next boundary)
  };
  Kind kind = Kind::key_byte;
  uint8_t byte = 0;
  int32_t dx = 0, dy = 0;
  uint32_t value = 0;

  bool operator==(const InputEvent&) const = default;
};
// Where a step is applied: when `counter` reaches `count` more than where the step
// before was applied (a script's wait), or, not relative, when it reaches `count`.
struct Mark {
  Counter counter = Counter::time;
  uint64_t count = 0;
  bool relative = true;

  bool operator==(const Mark&) const = default;
};
// A step after the ones posted before it; `tag` is the poster's own, given back in the
// log. A mark that has passed by the time its step comes is applied at once, and
// counts as late (input_was_late).
void post_input(const Mark& mark, std::span<const InputEvent> events, uint32_t tag = 0);
size_t input_steps_waiting();  // posted and not applied yet
bool input_was_late();         // a step was posted after its mark had passed

// What the machine applied, for a host that keeps a log (a recording, a script's own
// progress): each step with the mark it had, the value its counter had to reach, and
// the counters where it was applied. A host asks for the log before its first step.
struct AppliedStep {
  Mark mark;
  uint32_t tag = 0;
  uint64_t target = 0;
  Counters at;
  size_t first = 0, count = 0;  // its events in AppliedInput::events
};
struct AppliedInput {
  std::vector<AppliedStep> steps;
  std::vector<InputEvent> events;
  void clear() {
    steps.clear();
    events.clear();
  }
};
void keep_input_log();
void take_applied_input(AppliedInput& into);  // what was applied since the last call; into is replaced

// The screen as a snapshot event kept it: the visible screen memory and the DAC.
struct Snapshot {
  uint32_t id = 0;  // the event's value
  uint8_t screen[320 * 200];
  uint8_t dac[256 * 3];
};
void take_snapshots(std::vector<Snapshot>& into);  // in the order taken; into is replaced

// ---- Holding the machine still and closing it --------------------------------------------
// Paused, the machine stays at the boundary it is at: its clock stands (the host's time
// meanwhile is not the machine's, so at period speed it does not hurry afterwards),
// no input is applied, and it calls only the host's wait() and poll() until the host
// lets it go on. Nothing moves the machine's counters meanwhile, so a recording of the
// session replays the same.
void host_set_paused(bool paused);
bool host_paused();

// ---- The program --------------------------------------------------------------------------
// The title the program gave itself (set_program_title in machine.h), or nullptr: the
// window and the page show it, and the program's own name until it gives one.
const char* program_title();

// ---- What the monitor shows -----------------------------------------------------------
// The visible screen memory through the DAC (the mouse driver's pointer, where it draws
// one, is in that memory): 320 x 200 pixels of red, green, blue (the 6-bit DAC values
// scaled to 8 bits).
void host_render_screen(uint8_t rgb[320 * 200 * 3]);
// The same of a screen and a DAC a host holds (a snapshot).
void render_screen(const uint8_t screen[320 * 200], const uint8_t dac[256 * 3], uint8_t rgb[320 * 200 * 3]);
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

// ---- What the speakers play ----------------------------------------------------------
// The machine's sound (the PC speaker, the Sound Blaster) mixed as 44100 frames a second
// of its own time, each frame a left and a right sample of 16 bits. A host that plays or
// writes it asks for it once (keep_audio, before the program runs), then takes, at its
// boundaries, the frames rendered up to the machine's time now: the same run gives the
// same frames whatever the host and its load.
constexpr uint32_t kAudioRate = 44100;
void keep_audio();
void take_audio(std::vector<int16_t>& into);  // appends left, right, left, ...

// ---- A host backend ------------------------------------------------------------------
class Host {
 public:
  virtual ~Host() = default;
  // At a boundary, about once a millisecond of the machine's time (and of the host's at
  // period speed), and after each wait(): the host takes its input and posts it, and
  // shows what changed.
  virtual void poll() {}
  // The lock keys on the host's keyboard at boot, as the BIOS flags hold them.
  virtual uint8_t lock_keys() { return 0; }
  // At a boundary, at period speed: the machine leads the host's clock by `ns`
  // nanoseconds (a full-screen copy's bus time, an idle wait until its next timer
  // interrupt). The host waits in one piece, keeping its display meanwhile (the window
  // redraws what was uncovered; a page gives the browser control), and returns when
  // the time is up, or early: at once when input arrives, so that the machine takes
  // it now (poll() comes next), or for any reason of its own. After each return the
  // machine reads the clocks again and asks for what is left, so an early return is
  // never wrong, only a little more work; no return may come much later than asked,
  // or the machine falls behind. The default sleeps.
  virtual void wait(uint64_t ns);
};

}  // namespace vpc
