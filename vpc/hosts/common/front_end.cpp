// The front end of the window and the page: the player's input into the machine's
// steps, the host's own keys, pause, screenshots, the recording, and the changed part
// of the screen.
#include "vpc/hosts/common/front_end.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vpc {

namespace {

constexpr int kScreenBytes = kShownWidth * kShownHeight;
constexpr int kMaxMickeysPerLine = 32767;  // what a script's `mouse` line takes
constexpr double kRecordingSaveSeconds = 1;
constexpr uint32_t kFrontEndTag = 0x46524F4E;  // the steps of the player's input

// The steady clock never steps back when the wall clock is set, so the wait between saves holds;
// the value only means something as a difference.
double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A repeat takes the same path as a press: the key's make bytes are sent again, and only a release
// sends the break bytes.
ScriptCommand key_line(const KeyScanCode* key, bool press) {
  ScriptCommand line;
  if (press) line.bytes.assign(key->make, key->make + key->make_length);
  else line.bytes.assign(key->break_code, key->break_code + key->break_length);
  return line;
}

}  // namespace

FrontEnd::FrontEnd(FrontEndScreen& screen, bool gamepads, std::unique_ptr<SessionLog> recording)
    : screen_(screen),
      gamepads_on_(gamepads),
      recording_(std::move(recording)),
      shown_screen_(kScreenBytes),
      shown_dac_(256 * 3) {
  recording_saved_at_ = seconds_now();
}

FrontEnd::~FrontEnd() = default;

// ---- What the player did ------------------------------------------------------------------

void FrontEnd::key(const KeyEvent& event) {
  KeyEvent played = event;
  // The mapping comes before the key policy, so the host's own keys are recognised by what a key
  // plays as, not by what was pressed.
  played.key = key_map_.key(event.key);
  if (!played.key) return;  // mapped to none
  // The list is shared by every input method and take_outcomes() plays all of it, so an outcome
  // left from the last call would be played twice.
  outcomes_.clear();
  keys_.take(played, outcomes_);
  take_outcomes();
}

void FrontEnd::focus_lost() {
  outcomes_.clear();
  keys_.focus_lost(outcomes_);
  take_outcomes();
}

void FrontEnd::pause_button() {
  outcomes_.clear();
  keys_.toggle_pause(outcomes_);
  take_outcomes();
}

void FrontEnd::mouse_motion(int dx, int dy, const Placement& picture) {
  // Motion during a pause is dropped before the pointer sees it, so it leaves no carry for the
  // first motion afterwards.
  if (keys_.paused()) return;
  int64_t mx = 0, my = 0;
  pointer_.move(dx, dy, picture, mx, my);
  // A motion beyond one line's limit is split: 100000 mickeys across become three lines of 32767
  // and one of 1699.
  while (mx || my) {
    const int step_x = static_cast<int>(std::clamp<int64_t>(mx, -kMaxMickeysPerLine, kMaxMickeysPerLine));
    const int step_y = static_cast<int>(std::clamp<int64_t>(my, -kMaxMickeysPerLine, kMaxMickeysPerLine));
    // Motions of one step reach the machine, and the recording, as one.
    ScriptCommand* last = lines_.empty() || lines_.back().action != ScriptAction::mouse_move ? nullptr : &lines_.back();
    // Only the last line is joined to, so a click between two motions keeps its place. With 30000
    // waiting, a step of 5000 would make 35000, over 32767, and starts a new line.
    if (last && std::abs(last->dx + step_x) <= kMaxMickeysPerLine && std::abs(last->dy + step_y) <= kMaxMickeysPerLine) {
      last->dx += step_x;
      last->dy += step_y;
    } else {
      ScriptCommand line;
      line.action = ScriptAction::mouse_move;
      line.dx = step_x;
      line.dy = step_y;
      lines_.push_back(line);
    }
    mx -= step_x;
    my -= step_y;
  }
}

void FrontEnd::mouse_buttons(unsigned buttons) {
  // Kept even while paused, so that at_boundary() can send the buttons' final state when the pause
  // ends.
  page_buttons_ = buttons & 7;
  if (!keys_.paused()) set_buttons(page_buttons_);
}

void FrontEnd::set_buttons(unsigned buttons) {
  if (buttons == machine_buttons_) return;
  machine_buttons_ = buttons;
  ScriptCommand line;
  line.action = ScriptAction::mouse_buttons;
  line.count = buttons;
  lines_.push_back(line);
}

void FrontEnd::gamepad_button(int pad, GamepadKeys::Button button, bool down) {
  if (!gamepads_on_) return;
  pad_events_.clear();
  // A pad's state is made at its first event, with the map as it is then; later events find that
  // same state, so a map set afterwards would not reach it.
  pads_.try_emplace(pad, key_map_.gamepad()).first->second.button(button, down, pad_events_);
  outcomes_.clear();
  for (const KeyEvent& event : pad_events_) keys_.take(event, outcomes_);
  take_outcomes();
}

