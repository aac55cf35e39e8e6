// The keys the hosts keep (Alt+Enter, Ctrl+Alt+S) and the Alt key held back for them.
#include "vpc/hosts/keys/key_policy.h"

namespace vpc {

KeyPolicy::KeyPolicy()
    : alts_{key_by_name("LeftAlt"), key_by_name("RightAlt")},
      enters_{key_by_name("Enter"), key_by_name("KeypadEnter")},
      s_(key_by_name("S")) {
  int count = 0;
  table_ = all_keys(count);
  states_.assign(static_cast<size_t>(count), State::up);
}

void KeyPolicy::take(const KeyEvent& event, std::vector<KeyOutcome>& out) {
  if (event.kind == KeyEvent::down)
    key_down(event, out);
  else
    key_up(event.key, out);
}

void KeyPolicy::focus_lost(std::vector<KeyOutcome>& out) {
  for (size_t i = 0; i < states_.size(); ++i) {
    if (states_[i] == State::sent && table_[i].break_length > 0) out.push_back({KeyOutcome::release, &table_[i]});
    states_[i] = State::up;
  }
}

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
      out.push_back({KeyOutcome::press, alt});
    }
}

void KeyPolicy::key_down(const KeyEvent& event, std::vector<KeyOutcome>& out) {
  const KeyScanCode* key = event.key;
  State& state = state_of(key);
  if (is_alt(key)) {
    // A held Alt repeats once it is known to be one.
    if (state == State::sent)
      out.push_back({KeyOutcome::repeat, key});
    else if (state != State::kept)
      state = State::held_back;
    return;
  }
  if (state == State::kept) return;  // a combination's key repeating
  if ((key == enters_[0] || key == enters_[1]) && alt_down() && !alt_sent()) {
    keep_held_back_alts();
    state = State::kept;
    out.push_back({KeyOutcome::fullscreen});
    return;
  }
  if (key == s_ && alt_down() && event.ctrl) {
    keep_held_back_alts();
    state = State::kept;
    out.push_back({KeyOutcome::screenshot});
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
  out.push_back({KeyOutcome::press, key});
}

void KeyPolicy::key_up(const KeyScanCode* key, std::vector<KeyOutcome>& out) {
  State& state = state_of(key);
  const State was = state;
  state = State::up;
  if (was == State::held_back) {  // Alt alone: pressed and released
    out.push_back({KeyOutcome::press, key});
    out.push_back({KeyOutcome::release, key});
  } else if (was == State::sent && key->break_length > 0) {
    out.push_back({KeyOutcome::release, key});
  }
}

}  // namespace vpc
