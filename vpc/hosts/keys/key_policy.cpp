// The keys the hosts keep (Alt+Enter, Ctrl+F5, Alt+Pause, F12), the Alt key held back for
// them, the pause's hold on input, and the gamepad's keys joined with the keyboard's.
#include "vpc/hosts/keys/key_policy.h"

namespace vpc {

KeyPolicy::KeyPolicy()
    : alts_{key_by_name("LeftAlt"), key_by_name("RightAlt")},
      enters_{key_by_name("Enter"), key_by_name("KeypadEnter")},
      f5_(key_by_name("F5")),
      f12_(key_by_name("F12")),
      pause_(key_by_name("Pause")) {
  int count = 0;
  table_ = all_keys(count);
  states_.assign(static_cast<size_t>(count), State::up);
  gamepad_holds_.assign(static_cast<size_t>(count), 0);
  machine_down_.assign(static_cast<size_t>(count), false);
}

void KeyPolicy::take(const KeyEvent& event, std::vector<KeyOutcome>& out) {
  if (event.from_gamepad)
    gamepad(event, out);
  else if (event.kind == KeyEvent::down)
    key_down(event, out);
  else
    key_up(event.key, out);
}

void KeyPolicy::focus_lost(std::vector<KeyOutcome>& out) {
  for (size_t i = 0; i < states_.size(); ++i) {
    states_[i] = State::up;
    if (!paused_) release_if_unheld(&table_[i], out);
  }
}

// ---- The machine's side ------------------------------------------------------------

void KeyPolicy::press(const KeyScanCode* key, std::vector<KeyOutcome>& out) {
  if (key->break_length == 0) {  // Pause: a press alone, every time
    out.push_back({KeyOutcome::press, key});
    return;
  }
  if (machine_down_[index_of(key)]) return;  // held already, by the other hand
  machine_down_[index_of(key)] = true;
  out.push_back({KeyOutcome::press, key});
}

void KeyPolicy::release_if_unheld(const KeyScanCode* key, std::vector<KeyOutcome>& out) {
  const size_t i = index_of(key);
  if (!machine_down_[i] || states_[i] == State::sent || gamepad_holds_[i] > 0) return;
  machine_down_[i] = false;
  out.push_back({KeyOutcome::release, key});
}

// ---- Alt and the combinations ----------------------------------------------------------

bool KeyPolicy::alt_down() { return state_of(alts_[0]) != State::up || state_of(alts_[1]) != State::up; }

bool KeyPolicy::alt_sent() { return state_of(alts_[0]) == State::sent || state_of(alts_[1]) == State::sent; }

void KeyPolicy::keep_held_back_alts() {
  for (const KeyScanCode* alt : alts_)
    if (state_of(alt) == State::held_back) state_of(alt) = State::kept;
}

void KeyPolicy::send_held_back_alts(std::vector<KeyOutcome>& out) {
  for (const KeyScanCode* alt : alts_)
    if (state_of(alt) == State::held_back) {
      state_of(alt) = State::sent;
      press(alt, out);
    }
}

// The key of a combination and the Alt held back for it stay the host's.
void KeyPolicy::keep_for_combination(const KeyScanCode* key) {
  keep_held_back_alts();
  state_of(key) = State::kept;
}

// The pause ends with what the machine holds and nothing holds any more let go.
void KeyPolicy::toggle_pause(std::vector<KeyOutcome>& out) {
  paused_ = !paused_;
  out.push_back({paused_ ? KeyOutcome::pause : KeyOutcome::resume});
  if (!paused_)
    for (size_t i = 0; i < states_.size(); ++i) release_if_unheld(&table_[i], out);
}

// ---- The keyboard -----------------------------------------------------------------------

void KeyPolicy::key_down(const KeyEvent& event, std::vector<KeyOutcome>& out) {
  const KeyScanCode* key = event.key;
  State& state = state_of(key);
  if (is_alt(key)) {
    // A held Alt repeats once it is known to be one.
    if (state == State::sent) {
      if (!paused_) out.push_back({KeyOutcome::repeat, key});
    } else if (state != State::kept) {
      state = State::held_back;
    }
    return;
  }
  if (state == State::kept) return;  // a combination's key repeating
  if ((key == enters_[0] || key == enters_[1]) && alt_down() && !alt_sent()) {
    keep_for_combination(key);
    out.push_back({KeyOutcome::fullscreen});
    return;
  }
  if (key == f5_ && event.ctrl) {
    keep_for_combination(key);
    out.push_back({KeyOutcome::screenshot});
    return;
  }
  if (key == f12_) {
    keep_for_combination(key);
    out.push_back({KeyOutcome::help});
    return;
  }
  if (key == pause_ && alt_down()) {
    keep_for_combination(key);
    toggle_pause(out);
    return;
  }
  if (paused_) {
    // A key the machine holds and that was let go meanwhile is held again; any
    // other is never heard of.
    if (state == State::up) state = machine_down_[index_of(key)] ? State::sent : State::kept;
    return;
  }
  send_held_back_alts(out);
  if (event.repeat && state == State::sent) {
    // Pause is the one key without typematic repeat (nor a break code): held, it
    // sends its sequence once.
    if (key->break_length > 0) out.push_back({KeyOutcome::repeat, key});
    return;
  }
  state = State::sent;
  press(key, out);
}

void KeyPolicy::key_up(const KeyScanCode* key, std::vector<KeyOutcome>& out) {
  State& state = state_of(key);
  const State was = state;
  state = State::up;
  if (paused_) return;  // a release the machine needs comes when the pause ends
  if (was == State::held_back) {  // Alt alone: pressed and released
    press(key, out);
    release_if_unheld(key, out);
  } else if (was == State::sent) {
    release_if_unheld(key, out);
  }
}

// ---- Gamepads -----------------------------------------------------------------------------

void KeyPolicy::gamepad(const KeyEvent& event, std::vector<KeyOutcome>& out) {
  uint8_t& holds = gamepad_holds_[index_of(event.key)];
  if (event.kind == KeyEvent::down) {
    if (++holds == 1 && !paused_) press(event.key, out);
  } else if (holds > 0) {
    --holds;
    if (!paused_) release_if_unheld(event.key, out);
  }
}

}  // namespace vpc