void FrontEnd::gamepad_stick(int pad, double x, double y) {
  if (!gamepads_on_) return;
  pad_events_.clear();
  pads_.try_emplace(pad, key_map_.gamepad()).first->second.stick(x, y, pad_events_);
  outcomes_.clear();
  for (const KeyEvent& event : pad_events_) keys_.take(event, outcomes_);
  take_outcomes();
}

void FrontEnd::gamepad_gone(int pad) {
  auto found = pads_.find(pad);
  if (found == pads_.end()) return;
  pad_events_.clear();
  // The keys the pad still holds are released before its state is erased; otherwise they would
  // stay down in the machine with nothing left to let them go.
  found->second.release_all(pad_events_);
  pads_.erase(found);
  outcomes_.clear();
  for (const KeyEvent& event : pad_events_) keys_.take(event, outcomes_);
  take_outcomes();
}

void FrontEnd::close() {
  close_asked_ = true;
  if (keys_.paused()) {  // closing ends a pause: the machine must run to take it
    outcomes_.clear();
    keys_.toggle_pause(outcomes_);
    take_outcomes();
  }
}

void FrontEnd::screenshot() { ++screenshots_asked_; }

bool FrontEnd::input_waiting() const {
  // The last test is true from the moment a pause is asked for or ended until at_boundary() has
  // passed it to the host.
  return !lines_.empty() || screenshots_asked_ > 0 || close_asked_ || keys_.paused() != host_paused();
}

void FrontEnd::take_outcomes() {
  for (const KeyOutcome& outcome : outcomes_) {
    switch (outcome.kind) {
      case KeyOutcome::press:
      case KeyOutcome::repeat:
        lines_.push_back(key_line(outcome.key, true));
        screen_.key_sent(outcome.kind, outcome.key);
        break;
      case KeyOutcome::release:
        lines_.push_back(key_line(outcome.key, false));
        screen_.key_sent(outcome.kind, outcome.key);
        break;
      case KeyOutcome::fullscreen: screen_.toggle_fullscreen(); break;
      case KeyOutcome::screenshot: ++screenshots_asked_; break;
      case KeyOutcome::pause: break;   // the machine holds still at the boundary
      case KeyOutcome::resume: break;  // and goes on from it
      case KeyOutcome::help: screen_.toggle_help(); break;
    }
  }
}

// ---- At the boundary ------------------------------------------------------------------------

void FrontEnd::at_boundary() {
  // The machine keeps its log for the recording from before the first step is posted.
  if (recording_ && !log_kept_) {
    keep_input_log();
    log_kept_ = true;
  }
  // Steps already applied are recorded before this boundary's counters and screenshots, which
  // keeps the recording in the order of the run.
  record_applied();
  if (recording_) recording_->seen(counters());  // where a signal would end it
  take_screenshots();
  // This needs host_paused() still true from the pause, and must precede hand_over() so the change
  // joins this step. A button let go during the pause is released here; an unchanged one adds
  // nothing.
  if (!keys_.paused() && host_paused()) set_buttons(page_buttons_);  // what changed meanwhile
  hand_over();
  if (keys_.paused() != host_paused()) {
    host_set_paused(keys_.paused());
    screen_.show_paused(keys_.paused());
  }
  // Boundaries can come far more often than once a second, so the save is held to that rate. The
  // time is noted before the result is known, so a failed save waits its turn too.
  if (recording_ && seconds_now() - recording_saved_at_ >= kRecordingSaveSeconds) {
    recording_saved_at_ = seconds_now();
    if (std::string error = recording_->save(); !error.empty() && !recording_failed_) {
      recording_failed_ = true;  // said once; later saves may succeed again
      std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
    }
  }
}

// Everything read since the last boundary, as one step just after this one.
void FrontEnd::hand_over() {
  // The close goes last, after all input read before it. closed_ then keeps finish_recording()
  // from adding an ending of its own.
  if (close_asked_) {
    close_asked_ = false;
    closed_ = true;
    ScriptCommand line;
    line.action = ScriptAction::close;
    lines_.push_back(line);
  }
  if (lines_.empty()) return;
  events_.clear();
  for (const ScriptCommand& line : lines_) {
    InputEvent event;
    switch (line.action) {
      case ScriptAction::send_bytes:
        for (uint8_t b : line.bytes) {
          event.byte = b;
          events_.push_back(event);
        }
        break;
      case ScriptAction::mouse_move:
        event.kind = InputEvent::Kind::mouse_motion;
        event.dx = line.dx;
        event.dy = line.dy;
        events_.push_back(event);
        break;
      case ScriptAction::mouse_buttons:
        event.kind = InputEvent::Kind::mouse_buttons;
        event.value = static_cast<uint32_t>(line.count);
        events_.push_back(event);
        break;
      case ScriptAction::close:
        event.kind = InputEvent::Kind::close;
        events_.push_back(event);
        break;
      default: break;
    }
  }
  // At time 1000 the step is set for 1001. The tag is how record_applied() tells these steps from
  // others.
  post_input({Counter::time, counters().time_ns + 1, false}, events_, kFrontEndTag);
  // One group of lines is kept for each step posted, empty steps having returned above, so groups
  // and steps pair by order alone.
  if (recording_) posted_lines_.push_back(std::move(lines_));
  lines_.clear();
}

