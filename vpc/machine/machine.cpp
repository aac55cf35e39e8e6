// The machine: its boot, the interrupt flag, the pump points at which interrupts are
// delivered and the host is served, the speed of a period PC, the port and BIOS
// entry points, and what the host backends and tests see of it.
//
// Pump points. Every call of the machine interface ends at one. The hot path is an
// increment and a compare; the slow path runs when something may be deliverable
// (input arrived, interrupts enabled, an end-of-interrupt, a new vector) or when the
// clock is due, every thousand pump points, at every idle wait and at period speed
// every millisecond of video bus time: it serves the BIOS timer interrupt (the tick
// count), the host's poll() about once a millisecond of host time, and at period
// speed the pacing. A long copy serves the tick count itself.
//
// The clock. The machine's time is its own, as an emulator's is: a port access costs
// a microsecond (an ISA bus cycle), a 64000-byte copy to video memory one 70 Hz frame,
// and an idle wait lasts until the next interrupt is due: the timer's next reload, or
// sooner the next edge of the vertical retrace when the program polled the status
// register since its last idle wait (a vsync loop then takes two idles), or a
// millisecond when it polled a timer count (a loop on the count waits for no
// interrupt, and so ends within a millisecond of its mark), or none when an interrupt
// can be delivered now. The timer, the retrace and the tick count all read this one
// time, so a run's counters and screens follow from its input alone. At period speed
// pace() keeps it level with the host's clock, and nothing else waits; unthrottled it
// runs free.
//
// Interrupts. With interrupts enabled and no handler running, the slow path gives
// the keyboard handler on vector 9 (the program's, or else the BIOS's) one byte per
// call while IRQ 1 is not in service (the handler's end-of-interrupt frees it), and
// the mouse driver's event handler its pending events. Handlers run with interrupts
// disabled and are never re-entered.
//
// Wake marks. The host's wake() is called exactly when a counter (pictures, idles,
// port accesses) reaches the non-zero mark in Host::wake_at: a deterministic point,
// never tied to host time, so a script replays identically on any machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "vpc/machine/internal.h"

