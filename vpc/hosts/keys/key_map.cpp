// The VPC_KEYS list read into what each key and button plays as.
#include "vpc/hosts/keys/key_map.h"

#include <cctype>

namespace vpc {

namespace {

// Turns a FROM:TO list into two arrays, one indexed by a key's position in the shared scan-code
// table, the other by gamepad button. The constructor fills both with defaults, parse() overwrites
// the entries a list names, and key() reads back a single entry. Pad names are accepted only on
// the left of a pair.
struct PadName {
  const char* name;
  GamepadKeys::Button button;
};
constexpr PadName kPadNames[] = {
    {"PadA", GamepadKeys::a},          {"PadB", GamepadKeys::b},
    {"PadX", GamepadKeys::x},          {"PadY", GamepadKeys::y},
    {"PadStart", GamepadKeys::start},  {"PadBack", GamepadKeys::back},
    {"PadLB", GamepadKeys::left_shoulder}, {"PadRB", GamepadKeys::right_shoulder},
    {"PadUp", GamepadKeys::dpad_up},   {"PadDown", GamepadKeys::dpad_down},
    {"PadLeft", GamepadKeys::dpad_left}, {"PadRight", GamepadKeys::dpad_right},
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // std::tolower is undefined for negative values other than EOF, hence the casts.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

const PadName* pad_button(std::string_view name) {
  for (const PadName& pad : kPadNames)
    if (same_name(name, pad.name)) return &pad;
  return nullptr;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

KeyMap::KeyMap() : pad_(GamepadKeys::default_keys()) {
  int count = 0;
  const KeyScanCode* table = all_keys(count);
  for (int i = 0; i < count; ++i) keys_.push_back(&table[i]);
}

std::string KeyMap::parse(std::string_view text, KeyMap& map) {
  // Starts from the defaults, so unnamed keys keep them; `map` is assigned only after the last
  // pair passes, so a refused list leaves it unchanged.
  KeyMap read;
  int count = 0;
  const KeyScanCode* table = all_keys(count);
  std::vector<bool> named(static_cast<size_t>(count), false);
  bool pad_named[GamepadKeys::button_count] = {};
  if (text.empty()) return "an empty list";
  // With <=, a trailing comma yields one more, empty pair: "W:Up," is refused.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = pair.find(':');
    if (colon == std::string_view::npos) return quoted(pair) + " is no FROM:TO pair";
    const std::string_view from = pair.substr(0, colon), to = pair.substr(colon + 1);
    // Stays nullptr for "none", which skips the lookup; an unknown name returns an error instead.
    const KeyScanCode* target = nullptr;
    if (!same_name(to, "none") && !(target = key_by_name(to))) return quoted(to) + " is no PC key";
    if (const PadName* pad = pad_button(from)) {
      if (pad_named[pad->button]) return quoted(from) + " is mapped twice";
      pad_named[pad->button] = true;
      read.pad_[pad->button] = target;
    } else if (const KeyScanCode* key = key_by_name(from)) {
      // Both pointers lie in the same static table, so their difference is the key's index;
      // "w:Up,W:Down" hits one index twice and is refused.
      const size_t i = static_cast<size_t>(key - table);
      if (named[i]) return quoted(from) + " is mapped twice";
      named[i] = true;
      read.keys_[i] = target;
    } else {
      return quoted(from) + " is no key or gamepad button";
    }
    if (end == text.size()) break;
  }
  map = std::move(read);
  return "";
}

// `host` must point into the all_keys() table. Mappings don't chain: with A:B,B:C, A plays as B.
const KeyScanCode* KeyMap::key(const KeyScanCode* host) const {
  int count = 0;
  const KeyScanCode* table = all_keys(count);
  return keys_[static_cast<size_t>(host - table)];
}

}  // namespace vpc