// The steps the machine applied since the last boundary, into the recording.
void FrontEnd::record_applied() {
  if (!recording_) return;
  take_applied_input(applied_);
  for (const AppliedStep& step : applied_.steps) {
    // A step with another tag uses up no group, or every later pairing would slip by one.
    if (step.tag != kFrontEndTag || posted_applied_ >= posted_lines_.size()) continue;
    recording_->step(step.target, step.at, posted_lines_[posted_applied_++]);
  }
  // The groups are dropped only once all are used: with two posted and one applied, the index
  // stands at 1 and both stay.
  if (posted_applied_ == posted_lines_.size()) {
    posted_lines_.clear();
    posted_applied_ = 0;
  }
}

// The screenshots asked for, of the screen as it stands at this boundary.
void FrontEnd::take_screenshots() {
  for (; screenshots_asked_ > 0; --screenshots_asked_) {
    std::vector<uint8_t> rgb(kScreenBytes * 3);
    host_render_screen(rgb.data());
    const std::string file = screen_.save_screenshot(rgb.data());
    // A screenshot that was not made gets no line, but still counts as taken, so it is not tried
    // again.
    if (file.empty() || !recording_) continue;
    ScriptCommand line;
    line.action = ScriptAction::screenshot;
    line.file = file;
    recording_->step(counters().time_ns, counters(), {line});
  }
}

void FrontEnd::lock_keys(uint8_t flags) {
  if (recording_) recording_->lock_keys(flags);
}

void FrontEnd::end_recording(int status) {
  if (!recording_) return;
  // Steps applied since the last boundary must go in before the ending is written.
  record_applied();
  recording_->end(counters(), status);
  recording_->save();
}

void FrontEnd::finish_recording() {
  if (!recording_) return;
  record_applied();
  if (!closed_) recording_->finish(counters());
  if (std::string error = recording_->save(); !error.empty())
    std::fprintf(stderr, "window: cannot write the recording %s\n", error.c_str());
}

// ---- Pictures ---------------------------------------------------------------------------

bool FrontEnd::changed(ScreenPart& part, bool whole) {
  const uint8_t* screen = host_screen_memory();
  uint8_t dac[256 * 3];
  host_dac(dac);
  // A new DAC can recolour pixels whose bytes did not change, so comparing the screen's bytes
  // would miss it.
  if (whole || std::memcmp(dac, shown_dac_.data(), sizeof dac) != 0) {
    part = ScreenPart{};
  } else {
    const uint8_t* shown = shown_screen_.data();
    auto row_differs = [&](int y) {
      return std::memcmp(screen + y * kShownWidth, shown + y * kShownWidth, kShownWidth) != 0;
    };
    int top = 0;
    while (top < kShownHeight && !row_differs(top)) ++top;
    if (top == kShownHeight) return false;  // a still screen costs nothing
    // Row `top` is known to differ, so this search stops there at the latest and needs no bound.
    int bottom = kShownHeight - 1;
    while (!row_differs(bottom)) --bottom;
    int left = kShownWidth, right = -1;
    // Each row is searched only outside the columns already found. With changes at column 10 of
    // row 5 and column 300 of row 7, row 5 gives 10 to 10, row 6 changes nothing, and row 7 widens
    // it to 10 to 300.
    for (int y = top; y <= bottom; ++y) {
      const uint8_t* a = screen + y * kShownWidth;
      const uint8_t* b = shown + y * kShownWidth;
      int x = 0;
      while (x < left && a[x] == b[x]) ++x;
      left = std::min(left, x);
      x = kShownWidth - 1;
      while (x > right && a[x] == b[x]) --x;
      right = std::max(right, x);
    }
    part = ScreenPart{left, top, right, bottom};
  }
  // From here the new picture counts as shown, so the caller must draw the part it was given: the
  // next call will not report it again.
  std::memcpy(shown_screen_.data(), screen, kScreenBytes);
  std::memcpy(shown_dac_.data(), dac, sizeof dac);
  return true;
}

}  // namespace vpc
