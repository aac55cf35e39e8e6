// The gamepad's buttons and stick as key events.
#include "vpc/hosts/keys/gamepad_keys.h"

namespace vpc {

namespace {

constexpr double kStickEngages = 0.5;   // past half way: the arrow is held
constexpr double kStickReleases = 0.4;  // back within this: let go

// One direction of one axis, with the margin between holding and letting go.
bool stick_holds(bool was, double along) { return was ? along >= kStickReleases : along > kStickEngages; }

}  // namespace

GamepadKeys::GamepadKeys()
    : keys_{key_by_name("Up"), key_by_name("Down"), key_by_name("Left"), key_by_name("Right"), key_by_name("Enter"),
            key_by_name("Escape")} {}

void GamepadKeys::button(Button which, bool down, std::vector<KeyEvent>& out) {
  buttons_[which] = down;
  update(out);
}

void GamepadKeys::stick(double x, double y, std::vector<KeyEvent>& out) {
  stick_[up] = stick_holds(stick_[up], -y);
  stick_[down] = stick_holds(stick_[down], y);
  stick_[left] = stick_holds(stick_[left], -x);
  stick_[right] = stick_holds(stick_[right], x);
  update(out);
}

void GamepadKeys::release_all(std::vector<KeyEvent>& out) {
  for (bool& b : buttons_) b = false;
  for (bool& s : stick_) s = false;
  update(out);
}

void GamepadKeys::update(std::vector<KeyEvent>& out) {
  const bool wanted[key_count] = {
      buttons_[dpad_up] || stick_[up],       buttons_[dpad_down] || stick_[down],
      buttons_[dpad_left] || stick_[left],   buttons_[dpad_right] || stick_[right],
      buttons_[a] || buttons_[start],        buttons_[b],
  };
  for (int k = 0; k < key_count; ++k) {
    if (wanted[k] == held_[k]) continue;
    held_[k] = wanted[k];
    KeyEvent event{wanted[k] ? KeyEvent::down : KeyEvent::up, keys_[k]};
    event.from_gamepad = true;
    out.push_back(event);
  }
}

}  // namespace vpc