namespace vpc {

namespace {

// The same in both speeds, so that a run's tick count is served at the same points.
constexpr uint64_t kPumpsPerTimeCheck = 1024;  // about 1 ms of port accesses
constexpr uint64_t kPollIntervalNs = 1000000;
constexpr uint64_t kPortAccessNs = 1000;                 // an ISA bus cycle, about
constexpr uint64_t kFullScreenCopyNs = 1000000000 / 70;  // a 64000-byte copy: one frame
constexpr uint64_t kVideoCheckBytes = kScreenBytes / 14;  // about 1 ms of video bus time
constexpr uint64_t kTimerPollIdleNs = 1000000;           // an idle wait on a timer count
constexpr int64_t kMaxAheadNs = 200000;                  // wait once the machine leads by this
constexpr int64_t kMaxBehindNs = 50000000;               // a slow host's lag given up beyond this
constexpr int64_t kMaxLeadOnInputNs = 54925000;          // input ends a wait within a timer tick's lead

const Counters kNoMarks{};

struct Timing {
  std::chrono::steady_clock::time_point boot;
  uint64_t time_check_at = kPumpsPerTimeCheck;
  uint64_t last_poll_ns = 0;
  uint64_t video_bytes = 0;  // written to video memory: their bus time
  uint64_t next_video_check = kVideoCheckBytes;
  uint64_t idled_ns = 0;     // idle waits and advance_machine_clock
  uint64_t forgiven_ns = 0;  // period speed: the host's lag given up on
  uint64_t host_input = 0;   // host input events so far: a wait ends early on a new one
};
Timing timing;

bool in_slow_pump = false;
bool in_wake = false;
Settings settings;
std::vector<BiosCall> calls;
PortTap port_tap;
std::unique_ptr<Host> host;  // last, so that it goes first at exit while the rest is there

// The host decides how the machine waits; with no host the machine sleeps as the
// default host would.
void host_wait(uint64_t ns) {
  if (host)
    host->wait(ns);
  else
    std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

void poll_host_if_due(uint64_t now) {
  if (now - timing.last_poll_ns < kPollIntervalNs) return;
  timing.last_poll_ns = now;
  if (host) host->poll();
}

// Period speed: the host waits while the machine's time leads the host's clock; a lag
// that a slow host cannot make up is given up on. The only place where the machine
// and the host's clock meet.
void pace(uint64_t now) {
  int64_t ahead = static_cast<int64_t>(machine_nanoseconds() + timing.forgiven_ns - now);
  if (ahead < -kMaxBehindNs) {
    timing.forgiven_ns += static_cast<uint64_t>(-ahead - kMaxBehindNs);
    return;
  }
  if (ahead <= kMaxAheadNs) return;
  // In slices of the poll interval, so that a window keeps refreshing and reading
  // input while a full-screen copy's bus time or an idle wait is paid for. Input
  // ends the wait once the lead is no more than an idle wait's: the machine takes it
  // at once and pays the rest later, and input that never stops (a mouse in motion)
  // cannot let it run away from the host's clock.
  const uint64_t input = timing.host_input;
  while (ahead > 0 && !(timing.host_input != input && ahead <= kMaxLeadOnInputNs)) {
    host_wait(std::min(static_cast<uint64_t>(ahead), kPollIntervalNs));
    now = host_nanoseconds();
    poll_host_if_due(now);
    ahead = static_cast<int64_t>(machine_nanoseconds() + timing.forgiven_ns - now);
  }
}

void time_check() {
  if (interrupt_flag) pit_refresh_tick_count();
  uint64_t now = host_nanoseconds();
  poll_host_if_due(now);
  if (settings.speed == Speed::period) pace(now);
}

// An interrupt would be taken at the next pump point: a halted processor wakes at once.
bool interrupt_deliverable() {
  if (!interrupt_flag || in_interrupt) return false;
  return (keyboard_byte_waiting() && pic_can_deliver(1)) || mouse_event_waiting();
}

// How long an idle wait lasts, from the machine's time `now`.
uint64_t idle_span(uint64_t now) {
  if (interrupt_deliverable()) return 0;
  uint64_t until = pit_next_interrupt(now);
  if (idle_watch & kWatchRetrace) until = std::min(until, vga_next_retrace_edge(now));
  if (idle_watch & kWatchTimerCount) until = std::min(until, now + kTimerPollIdleNs);
  return until - now;
}

void deliver_interrupts() {
  if (!interrupt_flag || in_interrupt) return;
  in_interrupt = true;
  for (;;) {
    // Vector 9 with no handler of the program's is the BIOS's own, which keeps the
    // keys in its buffer for int 16h.
    InterruptHandler keyboard = protected_mode_handler(9);
    if (keyboard_byte_waiting() && pic_can_deliver(1)) {
      keyboard_latch_next();
      pic_set_in_service(1);
      pic_request(1, keyboard_byte_waiting());
      interrupt_flag = false;
      if (keyboard != nullptr) keyboard();
      else bios_keyboard_interrupt();
      interrupt_flag = true;  // the handler's interrupt return
      continue;
    }
    if (mouse_event_waiting()) {
      interrupt_flag = false;
      mouse_deliver_event();
      interrupt_flag = true;
      continue;
    }
    break;
  }
  in_interrupt = false;
}

inline void note_port_access(uint16_t port, uint8_t value, bool is_write) {
  if (port_tap) [[unlikely]] port_tap(port, value, is_write);
  if (++counter_values.port_accesses == wake_marks->port_accesses) [[unlikely]] fire_wake();
}

}  // namespace

bool booted = false;
bool interrupt_flag = true;
bool in_interrupt = false;
uint64_t pump_count = 0;
uint64_t slow_pump_at = kPumpsPerTimeCheck;
uint8_t idle_watch = 0;
Counters counter_values;
const Counters* wake_marks = &kNoMarks;

uint64_t host_nanoseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - timing.boot)
                                   .count());
}

uint64_t machine_nanoseconds() {
  // The video bytes' bus time by whole screens and the rest, exact and without overflow.
  uint64_t video_ns = timing.video_bytes / kScreenBytes * kFullScreenCopyNs +
                      timing.video_bytes % kScreenBytes * kFullScreenCopyNs / kScreenBytes;
  return counter_values.port_accesses * kPortAccessNs + video_ns + timing.idled_ns;
}

void boot_from_environment() {
  install_out_of_memory_handler();  // before the settings: a value may be huge
  machine_boot(settings_from_environment());
}

void slow_pump() {
  if (in_slow_pump) return;  // a host's poll() or wake() calling into the machine
  in_slow_pump = true;
  if (pump_count >= timing.time_check_at) {
    timing.time_check_at = pump_count + kPumpsPerTimeCheck;
    time_check();
  }
  deliver_interrupts();
  slow_pump_at = timing.time_check_at;
  in_slow_pump = false;
}

void fire_wake() {
  if (!host || in_wake) return;
  in_wake = true;
  host->wake();
  in_wake = false;
}

void note_video_write(const uint8_t* destination, size_t count) {
  timing.video_bytes += count;
  if (timing.video_bytes >= timing.next_video_check) [[unlikely]] {
    // The timer interrupts that a long copy's bus time held up are served; at period
    // speed the copy is paced at the next pump point.
    timing.next_video_check = timing.video_bytes + kVideoCheckBytes;
    if (interrupt_flag) pit_refresh_tick_count();
    if (settings.speed == Speed::period) {
      timing.time_check_at = 0;
      request_attention();
    }
  }
  const uint8_t* screen = visible_screen_memory();
  if (destination <= screen && destination + count >= screen + kScreenBytes)
    if (++counter_values.pictures == wake_marks->pictures) fire_wake();
}

