// The machine's own clock and the timers its devices set on it.
//
// The machine's time is its own, as an emulator's is: it moves only by what the
// program's work costs on a period PC. A port access costs a microsecond (an ISA bus
// cycle), a 64000-byte copy to video memory one 70 Hz frame, a call that returns at
// once the few microseconds the program says (spend), and an idle wait lasts until
// the next thing that can wake the processor: the next timer of a device (the
// timer's IRQ 0, input at its mark), or sooner the next edge
// of the vertical retrace when the program polled the status register since its last
// idle wait (a vsync loop then takes two idles), or a millisecond when it polled a
// timer count (a loop on the count waits for no interrupt, and so ends within a
// millisecond of its mark), or none when an interrupt can be delivered now. The timer,
// the retrace and the keyboard all read this one time, so a run's counters and screens
// follow from its input alone, never from how busy the host is.
//
// A timer is a device's next event at a time of the machine's: the pump point that
// reaches that time runs it (pump.cpp), one after the other in the order of their
// times. The pacing at period speed, which keeps the machine's time level with the
// host's clock, is done at the boundaries (boundary.cpp).
#include <algorithm>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint64_t kFullScreenCopyNs = 1000000000 / 70;  // a 64000-byte copy: one frame
constexpr uint64_t kTimerPollIdleNs = 1000000;           // an idle wait on a timer count

void refresh_next_due() {
  uint64_t next = kNever;
  for (uint64_t d : pc.clock.due) next = std::min(next, d);
  pc.clock.next_due = next;
}

// When an idle wait that begins now ends.
uint64_t idle_end(uint64_t now) {
  if (interrupt_deliverable()) return now;
  uint64_t until = kNever;
  for (int t = 0; t < kTimers; ++t)
    if (t != static_cast<int>(Timer::boundary)) until = std::min(until, pc.clock.due[t]);
  if (pc.clock.idle_watch & kWatchRetrace) until = std::min(until, vga_next_retrace_edge(now));
  if (pc.clock.idle_watch & kWatchTimerCount) until = std::min(until, now + kTimerPollIdleNs);
  return std::max(until, now);
}

}  // namespace

uint64_t host_nanoseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - pc.clock.host_boot)
                                   .count());
}

void schedule(Timer timer, uint64_t at) {
  pc.clock.due[static_cast<int>(timer)] = at;
  if (at < pc.clock.next_due) pc.clock.next_due = at;
}

void cancel(Timer timer) {
  pc.clock.due[static_cast<int>(timer)] = kNever;
  refresh_next_due();
}

// The slow path's part (pump.cpp): the earliest timer whose time has come, taken off.
bool take_due_timer(Timer& timer) {
  int earliest = -1;
  for (int t = 0; t < kTimers; ++t)
    if (pc.clock.due[t] <= pc.clock.now && (earliest < 0 || pc.clock.due[t] < pc.clock.due[earliest])) earliest = t;
  if (earliest < 0) {
    refresh_next_due();
    return false;
  }
  pc.clock.due[earliest] = kNever;
  timer = static_cast<Timer>(earliest);
  return true;
}

void spend_time(uint64_t ns) {
  pc.clock.now += ns;
  pc.counters.time_ns = pc.clock.now;
}

// The video bytes' bus time: a whole screen a frame, the rest in proportion, carried
// exactly from copy to copy.
void note_video_write(const uint8_t* destination, size_t count) {
  const uint64_t scaled = pc.clock.video_fraction + count * kFullScreenCopyNs;
  pc.clock.video_fraction = scaled % kScreenBytes;
  spend_time(scaled / kScreenBytes);
  const uint8_t* screen = visible_screen_memory();
  if (destination <= screen && destination + count >= screen + kScreenBytes) {
    if (++pc.counters.pictures >= pc.input.pictures_mark) input_mark_reached();
    want_boundary();
  }
}

void idle_wait() {
  spend_time(idle_end(pc.clock.now) - pc.clock.now);
  pc.clock.idle_watch = 0;
}

// As a run of idle waits with nothing polled: every timer on the way runs at its time.
void advance_clock(uint64_t ns) {
  const uint64_t until = pc.clock.now + ns;
  while (pc.clock.now < until) {
    uint64_t next = until;
    for (int t = 0; t < kTimers; ++t)
      if (t != static_cast<int>(Timer::boundary)) next = std::min(next, pc.clock.due[t]);
    spend_time(std::max(next, pc.clock.now) - pc.clock.now);
    slow_pump();
  }
}

void clock_pause_begins() { pc.clock.paused_at = host_nanoseconds(); }

void clock_pause_ends() {
  pc.clock.host_boot += std::chrono::nanoseconds(host_nanoseconds() - pc.clock.paused_at);
}

}  // namespace vpc
