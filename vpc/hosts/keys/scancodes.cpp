// Scan-code set 1 of a US 104-key keyboard (and the 102nd key of ISO boards).
//
// Each key is known by three names: the script name, the SDL scancode the window
// host receives and the KeyboardEvent.code a browser page receives. SDL scancodes
// are the USB HID keyboard usages (page 7), which do not change between SDL
// versions, so they stand here as numbers and this table needs no SDL header: the
// Escape key is usage 41 and DOM code "Escape"; the grey Up arrow is usage 82 and
// "ArrowUp", where the keypad's 8 is usage 96 and "Numpad8".
//
// A press sends the key's make code, a release its break code: the make code with
// bit 7 set. The grey keys that the 101-key board added beside older ones send E0h
// first: the grey Up arrow is E0h 48h when pressed and E0h C8h when released,
// where the keypad's Up (8) is 48h and C8h. Held keys repeat their make code, all
// but Pause, which has neither a typematic repeat nor a break code.
#include "vpc/hosts/keys/scancodes.h"


namespace vpc {

namespace {

const KeyScanCode kKeys[] = {
    {"Escape", 41, "Escape", {0x01}, 1, {0x81}, 1},
    {"1", 30, "Digit1", {0x02}, 1, {0x82}, 1},
    {"2", 31, "Digit2", {0x03}, 1, {0x83}, 1},
    {"3", 32, "Digit3", {0x04}, 1, {0x84}, 1},
    {"4", 33, "Digit4", {0x05}, 1, {0x85}, 1},
    {"5", 34, "Digit5", {0x06}, 1, {0x86}, 1},
    {"6", 35, "Digit6", {0x07}, 1, {0x87}, 1},
    {"7", 36, "Digit7", {0x08}, 1, {0x88}, 1},
    {"8", 37, "Digit8", {0x09}, 1, {0x89}, 1},
    {"9", 38, "Digit9", {0x0A}, 1, {0x8A}, 1},
    {"0", 39, "Digit0", {0x0B}, 1, {0x8B}, 1},
    {"Minus", 45, "Minus", {0x0C}, 1, {0x8C}, 1},
    {"Equals", 46, "Equal", {0x0D}, 1, {0x8D}, 1},
    {"Backspace", 42, "Backspace", {0x0E}, 1, {0x8E}, 1},
    {"Tab", 43, "Tab", {0x0F}, 1, {0x8F}, 1},
    {"Q", 20, "KeyQ", {0x10}, 1, {0x90}, 1},
    {"W", 26, "KeyW", {0x11}, 1, {0x91}, 1},
    {"E", 8, "KeyE", {0x12}, 1, {0x92}, 1},
    {"R", 21, "KeyR", {0x13}, 1, {0x93}, 1},
    {"T", 23, "KeyT", {0x14}, 1, {0x94}, 1},
    {"Y", 28, "KeyY", {0x15}, 1, {0x95}, 1},
    {"U", 24, "KeyU", {0x16}, 1, {0x96}, 1},
    {"I", 12, "KeyI", {0x17}, 1, {0x97}, 1},
    {"O", 18, "KeyO", {0x18}, 1, {0x98}, 1},
    {"P", 19, "KeyP", {0x19}, 1, {0x99}, 1},
    {"LeftBracket", 47, "BracketLeft", {0x1A}, 1, {0x9A}, 1},
    {"RightBracket", 48, "BracketRight", {0x1B}, 1, {0x9B}, 1},
    {"Enter", 40, "Enter", {0x1C}, 1, {0x9C}, 1},
    {"LeftCtrl", 224, "ControlLeft", {0x1D}, 1, {0x9D}, 1},
    {"A", 4, "KeyA", {0x1E}, 1, {0x9E}, 1},
    {"S", 22, "KeyS", {0x1F}, 1, {0x9F}, 1},
    {"D", 7, "KeyD", {0x20}, 1, {0xA0}, 1},
    {"F", 9, "KeyF", {0x21}, 1, {0xA1}, 1},
    {"G", 10, "KeyG", {0x22}, 1, {0xA2}, 1},
    {"H", 11, "KeyH", {0x23}, 1, {0xA3}, 1},
    {"J", 13, "KeyJ", {0x24}, 1, {0xA4}, 1},
    {"K", 14, "KeyK", {0x25}, 1, {0xA5}, 1},
    {"L", 15, "KeyL", {0x26}, 1, {0xA6}, 1},
    {"Semicolon", 51, "Semicolon", {0x27}, 1, {0xA7}, 1},
    {"Apostrophe", 52, "Quote", {0x28}, 1, {0xA8}, 1},
    {"Grave", 53, "Backquote", {0x29}, 1, {0xA9}, 1},
    {"LeftShift", 225, "ShiftLeft", {0x2A}, 1, {0xAA}, 1},
    {"Backslash", 49, "Backslash", {0x2B}, 1, {0xAB}, 1},
    {"Z", 29, "KeyZ", {0x2C}, 1, {0xAC}, 1},
    {"X", 27, "KeyX", {0x2D}, 1, {0xAD}, 1},
    {"C", 6, "KeyC", {0x2E}, 1, {0xAE}, 1},
    {"V", 25, "KeyV", {0x2F}, 1, {0xAF}, 1},
    {"B", 5, "KeyB", {0x30}, 1, {0xB0}, 1},
    {"N", 17, "KeyN", {0x31}, 1, {0xB1}, 1},
    {"M", 16, "KeyM", {0x32}, 1, {0xB2}, 1},
    {"Comma", 54, "Comma", {0x33}, 1, {0xB3}, 1},
    {"Period", 55, "Period", {0x34}, 1, {0xB4}, 1},
    {"Slash", 56, "Slash", {0x35}, 1, {0xB5}, 1},
    {"RightShift", 229, "ShiftRight", {0x36}, 1, {0xB6}, 1},
    {"KeypadMultiply", 85, "NumpadMultiply", {0x37}, 1, {0xB7}, 1},
    {"LeftAlt", 226, "AltLeft", {0x38}, 1, {0xB8}, 1},
    {"Space", 44, "Space", {0x39}, 1, {0xB9}, 1},
    {"CapsLock", 57, "CapsLock", {0x3A}, 1, {0xBA}, 1},
    {"F1", 58, "F1", {0x3B}, 1, {0xBB}, 1},
    {"F2", 59, "F2", {0x3C}, 1, {0xBC}, 1},
    {"F3", 60, "F3", {0x3D}, 1, {0xBD}, 1},
    {"F4", 61, "F4", {0x3E}, 1, {0xBE}, 1},
    {"F5", 62, "F5", {0x3F}, 1, {0xBF}, 1},
    {"F6", 63, "F6", {0x40}, 1, {0xC0}, 1},
    {"F7", 64, "F7", {0x41}, 1, {0xC1}, 1},
    {"F8", 65, "F8", {0x42}, 1, {0xC2}, 1},
    {"F9", 66, "F9", {0x43}, 1, {0xC3}, 1},
    {"F10", 67, "F10", {0x44}, 1, {0xC4}, 1},
    {"NumLock", 83, "NumLock", {0x45}, 1, {0xC5}, 1},
    {"ScrollLock", 71, "ScrollLock", {0x46}, 1, {0xC6}, 1},
    {"Keypad7", 95, "Numpad7", {0x47}, 1, {0xC7}, 1},
    {"Keypad8", 96, "Numpad8", {0x48}, 1, {0xC8}, 1},
    {"Keypad9", 97, "Numpad9", {0x49}, 1, {0xC9}, 1},
    {"KeypadMinus", 86, "NumpadSubtract", {0x4A}, 1, {0xCA}, 1},
    {"Keypad4", 92, "Numpad4", {0x4B}, 1, {0xCB}, 1},
    {"Keypad5", 93, "Numpad5", {0x4C}, 1, {0xCC}, 1},
    {"Keypad6", 94, "Numpad6", {0x4D}, 1, {0xCD}, 1},
    {"KeypadPlus", 87, "NumpadAdd", {0x4E}, 1, {0xCE}, 1},
    {"Keypad1", 89, "Numpad1", {0x4F}, 1, {0xCF}, 1},
    {"Keypad2", 90, "Numpad2", {0x50}, 1, {0xD0}, 1},
    {"Keypad3", 91, "Numpad3", {0x51}, 1, {0xD1}, 1},
    {"Keypad0", 98, "Numpad0", {0x52}, 1, {0xD2}, 1},
    {"KeypadPeriod", 99, "NumpadDecimal", {0x53}, 1, {0xD3}, 1},
    {"NonUsBackslash", 100, "IntlBackslash", {0x56}, 1, {0xD6}, 1},
    {"F11", 68, "F11", {0x57}, 1, {0xD7}, 1},
    {"F12", 69, "F12", {0x58}, 1, {0xD8}, 1},
    // The grey keys: the same codes as their keypad or left-hand twins, after E0h.
    {"KeypadEnter", 88, "NumpadEnter", {0xE0, 0x1C}, 2, {0xE0, 0x9C}, 2},
    {"RightCtrl", 228, "ControlRight", {0xE0, 0x1D}, 2, {0xE0, 0x9D}, 2},
    {"KeypadDivide", 84, "NumpadDivide", {0xE0, 0x35}, 2, {0xE0, 0xB5}, 2},
    {"RightAlt", 230, "AltRight", {0xE0, 0x38}, 2, {0xE0, 0xB8}, 2},
    {"Home", 74, "Home", {0xE0, 0x47}, 2, {0xE0, 0xC7}, 2},
    {"Up", 82, "ArrowUp", {0xE0, 0x48}, 2, {0xE0, 0xC8}, 2},
    {"PageUp", 75, "PageUp", {0xE0, 0x49}, 2, {0xE0, 0xC9}, 2},
    {"Left", 80, "ArrowLeft", {0xE0, 0x4B}, 2, {0xE0, 0xCB}, 2},
    {"Right", 79, "ArrowRight", {0xE0, 0x4D}, 2, {0xE0, 0xCD}, 2},
    {"End", 77, "End", {0xE0, 0x4F}, 2, {0xE0, 0xCF}, 2},
    {"Down", 81, "ArrowDown", {0xE0, 0x50}, 2, {0xE0, 0xD0}, 2},
    {"PageDown", 78, "PageDown", {0xE0, 0x51}, 2, {0xE0, 0xD1}, 2},
    {"Insert", 73, "Insert", {0xE0, 0x52}, 2, {0xE0, 0xD2}, 2},
    {"Delete", 76, "Delete", {0xE0, 0x53}, 2, {0xE0, 0xD3}, 2},
    {"LeftWindows", 227, "MetaLeft", {0xE0, 0x5B}, 2, {0xE0, 0xDB}, 2},
    {"RightWindows", 231, "MetaRight", {0xE0, 0x5C}, 2, {0xE0, 0xDC}, 2},
    {"Menu", 101, "ContextMenu", {0xE0, 0x5D}, 2, {0xE0, 0xDD}, 2},
    // Print Screen sends a fake left Shift around its code; Pause sends its whole
    // sequence (Ctrl and NumLock, made and broken) on the press and nothing on release.
    {"PrintScreen", 70, "PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, 4, {0xE0, 0xB7, 0xE0, 0xAA}, 4},
    {"Pause", 72, "Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 6, {}, 0},
};

constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kBackslash = 49;
constexpr int kNonUsHash = 50;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return i == a.size() && !b[i];
}

}  // namespace

const KeyScanCode* key_by_name(std::string_view name) {
  for (const KeyScanCode& key : kKeys)
    if (same_name(name, key.name)) return &key;
  return nullptr;
}

const KeyScanCode* key_by_sdl_scancode(int sdl_scancode) {
  // A second board's hash key (usage 50) stands where the US board has its
  // backslash (usage 49).
  if (sdl_scancode == kNonUsHash) sdl_scancode = kBackslash;
  for (const KeyScanCode& key : kKeys)
    if (key.sdl_scancode == sdl_scancode) return &key;
  return nullptr;
}

const KeyScanCode* key_by_dom_code(std::string_view code) {
  // Older browsers named the Windows keys after the operating system.
  if (code == "OSLeft") code = "MetaLeft";
  if (code == "OSRight") code = "MetaRight";
  for (const KeyScanCode& key : kKeys)
    if (code == key.dom_code) return &key;
  return nullptr;
}

const KeyScanCode* all_keys(int& count) {
  count = kKeyCount;
  return kKeys;
}

}  // namespace vpc
