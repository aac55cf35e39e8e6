// VPC_KEYS: the keys of the host's keyboard and the gamepad's buttons that play as
// other PC keys, in both the window and the page (its query string takes it too). A
// list of FROM:TO pairs joined by commas; FROM is a key as the headless scripts name it
// (scancodes.h: "CapsLock", "W", "Up", "KeypadEnter") or a gamepad's button, TO the PC
// key it plays as, or "none" for nothing:
//
//   VPC_KEYS=W:Up,A:Left,S:Down,D:Right,CapsLock:LeftCtrl,PadX:Space,PadB:none
//
// The gamepad's buttons are PadA, PadB, PadX, PadY (the face buttons: lower, right,
// left, upper), PadStart, PadBack, PadLB, PadRB (the shoulder buttons), and PadUp,
// PadDown, PadLeft, PadRight (the d-pad, and the left stick the same way). Names are
// taken in any case; a key named twice as FROM is refused.
//
// A key mapped plays only as its TO key, as if the keyboard had that key in its
// place: W held is Up held, to the machine and to the host's own combinations (with
// CapsLock:LeftAlt, CapsLock+Enter is fullscreen). What reaches the machine is the TO
// key's make and break codes, so a recording of the session holds those, and
// replays the same without VPC_KEYS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vpc/hosts/keys/gamepad_keys.h"
#include "vpc/hosts/keys/scancodes.h"

namespace vpc {

class KeyMap {
 public:
  KeyMap();
  // Reads `text` into `map`: "" when it is a key map, else why not ("\"Upp\" is no PC key").
  static std::string parse(std::string_view text, KeyMap& map);

  // What a key of the host's keyboard plays as: itself where it is not mapped, or
  // nullptr for none.
  const KeyScanCode* key(const KeyScanCode* host) const;
  // What each gamepad button plays as: its default, or what it is mapped to.
  const GamepadKeys::Keys& gamepad() const { return pad_; }

 private:
  std::vector<const KeyScanCode*> keys_;  // by the key's place in the table: what it plays as
  GamepadKeys::Keys pad_;
};

}  // namespace vpc
