// A gamepad as the keys the game plays with, for any host that reads one (the
// window through SDL's game controllers, the page through the Gamepad API): it
// turns the pad's buttons and left stick into key events for the key policy
// (key_policy.h), which sends their make and break codes as the keyboard's.
//
//   d-pad and left stick   the arrow keys (the grey ones: E0 48, E0 50, E0 4B, E0 4D)
//   A (the lower face button), Start   Enter
//   B (the right face button)          Escape
//
// The stick is an arrow along each axis on its own once it is pushed past half way
// (a diagonal push holds two), and lets go of it once it is back within 40 % (a dead
// zone, and a margin so that a stick resting near the edge does not chatter). An
// arrow held by the d-pad and the stick at once is one key, let go when both are.
// For example, d-pad Right down, stick to x = 0.7, d-pad Right up, stick back to 0
// gives: Right down, Right up (at the stick's return).
#pragma once

#include <vector>

#include "vpc/hosts/keys/key_policy.h"

namespace vpc {

class GamepadKeys {
 public:
  // X and Y hold no key: they are the joystick's buttons 3 and 4 (front_end.h).
  enum Button { a, b, x, y, start, dpad_up, dpad_down, dpad_left, dpad_right, button_count };

  GamepadKeys();
  // Appends the key events (from_gamepad) that a change of the pad gives to `out`.
  void button(Button which, bool down, std::vector<KeyEvent>& out);
  // The left stick's position, each axis from -1 to 1: x to the right, y downwards.
  void stick(double x, double y, std::vector<KeyEvent>& out);
  // The pad went away: what it held is let go.
  void release_all(std::vector<KeyEvent>& out);

 private:
  enum Key { up, down, left, right, enter, escape, key_count };
  void update(std::vector<KeyEvent>& out);

  bool buttons_[button_count] = {};
  bool stick_[4] = {};  // up, down, left, right
  bool held_[key_count] = {};
  const KeyScanCode* keys_[key_count];
};

}  // namespace vpc
