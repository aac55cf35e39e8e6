// The machine's own inside: what its units (vpc/machine/) share with its chips and its
// services. The port bus, memory, the machine's clock with its timers, the interrupt
// lines, the pump points, the input the machine applies at its marks, and the
// boundaries at which it calls its host. Only the machine, the chips and the services
// include it (their builds define VPC_MACHINE_INSIDE); programs see vpc/machine.h,
// hosts vpc/hosts/host.h, tests vpc/observe.h.
#pragma once

#ifndef VPC_MACHINE_INSIDE
#error "vpc/machine/core.h is the virtual PC's own: a program includes vpc/machine.h, a host vpc/hosts/host.h"
#endif

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vpc/hosts/host.h"
#include "vpc/machine.h"
#include "vpc/observe.h"

namespace vpc {

constexpr uint64_t kNever = UINT64_MAX;

// ---- The port bus (port_bus.cpp) ---------------------------------------------------
using Port = uint16_t;
using PortReader = uint8_t (*)(Port port);
using PortWriter = void (*)(Port port, uint8_t value);

struct PortBus {
  static constexpr int kPorts = 0x10000;
  // The handlers in blocks of 256 ports, each made when a device registers a port in
  // it: the few dozen ports a PC answers take a few blocks, not memory for all 65536.
  struct Block {
    PortReader readers[256] = {};
    PortWriter writers[256] = {};
  };
  std::unique_ptr<Block> blocks[kPorts / 256];
  uint8_t reported[kPorts / 8];  // open ports already named on stderr
};
void bus_register(Port port, PortReader reader, PortWriter writer);  // nullptr: open bus
uint8_t bus_read(Port port);
void bus_write(Port port, uint8_t value);

// ---- Memory (memory.cpp) ---------------------------------------------------------
constexpr uint32_t kConventionalSize = 0x100000;  // the first MiB
constexpr uint32_t kShiftFlags = 0x417;           // BIOS data area: keyboard shift flags
constexpr uint32_t kTickCount = 0x46C;            // BIOS data area: timer ticks since midnight
constexpr uint32_t kMidnightFlag = 0x470;         // BIOS data area: the tick count passed midnight
constexpr uint32_t kVgaWindow = 0xA0000;          // VGA memory, 128 KiB up to C0000h
constexpr uint32_t kVgaWindowSize = 0x20000;
constexpr uint32_t kVideoRom = 0xC0000;           // the video BIOS ROM: VBE strings and mode list
constexpr uint32_t kTransferBuffer = 0x10000;     // 1000h:0000h
constexpr uint32_t kFrameBufferSize = 0x100000;   // the card's memory: 16 blocks of 64 KiB
constexpr int kScreenBytes = 320 * 200;

// The machine's RAM: the first megabyte and the video card's memory.
extern uint8_t conventional[kConventionalSize];
extern uint8_t frame_buffer[kFrameBufferSize];
// Clears `size` bytes of that RAM from `at`: its whole pages are given back to the host
// (which reads them as zeros again), so that RAM cleared and never written since costs
// the host no memory.
void clear_ram(uint8_t* at, size_t size);

struct Descriptor {
  uint32_t base = 0;
  uint32_t limit = 0;
  bool in_use = false;
};
struct Mapping {
  uint32_t linear, size, physical;
};
// The descriptor table and the linear mappings the DPMI host made.
struct Memory {
  static constexpr int kDescriptors = 8192;
  Descriptor descriptors[kDescriptors];
  int next_index = 0;
  Mapping mappings[64];
  int mapping_count = 0;
  uint32_t next_linear = 0;
  uint32_t frame_buffer_physical = 0;
  bool mapping_fails = false;
  uint32_t transfer_buffer_size = 0;
};

void memory_boot(const MachineProfile& profile);
inline uint16_t peek16(uint32_t linear) {
  return static_cast<uint16_t>(conventional[linear] | (conventional[linear + 1] << 8));
}
inline uint32_t peek32(uint32_t linear) { return peek16(linear) | uint32_t{peek16(linear + 2)} << 16; }
inline void poke16(uint32_t linear, uint16_t v) {
  conventional[linear] = static_cast<uint8_t>(v);
  conventional[linear + 1] = static_cast<uint8_t>(v >> 8);
}
inline void poke32(uint32_t linear, uint32_t v) {
  poke16(linear, static_cast<uint16_t>(v));
  poke16(linear + 2, static_cast<uint16_t>(v >> 16));
}

// ---- The machine's clock and its timers (clock.cpp) ------------------------------------
// The machine's time moves only by what the program's work costs on a period PC: a
// port access, the bus time of a copy to video memory, a call that returns at once,
// an idle wait until the next thing that can wake it. Devices set timers on it; the
// pump point after the time of a timer runs it.
enum class Timer : uint8_t {
  pit_output,     // channel 0's next rising edge: IRQ 0
  input,          // the next input step's mark on the machine's time
  boundary,       // the next boundary by time: every millisecond of the machine's time
  sound_blaster,  // the end of the sound card's present block: its IRQ
  count_
};
constexpr int kTimers = static_cast<int>(Timer::count_);

// What the program polled since its last idle wait: the wait ends at what it waits for.
constexpr uint8_t kWatchTimerCount = 1;  // a count of the timer (ports 40h-42h)
constexpr uint8_t kWatchRetrace = 2;     // the input status register (port 3DAh)

struct Clock {
  uint64_t now = 0;                   // the machine's time: nanoseconds since boot
  uint64_t next_due = kNever;         // the earliest timer; 0 while something asks for the slow path
  uint64_t due[kTimers];              // each timer's time, or kNever
  uint64_t video_fraction = 0;        // bus time of video bytes short of a whole nanosecond
  uint8_t idle_watch = 0;
  // Period speed: the host's clock the machine is paced to.
  std::chrono::steady_clock::time_point host_boot;
  uint64_t forgiven_ns = 0;           // the host's lag given up on
  uint64_t paused_at = 0;             // the host's time when a pause began
  Clock() {
    for (uint64_t& d : due) d = kNever;
  }
};

inline uint64_t machine_now();  // below, once the PC record is known
uint64_t host_nanoseconds();    // the host's monotonic clock, from the machine's boot
void schedule(Timer timer, uint64_t at);
void cancel(Timer timer);
bool take_due_timer(Timer& timer);  // the earliest timer whose time has come, taken off
void spend_time(uint64_t ns);   // the machine's time moves on by ns
void note_video_write(const uint8_t* destination, size_t count);  // bus time, pictures
void idle_wait();               // an idle wait passes: until the next thing that can wake it
void advance_clock(uint64_t ns);  // the machine's time moves on as long idle waits would
void clock_pause_begins();      // the host's time from here to clock_pause_ends is not the machine's
void clock_pause_ends();

// ---- The machine's sound (audio.cpp) ---------------------------------------------------
// One mixer: every sound device's output, as 44100 stereo frames a second of the
// machine's own time, rendered from what the devices did at their times. Frame k spans
// the machine's time from k / 44100 s to (k + 1) / 44100 s; the devices measure
// within it in "speaker units", 1 / (1193182 x 44100) s, so that a timer clock and a
// frame are both whole numbers of them.
constexpr uint64_t kAudioUnitsPerFrame = 1193182;  // a frame, in speaker units
struct Audio {
  uint64_t frames = 0;             // frames rendered since boot
  bool kept = false;               // a host takes them (keep_audio)
  std::vector<int16_t> out;        // rendered, not yet taken: left, right, ...
  std::vector<int32_t> mix;        // the frames being mixed
  bool overflow_reported = false;  // frames a host left untaken were dropped
};
// Every device's output up to the machine's time now: each device that is about to
// change what it plays calls this first, and so do the boundaries and the host's take.
void audio_catch_up();
uint64_t audio_units_at(uint64_t ns);  // the machine's time ns in speaker units, rounded down

// ---- The pump points and interrupts (pump.cpp) -----------------------------------------
// Every call of the machine interface ends at a pump point. Its hot path is a compare
// of the machine's time with its earliest timer; the slow path runs the timers that
// are due, delivers the interrupts the 8259s give, and reaches a boundary when one
// is wanted and the program's main flow runs (interrupts enabled, no handler).
struct Pump {
  bool interrupt_flag = true;  // IF
  int handler_depth = 0;       // interrupt handlers running, one inside the other
  bool boundary_wanted = false;
  bool in_boundary = false;    // the host is being called
  bool polled = false;         // the host was polled since boot
  uint64_t polled_at = 0;      // the machine's time of the last poll
  uint64_t polled_at_host = 0; // and the host's, at period speed
};

void slow_pump();
inline void pump();                 // below, once the PC record is known
inline void request_attention();    // the next pump point takes the slow path
bool interrupt_deliverable();       // an interrupt would be taken at this point
void want_boundary();               // the next pump point of the main flow is a boundary
// A device's interrupt line: a rising edge requests the IRQ (0 to 15); a withdrawn
// request that was not yet taken goes.
void irq_request(int irq);
void irq_withdraw(int irq);

// ---- Input at its marks (input.cpp) ----------------------------------------------------
struct PostedStep {
  Mark mark;
  uint32_t tag = 0;
  size_t first = 0, count = 0;  // its events in Input::events
};
struct Input {
  std::vector<PostedStep> steps;  // posted, not yet applied, from steps[head]
  std::vector<InputEvent> events;
  size_t head = 0;
  Counters last_applied;          // where the step before was applied: relative marks count from it
  uint64_t target = kNever;       // the head step's mark, resolved
  Counter target_counter = Counter::time;
  uint64_t pictures_mark = kNever, idles_mark = kNever, ports_mark = kNever;
  uint64_t posted = 0;            // steps posted so far: a wait of the pacing ends on a new one
  bool keep_log = false;          // a host reads what was applied (its recording, its script)
  AppliedInput applied;
  std::vector<Snapshot> snapshots;
  bool late = false;              // a step came after its mark had passed
};
void input_mark_reached();  // a counter reached the head step's mark: it is applied

// ---- Requests that the machine acts on at its next boundary (boundary.cpp) -----------
struct Requests {
  bool close = false;                  // the player asked to close the window or the page
  bool program_watches_close = false;  // the program asked whether it was: it ends itself
  std::optional<int> exit;             // a script's exit
  bool paused = false;                 // the host holds the machine still
  bool hold_ends = false;
};
void boundary();  // the program's main flow at a point where the host may be called
void boundary_boot();  // the first boundary by time

// ---- The machine's life (boot.cpp) ---------------------------------------------------
extern bool booted;
void boot_from_environment();
void install_out_of_memory_handler();  // a failed allocation: one line, status 1 (out_of_memory.cpp)
Host* attached_host();                 // nullptr: none
bool at_period_speed();
[[noreturn]] void end_program(int status);  // the machine is switched off: the process ends

inline void ensure_booted() {
  if (!booted) [[unlikely]] boot_from_environment();
}

// ---- What tests watch (observe.cpp) -----------------------------------------------------
struct Observations {
  PortTap port_tap;
  std::vector<BiosCall> calls;
  uint64_t calls_made = 0;
};
void observations_boot();  // no tap, an empty log with its room taken
void note_bios_call(int number, uint16_t ax);

}  // namespace vpc