void Host::wait(uint64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

namespace {

// A fresh machine: memory, devices and services as they are at power-on, with no host yet.
void boot_devices(const Settings& s) {
  install_out_of_memory_handler();
  host.reset();  // the old host goes while the old machine is still whole
  wake_marks = &kNoMarks;
  booted = true;
  settings = s;
  interrupt_flag = true;
  in_interrupt = false;
  in_slow_pump = false;
  in_wake = false;
  pump_count = 0;
  slow_pump_at = kPumpsPerTimeCheck;
  idle_watch = 0;
  counter_values = Counters{};
  calls.clear();
  port_tap = nullptr;
  timing = Timing{};
  timing.boot = std::chrono::steady_clock::now();

  bus_reset();
  memory_boot(s.profile);
  dpmi_boot();
  pic_boot();
  pit_boot();
  vga_dac_boot();
  vga_status_boot();
  delay_port_boot();
  keyboard_controller_boot();
  video_bios_boot(s.profile);
  mouse_driver_boot(s.profile);
}

// The host joins last: it may read the machine, and its keyboard's lock keys reach the BIOS.
void attach_host(std::unique_ptr<Host> given) {
  host = std::move(given);
  if (host) wake_marks = &host->wake_at;
  bios_keyboard_boot(settings.lock_keys ? *settings.lock_keys : host ? host->lock_keys() : 0);
}

}  // namespace

// ---- The machine's life -------------------------------------------------------------

void machine_boot(const Settings& s) {
  boot_devices(s);
  attach_host(make_host(s));
}

void machine_boot(const Settings& s, std::unique_ptr<Host> given) {
  boot_devices(s);
  attach_host(std::move(given));
}

bool machine_booted() { return booted; }

// ---- Ports, the interrupt flag, waiting -----------------------------------------------

void outportb(uint16_t port, uint8_t value) {
  ensure_booted();
  bus_write(port, value);
  note_port_access(port, value, true);
  pump();
}

uint8_t inportb(uint16_t port) {
  ensure_booted();
  uint8_t value = bus_read(port);
  note_port_access(port, value, false);
  pump();
  return value;
}

void disable() {
  ensure_booted();
  if (interrupt_flag) pit_refresh_tick_count();  // the last timer tick before cli
  interrupt_flag = false;
  pump();
}

void enable() {
  ensure_booted();
  interrupt_flag = true;
  request_attention();
  pump();
}

void idle() {
  ensure_booted();
  if (++counter_values.idles == wake_marks->idles) fire_wake();
  timing.idled_ns += idle_span(machine_nanoseconds());
  idle_watch = 0;
  timing.time_check_at = 0;
  request_attention();
  pump();
}

// ---- Real-mode interrupt calls ---------------------------------------------------------

void real_mode_int(int number, RealModeRegs& regs) {
  ensure_booted();
  calls.push_back({number, regs.ax});
  switch (number) {
    case 0x10: video_bios(regs); break;
    case 0x16: keyboard_bios(regs); break;
    case 0x33: mouse_driver(regs); break;
    default: {
      static bool reported[256];
      if (!reported[number & 0xFF])
        std::fprintf(stderr, "vpc: nothing answers real-mode interrupt %02Xh\n", number & 0xFF);
      reported[number & 0xFF] = true;
      break;
    }
  }
  pump();
}

// ---- What the hosts give and take ------------------------------------------------------

const Counters& counters() {
  ensure_booted();
  return counter_values;
}

void host_queue_key_byte(uint8_t byte) {
  ensure_booted();
  ++timing.host_input;
  keyboard_queue_byte(byte);
}

void host_mouse_motion(int dx_mickeys, int dy_mickeys) {
  ensure_booted();
  ++timing.host_input;
  mouse_motion(dx_mickeys, dy_mickeys);
}

void host_mouse_buttons(unsigned buttons) {
  ensure_booted();
  ++timing.host_input;
  mouse_buttons(buttons);
}

void host_input_waiting() {
  ensure_booted();
  ++timing.host_input;
}

void host_render_screen(uint8_t rgb[320 * 200 * 3]) {
  ensure_booted();
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    uint8_t six[3];
    dac_get(i, six);
    for (int c = 0; c < 3; ++c) colours[i][c] = static_cast<uint8_t>(six[c] * 255 / 63);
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

// ---- Inspection ------------------------------------------------------------------------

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
  timing.idled_ns += ns;
  if (interrupt_flag) pit_refresh_tick_count();
  timing.time_check_at = 0;
  request_attention();
}

const std::vector<BiosCall>& bios_calls() {
  ensure_booted();
  return calls;
}

}  // namespace vpc
