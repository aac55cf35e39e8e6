// The machine's own clock, the host's clock, and the pacing that keeps the two level
// at period speed.
//
// The machine's time is its own, as an emulator's is: a port access costs a
// microsecond (an ISA bus cycle), a 64000-byte copy to video memory one 70 Hz frame,
// and an idle wait lasts until the next interrupt is due: the timer's next reload, or
// sooner the next edge of the vertical retrace when the program polled the status
// register since its last idle wait (a vsync loop then takes two idles), or a
// millisecond when it polled a timer count (a loop on the count waits for no
// interrupt, and so ends within a millisecond of its mark), or none when an interrupt
// can be delivered now. The timer, the retrace and the tick count all read this one
// time, so a run's counters and screens follow from its input alone. At period speed
// pace() keeps it level with the host's clock, and nothing else waits; unthrottled it
// runs free. A long copy serves the tick count itself.
//
// The machine waits in one piece, for as long as it leads: an idle at the logo is one
// wait until the next timer interrupt, a picture's copy one wait of its bus time. The
// host ends the wait early on input (host.h, Host::wait). A pause the host holds is
// left out of the host's clock, so the machine does not hurry after it.
#include <algorithm>
#include <chrono>
#include <thread>

#include "vpc/machine/internal.h"

namespace vpc {

namespace {

constexpr uint64_t kPollIntervalNs = 1000000;
constexpr uint64_t kPortAccessNs = 1000;                 // an ISA bus cycle, about
constexpr uint64_t kFullScreenCopyNs = 1000000000 / 70;  // a 64000-byte copy: one frame
constexpr uint64_t kVideoCheckBytes = kScreenBytes / 14;  // about 1 ms of video bus time
constexpr uint64_t kTimerPollIdleNs = 1000000;           // an idle wait on a timer count
constexpr int64_t kMaxAheadNs = 200000;                  // wait once the machine leads by this
constexpr int64_t kMaxBehindNs = 50000000;               // a slow host's lag given up beyond this
constexpr int64_t kMaxLeadOnInputNs = 54925000;          // input ends a wait within a timer tick's lead

struct Timing {
  std::chrono::steady_clock::time_point boot;
  uint64_t last_poll_ns = 0;
  uint64_t video_bytes = 0;  // written to video memory: their bus time
  uint64_t next_video_check = kVideoCheckBytes;
  uint64_t idled_ns = 0;     // idle waits and advance_machine_clock
  uint64_t forgiven_ns = 0;  // period speed: the host's lag given up on
  uint64_t host_input = 0;   // host input events so far: a wait ends early on a new one
  uint64_t paused_at = 0;    // the host's time when a pause began
  bool paused = false;
};
Timing timing;

// The host decides how the machine waits; with no host the machine sleeps as the
// default host would.
void host_wait(uint64_t ns) {
  if (Host* host = attached_host())
    host->wait(ns);
  else
    std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

void poll_host_if_due(uint64_t now) {
  if (now - timing.last_poll_ns < kPollIntervalNs) return;
  timing.last_poll_ns = now;
  if (Host* host = attached_host()) host->poll();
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
  // The whole lead in one wait; the host keeps refreshing and reading input in it.
  // Input ends the pacing once the lead is no more than an idle wait's: the machine
  // takes it at once and pays the rest later, and input that never stops (a mouse in
  // motion) cannot let it run away from the host's clock.
  const uint64_t input = timing.host_input;
  while (ahead > 0 && !(timing.host_input != input && ahead <= kMaxLeadOnInputNs)) {
    host_wait(static_cast<uint64_t>(ahead));
    now = host_nanoseconds();
    poll_host_if_due(now);
    ahead = static_cast<int64_t>(machine_nanoseconds() + timing.forgiven_ns - now);
  }
}

// How long an idle wait lasts, from the machine's time `now`.
uint64_t idle_span(uint64_t now) {
  if (interrupt_deliverable()) return 0;
  uint64_t until = pit_next_interrupt(now);
  if (idle_watch & kWatchRetrace) until = std::min(until, vga_next_retrace_edge(now));
  if (idle_watch & kWatchTimerCount) until = std::min(until, now + kTimerPollIdleNs);
  return until - now;
}

}  // namespace

uint8_t idle_watch = 0;

void clock_boot() {
  timing = Timing{};
  timing.boot = std::chrono::steady_clock::now();
  idle_watch = 0;
}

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

void serve_clock() {
  if (interrupt_flag) pit_refresh_tick_count();
  uint64_t now = host_nanoseconds();
  poll_host_if_due(now);
  if (at_period_speed()) pace(now);
}

void idle_wait() {
  timing.idled_ns += idle_span(machine_nanoseconds());
  idle_watch = 0;
}

void advance_clock(uint64_t ns) { timing.idled_ns += ns; }

void note_host_input() { ++timing.host_input; }

void host_pause_begins() {
  if (timing.paused) return;
  timing.paused = true;
  timing.paused_at = host_nanoseconds();
}

void host_pause_ends() {
  if (!timing.paused) return;
  timing.paused = false;
  timing.boot += std::chrono::nanoseconds(host_nanoseconds() - timing.paused_at);
}

void note_video_write(const uint8_t* destination, size_t count) {
  timing.video_bytes += count;
  if (timing.video_bytes >= timing.next_video_check) [[unlikely]] {
    // The timer interrupts that a long copy's bus time held up are served; at period
    // speed the copy is paced at the next pump point.
    timing.next_video_check = timing.video_bytes + kVideoCheckBytes;
    if (interrupt_flag) pit_refresh_tick_count();
    if (at_period_speed()) serve_clock_at_next_pump();
  }
  const uint8_t* screen = visible_screen_memory();
  if (destination <= screen && destination + count >= screen + kScreenBytes)
    if (++counter_values.pictures == wake_marks->pictures) fire_wake();
}

}  // namespace vpc
