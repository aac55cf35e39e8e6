// The boundaries: the only points at which the machine calls its host.
//
// A boundary is wanted when a picture was made, when the program waited (an idle), and
// every millisecond of the machine's time (the boundary timer); it is reached at the
// next pump point of the program's main flow: interrupts enabled and no handler
// running. There, in this order:
//   1. the host is polled, about once a millisecond of the machine's time (and, at
//      period speed, of the host's): it takes its input and posts it as steps, shows
//      what changed, and may hold the machine still;
//   2. the requests are acted on: a script's exit ends the program with its status; a
//      closed window ends it with status 0, unless the program asked whether its window
//      was asked to close (close_requested), and so ends itself;
//   3. while the host holds the machine still (a pause), the machine waits in the host
//      and polls it, its clock stopped, until it is let go;
//   4. at period speed the machine is paced: while its time leads the host's clock by
//      more than a few milliseconds, the host waits the lead off, polled after each
//      wait; a lag the host cannot make up is given up on. Input that comes in such a
//      wait ends it once the lead is no more than a timer tick's: the machine takes it
//      at once and pays the rest later, and input that never stops (a mouse in
//      motion) cannot let it run away from the host's clock.
// The pacing is the only place where the machine and the host's clock meet, and what
// keeps an idle program cheap: the machine runs ahead, then the host sleeps.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint64_t kBoundaryIntervalNs = 1000000;   // the boundary timer: a millisecond
constexpr uint64_t kPollIntervalNs = 1000000;       // the host is polled about this often
constexpr int64_t kMaxAheadNs = 4000000;            // the pacing waits once the machine leads by this
constexpr int64_t kMaxBehindNs = 50000000;          // a slow host's lag given up beyond this
constexpr int64_t kMaxLeadOnInputNs = 54925000;     // input ends a wait within a timer tick's lead
constexpr uint64_t kPausedLookNs = 250000000;       // a pause's wait, unless input ends it sooner

void host_wait(Host* host, uint64_t ns) {
  if (host) host->wait(ns);
  else std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

void poll(Host* host) {
  pc.pump.polled = true;
  pc.pump.polled_at = pc.clock.now;
  pc.pump.polled_at_host = at_period_speed() ? host_nanoseconds() : 0;
  if (host) host->poll();
}

bool poll_due() {
  if (!pc.pump.polled) return true;
  // Input applied since the last poll is the host's to hear of at once, whatever its clock
  // says: a page's test holds the machine at such a step's mark, and a machine that makes
  // up for the time the last hold took would otherwise run past it.
  if (pc.input.last_applied.time_ns > pc.pump.polled_at) return true;
  if (pc.clock.now - pc.pump.polled_at < kPollIntervalNs) return false;
  return !at_period_speed() || host_nanoseconds() - pc.pump.polled_at_host >= kPollIntervalNs;
}

void act_on_requests() {
  if (pc.requests.exit) end_program(*pc.requests.exit);
  if (pc.requests.close && !pc.requests.program_watches_close) end_program(0);
}

void hold_still(Host* host) {
  clock_pause_begins();
  while (pc.requests.paused) {
    host_wait(host, kPausedLookNs);
    poll(host);
    act_on_requests();
  }
  clock_pause_ends();
}

int64_t lead() {
  return static_cast<int64_t>(pc.clock.now + pc.clock.forgiven_ns - host_nanoseconds());
}

void pace(Host* host) {
  int64_t ahead = lead();
  if (ahead < -kMaxBehindNs) {
    pc.clock.forgiven_ns += static_cast<uint64_t>(-ahead - kMaxBehindNs);
    return;
  }
  if (ahead <= kMaxAheadNs) return;
  const uint64_t posted = pc.input.posted;
  while (ahead > 0 && !(pc.input.posted != posted && ahead <= kMaxLeadOnInputNs)) {
    host_wait(host, static_cast<uint64_t>(ahead));
    poll(host);
    act_on_requests();
    if (pc.requests.paused) return;  // the pause holds the machine; its time stands meanwhile
    ahead = lead();
  }
}

}  // namespace

void boundary() {
  if (pc.pump.in_boundary) return;  // a host's call that reached the machine again
  pc.pump.in_boundary = true;
  pc.pump.boundary_wanted = false;
  // The next boundary by time a millisecond on, unless one is due sooner.
  const uint64_t next_by_time = pc.clock.due[static_cast<int>(Timer::boundary)];
  if (next_by_time == kNever || next_by_time <= pc.clock.now) schedule(Timer::boundary, pc.clock.now + kBoundaryIntervalNs);
  Host* host = attached_host();
  audio_catch_up();  // the sound up to here, for a host that takes it
  // The host hears of the end first: what it keeps of the run (a screenshot, a
  // recording's last step) is complete when the program ends.
  if (poll_due() || pc.requests.exit || pc.requests.close) poll(host);
  act_on_requests();
  for (;;) {
    if (pc.requests.paused) hold_still(host);
    if (!at_period_speed()) break;
    pace(host);
    if (!pc.requests.paused) break;
  }
  pc.pump.in_boundary = false;
}

void boundary_boot() { schedule(Timer::boundary, kBoundaryIntervalNs); }

[[noreturn]] void end_program(int status) {
  std::fflush(stdout);
  std::exit(status);
}

// ---- The host's side -------------------------------------------------------------------

void host_set_paused(bool paused) {
  ensure_booted();
  pc.requests.paused = paused;
  if (paused) want_boundary();
}

bool host_paused() {
  ensure_booted();
  return pc.requests.paused;
}

}  // namespace vpc
