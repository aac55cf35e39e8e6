// Input the machine applies itself, at the marks its host stamped on it.
//
// A host posts its input as steps (host.h): the events of one moment, and the mark at
// which they reach the machine, on one of its counters (pictures, idles, port
// accesses, its time). A mark is relative, counted from where the step before was
// applied, as a headless script's `wait` lines are, or a counter's value itself, as the
// window stamps what it read at a boundary: the machine's time just after it. The
// steps wait in order; only the first is watched: its mark, resolved to a counter's
// value when it becomes first, is the one the counters compare with as they move (the
// pictures, idles and ports at their increments, the time through the input timer).
// When it is reached the machine applies the events there and then (a key byte into
// the keyboard controller, the mouse's motion, a snapshot of the screen...), keeps them
// in its log for a host that asked for one, and resolves the next step from this point.
//
// For example, a script's "wait pictures 2", "key Space", "wait idles 20", "screenshot
// logo.png" posts {pictures +2: 39h B9h} and {idles +20: snapshot 1}: the key's bytes go
// to the controller where the second picture is made, and the snapshot is taken at the
// 20th idle wait after that.
#include <algorithm>
#include <cstring>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr size_t kCompactAt = 4096;  // applied steps kept before the lists are cut down

void unwatch() {
  Input& in = pc.input;
  in.pictures_mark = in.idles_mark = in.ports_mark = kNever;
  if (pc.clock.due[static_cast<int>(Timer::input)] != kNever) cancel(Timer::input);
}

uint64_t target_of(const PostedStep& step) {
  return step.mark.relative ? pc.input.last_applied.of(step.mark.counter) + step.mark.count : step.mark.count;
}

void take_snapshot(uint32_t id) {
  Snapshot& shot = pc.input.snapshots.emplace_back();
  shot.id = id;
  std::memcpy(shot.screen, visible_screen_memory(), sizeof shot.screen);
  for (int i = 0; i < 256; ++i) dac_get(i, &shot.dac[i * 3]);
}

void act(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::key_byte: keyboard_queue_byte(event.byte); break;
    case InputEvent::Kind::mouse_motion: mouse_motion(event.dx, event.dy); break;
    case InputEvent::Kind::mouse_buttons: mouse_buttons(event.value); break;
    case InputEvent::Kind::snapshot: take_snapshot(event.value); break;
    case InputEvent::Kind::note: break;
    case InputEvent::Kind::close:
      pc.requests.close = true;
      want_boundary();
      break;
    case InputEvent::Kind::exit:
      pc.requests.exit = static_cast<int>(event.value);
      want_boundary();
      break;
  }
}

// The applied steps and their events leave the lists once there are many of them.
void compact() {
  Input& in = pc.input;
  if (in.head == in.steps.size()) {
    in.steps.clear();
    in.events.clear();
    in.head = 0;
    return;
  }
  if (in.head < kCompactAt) return;
  const size_t first_event = in.steps[in.head].first;
  in.steps.erase(in.steps.begin(), in.steps.begin() + static_cast<std::ptrdiff_t>(in.head));
  in.events.erase(in.events.begin(), in.events.begin() + static_cast<std::ptrdiff_t>(first_event));
  for (PostedStep& step : in.steps) step.first -= first_event;
  in.head = 0;
}

void apply_first(uint64_t target) {
  Input& in = pc.input;
  const PostedStep step = in.steps[in.head++];
  for (size_t i = 0; i < step.count; ++i) act(in.events[step.first + i]);
  in.last_applied = pc.counters;
  if (in.keep_log) {
    const size_t first = in.applied.events.size();
    in.applied.events.insert(in.applied.events.end(), in.events.begin() + static_cast<std::ptrdiff_t>(step.first),
                             in.events.begin() + static_cast<std::ptrdiff_t>(step.first + step.count));
    in.applied.steps.push_back({step.mark, step.tag, target, in.last_applied, first, step.count});
  }
  compact();
}

// The first step waiting is watched, or applied at once where its mark has been reached.
void watch_first() {
  Input& in = pc.input;
  unwatch();
  while (in.head < in.steps.size()) {
    const PostedStep& step = in.steps[in.head];
    const uint64_t target = target_of(step);
    in.target = target;
    in.target_counter = step.mark.counter;
    if (pc.counters.of(step.mark.counter) >= target) {
      apply_first(target);
      continue;
    }
    switch (step.mark.counter) {
      case Counter::pictures: in.pictures_mark = target; break;
      case Counter::idles: in.idles_mark = target; break;
      case Counter::ports: in.ports_mark = target; break;
      case Counter::time: schedule(Timer::input, target); break;
    }
    return;
  }
}

}  // namespace

void input_mark_reached() {
  Input& in = pc.input;
  if (in.head == in.steps.size() || pc.counters.of(in.target_counter) < in.target) return;
  apply_first(in.target);
  watch_first();
}

void post_input(const Mark& mark, std::span<const InputEvent> events, uint32_t tag) {
  ensure_booted();
  Input& in = pc.input;
  const bool first = in.head == in.steps.size();
  in.steps.push_back({mark, tag, in.events.size(), events.size()});
  in.events.insert(in.events.end(), events.begin(), events.end());
  ++in.posted;
  if (!first) return;
  if (pc.counters.of(mark.counter) > target_of(in.steps[in.head])) in.late = true;
  watch_first();
}

size_t input_steps_waiting() {
  ensure_booted();
  return pc.input.steps.size() - pc.input.head;
}

bool input_was_late() {
  ensure_booted();
  return pc.input.late;
}

void keep_input_log() {
  ensure_booted();
  pc.input.keep_log = true;
  pc.input.applied.steps.reserve(64);
  pc.input.applied.events.reserve(256);
}

// Copied, not swapped: each side keeps the room it has, and a run that applies no
// more input at a time than before allocates nothing for it.
void take_applied_input(AppliedInput& into) {
  ensure_booted();
  into.steps.assign(pc.input.applied.steps.begin(), pc.input.applied.steps.end());
  into.events.assign(pc.input.applied.events.begin(), pc.input.applied.events.end());
  pc.input.applied.clear();
}

void take_snapshots(std::vector<Snapshot>& into) {
  ensure_booted();
  into.clear();
  std::swap(into, pc.input.snapshots);
}

}  // namespace vpc
