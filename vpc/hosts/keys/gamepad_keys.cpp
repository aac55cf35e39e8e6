// The gamepad's buttons and stick as key events.
#include "vpc/hosts/keys/gamepad_keys.h"

#include <algorithm>

namespace vpc {

namespace {

constexpr double kStickEngages = 0.5;   // past half way: the arrow is held
constexpr double kStickReleases = 0.4;  // back within this: let go

// One direction of one axis, with the margin between holding and letting go.
bool stick_holds(bool was, double along) { return was ? along >= kStickReleases : along > kStickEngages; }

}  // namespace

GamepadKeys::Keys GamepadKeys::default_keys() {
  Keys keys{};
  keys[dpad_up] = key_by_name("Up");
  keys[dpad_down] = key_by_name("Down");
  keys[dpad_left] = key_by_name("Left");
  keys[dpad_right] = key_by_name("Right");
  keys[a] = keys[start] = key_by_name("Enter");
  keys[b] = key_by_name("Escape");
  return keys;
}

GamepadKeys::GamepadKeys(const Keys& keys) : keys_(keys) {}

void GamepadKeys::button(Button which, bool down, std::vector<KeyEvent>& out) {
  buttons_[which] = down;
  update(out);
}

void GamepadKeys::stick(double x, double y, std::vector<KeyEvent>& out) {
  stick_[0] = stick_holds(stick_[0], -y);
  stick_[1] = stick_holds(stick_[1], y);
  stick_[2] = stick_holds(stick_[2], -x);
  stick_[3] = stick_holds(stick_[3], x);
  update(out);
}

void GamepadKeys::release_all(std::vector<KeyEvent>& out) {
  for (bool& b : buttons_) b = false;
  for (bool& s : stick_) s = false;
  update(out);
}

// The keys held now, each once, in the buttons' order; then what changed, in that order.
void GamepadKeys::update(std::vector<KeyEvent>& out) {
  const KeyScanCode* wanted[button_count];
  int count = 0;
  for (int b = 0; b < button_count; ++b) {
    const bool down = buttons_[b] || (b <= dpad_right && stick_[b]);
    const KeyScanCode* key = keys_[b];
    if (down && key && std::find(wanted, wanted + count, key) == wanted + count) wanted[count++] = key;
  }
  auto emit = [&](KeyEvent::Kind kind, const KeyScanCode* key) {
    KeyEvent event{kind, key};
    event.from_gamepad = true;
    out.push_back(event);
  };
  // In the buttons' order, whether the key goes up or down.
  for (int b = 0; b < button_count; ++b) {
    const KeyScanCode* key = keys_[b];
    if (!key || std::find(keys_.begin(), keys_.begin() + b, key) != keys_.begin() + b) continue;  // seen
    const bool want = std::find(wanted, wanted + count, key) != wanted + count;
    auto held = std::find(held_.begin(), held_.end(), key);
    if (want == (held != held_.end())) continue;
    if (want) {
      held_.push_back(key);
      emit(KeyEvent::down, key);
    } else {
      held_.erase(held);
      emit(KeyEvent::up, key);
    }
  }
}

}  // namespace vpc
