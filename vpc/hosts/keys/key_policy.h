// The keys a host keeps for itself, and what reaches the machine of the rest: one
// policy that the window and the page both follow.
//
// Three combinations and one key are the host's, and none of their keys' codes reaches
// the machine but those of Ctrl (the machine sees it pressed and released):
//   Alt+Enter   fullscreen and back
//   Ctrl+F5     a screenshot (no desktop claims it, and Ctrl with an arrow held is
//               no desktop's key either, where Ctrl+Alt with an arrow switches desktops)
//   Alt+Pause   pause, and again to go on: no DOS program used Alt with Pause
//   F12         the host's keys over the picture, and again to hide them (overlay.h):
//               F11 and F12 came with the 101-key keyboard, and the BIOS's own keyboard
//               calls (int 16h functions 0 and 1) drop them, so a DOS program of the
//               84-key keyboard's calls never sees them; no desktop claims F12 alone
// An Alt key's press is held back until the next key shows that it does not begin
// Alt+Enter or Alt+Pause (then it goes first), or until Alt is let go (then it is
// pressed and released at once). The Enter, F5 or Pause of a combination sends
// neither press nor release, nor do its repeats, and the Alt held back for it never
// reaches the machine. While that Alt stays down, Enter toggles again, and Ctrl+F5
// takes another screenshot whatever else is down. Ctrl is never held back. Every
// other key reaches the machine as it comes: its press, its typematic repeats (but
// Pause's, which has none) and its release (but Pause's, which sends no break code).
//
// Paused, nothing reaches the machine: keys pressed meanwhile are never heard of
// (their repeats and releases neither), a key the machine held and that is let go
// meanwhile is released when the pause ends, and one held all along stays held. So
// the machine goes on from the pause with what is still held of what it knew. The
// host's combinations still work while paused.
//
// A gamepad's buttons and stick (gamepad_keys.h) come as keys too: a key held on the
// keyboard and on a gamepad (or on two) is one key to the machine, pressed when the
// first holds it and released when the last lets go. They never make a combination.
//
// For example, Alt down, X down, X up, Alt up gives: press LeftAlt, press X, release X,
// release LeftAlt; Alt down, Enter down, Enter up, Alt up gives: fullscreen.
#pragma once

#include <cstdint>
#include <vector>

#include "vpc/hosts/keys/scancodes.h"

namespace vpc {

// The combinations as a host names them to the player (a title, a footer).
inline constexpr const char kFullscreenKeys[] = "Alt+Enter";
inline constexpr const char kScreenshotKeys[] = "Ctrl+F5";
inline constexpr const char kPauseKeys[] = "Alt+Pause";
inline constexpr const char kHelpKeys[] = "F12";

// What the host's keyboard (or a gamepad) did. `ctrl`: a Ctrl key is down, as the
// host's own keyboard state says (SDL's modifiers, a KeyboardEvent's ctrlKey).
struct KeyEvent {
  enum Kind { down, up } kind;
  const KeyScanCode* key;     // a key of the table (scancodes.h)
  bool repeat = false;        // a typematic repeat of a key held down
  bool ctrl = false;
  bool from_gamepad = false;  // a gamepad's button or stick, not the keyboard
};

// What reaches the machine, or what the host does instead, in order. On `pause` the
// host holds the machine still (its clock too) until `resume`.
struct KeyOutcome {
  enum Kind { press, repeat, release, fullscreen, screenshot, pause, resume, help } kind;
  const KeyScanCode* key = nullptr;  // for press, repeat and release
};

class KeyPolicy {
 public:
  KeyPolicy();
  // Appends what `event` gives to `out`.
  void take(const KeyEvent& event, std::vector<KeyOutcome>& out);
  // The keyboard went elsewhere (the page lost the focus) and its releases will not
  // come: every key the machine holds is released (while paused: when the pause
  // ends), but what a gamepad holds, and the keys held back or kept are forgotten.
  void focus_lost(std::vector<KeyOutcome>& out);
  // The host's own control for the pause (the page's Pause and Resume button): as
  // Alt+Pause, appends `pause` or `resume` and what the resume releases.
  void toggle_pause(std::vector<KeyOutcome>& out);
  bool paused() const { return paused_; }  // between a pause and its resume

 private:
  // The keyboard's side of a key. kept: held, but never the machine's: part of a
  // combination, or pressed while paused; its repeats and release stay here.
  enum class State : uint8_t { up, held_back, sent, kept };

  void key_down(const KeyEvent& event, std::vector<KeyOutcome>& out);
  void key_up(const KeyScanCode* key, std::vector<KeyOutcome>& out);
  void gamepad(const KeyEvent& event, std::vector<KeyOutcome>& out);
  void keep_for_combination(const KeyScanCode* key);
  // The machine hears of a key going down, or up when nothing holds it any more.
  void press(const KeyScanCode* key, std::vector<KeyOutcome>& out);
  void release_if_unheld(const KeyScanCode* key, std::vector<KeyOutcome>& out);

  size_t index_of(const KeyScanCode* key) const { return static_cast<size_t>(key - table_); }
  State& state_of(const KeyScanCode* key) { return states_[index_of(key)]; }
  bool is_alt(const KeyScanCode* key) const { return key == alts_[0] || key == alts_[1]; }
  bool alt_down();
  bool alt_sent();
  void keep_held_back_alts();
  void send_held_back_alts(std::vector<KeyOutcome>& out);

  const KeyScanCode* table_;
  std::vector<State> states_;          // by key, in the table's order
  std::vector<uint8_t> gamepad_holds_;  // how many gamepad buttons hold each key
  std::vector<bool> machine_down_;     // the machine had the key's press and not yet its release
  const KeyScanCode* alts_[2];
  const KeyScanCode* enters_[2];
  const KeyScanCode* f5_;
  const KeyScanCode* f12_;
  const KeyScanCode* pause_;
  bool paused_ = false;
};

}  // namespace vpc
