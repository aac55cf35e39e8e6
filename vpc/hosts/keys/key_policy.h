// The keys a host keeps for itself, and what reaches the machine of the rest: one
// policy that the window and the page both follow.
//
// Alt+Enter toggles fullscreen and Ctrl+Alt+S takes a screenshot; neither reaches the
// machine. An Alt key's press is held back until the next key shows that it does not
// begin Alt+Enter (then it goes first), or until Alt is let go (then it is pressed and
// released at once). The Enter or S of a combination sends neither press nor release,
// nor do its repeats, and the Alt held back for it never reaches the machine. While
// that Alt stays down, Enter toggles again and Ctrl+S takes another screenshot. Ctrl
// is never held back. Every other key reaches the machine as it comes: its press, its
// typematic repeats (but Pause's, which has none) and its release (but Pause's, which
// sends no break code).
//
// For example, Alt down, X down, X up, Alt up gives: press LeftAlt, press X, release X,
// release LeftAlt; Alt down, Enter down, Enter up, Alt up gives: fullscreen.
#pragma once

#include <cstdint>
#include <vector>

#include "vpc/hosts/keys/scancodes.h"

namespace vpc {

// What the host's keyboard did. `ctrl`: a Ctrl key is down, as the host's own
// keyboard state says (SDL's modifiers, a KeyboardEvent's ctrlKey).
struct KeyEvent {
  enum Kind { down, up } kind;
  const KeyScanCode* key;  // a key of the table (scancodes.h)
  bool repeat = false;     // a typematic repeat of a key held down
  bool ctrl = false;
};

// What reaches the machine, or what the host does instead, in order.
struct KeyOutcome {
  enum Kind { press, repeat, release, fullscreen, screenshot } kind;
  const KeyScanCode* key = nullptr;  // for press, repeat and release
};

class KeyPolicy {
 public:
  KeyPolicy();
  // Appends what `event` gives to `out`.
  void take(const KeyEvent& event, std::vector<KeyOutcome>& out);
  // The keyboard went elsewhere (the page lost the focus) and its releases will not
  // come: every key whose press reached the machine is released, and the keys held
  // back or kept are forgotten.
  void focus_lost(std::vector<KeyOutcome>& out);

 private:
  // kept: part of a combination; its repeats and release stay here.
  enum class State : uint8_t { up, held_back, sent, kept };

  void key_down(const KeyEvent& event, std::vector<KeyOutcome>& out);
  void key_up(const KeyScanCode* key, std::vector<KeyOutcome>& out);
  State& state_of(const KeyScanCode* key) { return states_[static_cast<size_t>(key - table_)]; }
  bool is_alt(const KeyScanCode* key) const { return key == alts_[0] || key == alts_[1]; }
  bool alt_down();
  bool alt_sent();
  void keep_held_back_alts();
  void send_held_back_alts(std::vector<KeyOutcome>& out);

  const KeyScanCode* table_;
  std::vector<State> states_;  // by key, in the table's order
  const KeyScanCode* alts_[2];
  const KeyScanCode* enters_[2];
  const KeyScanCode* s_;
};

}  // namespace vpc
