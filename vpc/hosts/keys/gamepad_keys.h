// A gamepad as the keys the game plays with, for any host that reads one (the
// window through SDL's game controllers, the page through the Gamepad API): it
// turns the pad's buttons and left stick into key events for the key policy
// (key_policy.h), which sends their make and break codes as the keyboard's. By
// default:
//
//   d-pad and left stick   the arrow keys (the grey ones: E0 48, E0 50, E0 4B, E0 4D)
//   A (the lower face button), Start   Enter
//   B (the right face button)          Escape
//   X, Y, Back, the shoulder buttons   nothing
//
// and each button as VPC_KEYS maps it (key_map.h): the stick's directions follow the
// d-pad's. The stick is an arrow along each axis on its own once it is pushed past
// half way (a diagonal push holds two), and lets go of it once it is back within 40 %
// (a dead zone, and a margin so that a stick resting near the edge does not chatter).
// A key held by two buttons (the d-pad and the stick, A and Start) is one key, let go
// when both are. For example, d-pad Right down, stick to x = 0.7, d-pad Right up,
// stick back to 0 gives: Right down, Right up (at the stick's return).
#pragma once

#include <array>
#include <vector>

#include "vpc/hosts/keys/key_policy.h"

namespace vpc {

class GamepadKeys {
 public:
  // In the order their keys' changes are handed on.
  enum Button {
    dpad_up, dpad_down, dpad_left, dpad_right, a, start, b, x, y, back, left_shoulder, right_shoulder,
    button_count
  };
  // The key each button plays (nullptr: none).
  using Keys = std::array<const KeyScanCode*, button_count>;
  static Keys default_keys();

  explicit GamepadKeys(const Keys& keys = default_keys());
  // Appends the key events (from_gamepad) that a change of the pad gives to `out`.
  void button(Button which, bool down, std::vector<KeyEvent>& out);
  // The left stick's position, each axis from -1 to 1: x to the right, y downwards.
  void stick(double x, double y, std::vector<KeyEvent>& out);
  // The pad went away: what it held is let go.
  void release_all(std::vector<KeyEvent>& out);

 private:
  void update(std::vector<KeyEvent>& out);

  Keys keys_;
  bool buttons_[button_count] = {};
  bool stick_[4] = {};  // up, down, left, right: as the d-pad's buttons
  std::vector<const KeyScanCode*> held_;  // the keys the pad holds, in the order they came
};

}  // namespace vpc
