// Scan-code set 1 of a US 104-key keyboard (and the 102nd key of ISO boards).
//
// A press sends the key's make code, a release its break code: the make code with
// bit 7 set. The grey keys that the 101-key board added beside older ones send E0h
// first: the grey Up arrow is E0h 48h when pressed and E0h C8h when released,
// where the keypad's Up (8) is 48h and C8h. Held keys repeat their make code, all
// but Pause, which has neither a typematic repeat nor a break code.
#include "platform/scancodes.h"

#include <SDL_scancode.h>  // the SDL_Scancode values the window host receives

namespace pc {

namespace {

const KeyScanCode kKeys[] = {
    {"Escape", SDL_SCANCODE_ESCAPE, {0x01}, 1, {0x81}, 1},
    {"1", SDL_SCANCODE_1, {0x02}, 1, {0x82}, 1},
    {"2", SDL_SCANCODE_2, {0x03}, 1, {0x83}, 1},
    {"3", SDL_SCANCODE_3, {0x04}, 1, {0x84}, 1},
    {"4", SDL_SCANCODE_4, {0x05}, 1, {0x85}, 1},
    {"5", SDL_SCANCODE_5, {0x06}, 1, {0x86}, 1},
    {"6", SDL_SCANCODE_6, {0x07}, 1, {0x87}, 1},
    {"7", SDL_SCANCODE_7, {0x08}, 1, {0x88}, 1},
    {"8", SDL_SCANCODE_8, {0x09}, 1, {0x89}, 1},
    {"9", SDL_SCANCODE_9, {0x0A}, 1, {0x8A}, 1},
    {"0", SDL_SCANCODE_0, {0x0B}, 1, {0x8B}, 1},
    {"Minus", SDL_SCANCODE_MINUS, {0x0C}, 1, {0x8C}, 1},
    {"Equals", SDL_SCANCODE_EQUALS, {0x0D}, 1, {0x8D}, 1},
    {"Backspace", SDL_SCANCODE_BACKSPACE, {0x0E}, 1, {0x8E}, 1},
    {"Tab", SDL_SCANCODE_TAB, {0x0F}, 1, {0x8F}, 1},
    {"Q", SDL_SCANCODE_Q, {0x10}, 1, {0x90}, 1},
    {"W", SDL_SCANCODE_W, {0x11}, 1, {0x91}, 1},
    {"E", SDL_SCANCODE_E, {0x12}, 1, {0x92}, 1},
    {"R", SDL_SCANCODE_R, {0x13}, 1, {0x93}, 1},
    {"T", SDL_SCANCODE_T, {0x14}, 1, {0x94}, 1},
    {"Y", SDL_SCANCODE_Y, {0x15}, 1, {0x95}, 1},
    {"U", SDL_SCANCODE_U, {0x16}, 1, {0x96}, 1},
    {"I", SDL_SCANCODE_I, {0x17}, 1, {0x97}, 1},
    {"O", SDL_SCANCODE_O, {0x18}, 1, {0x98}, 1},
    {"P", SDL_SCANCODE_P, {0x19}, 1, {0x99}, 1},
    {"LeftBracket", SDL_SCANCODE_LEFTBRACKET, {0x1A}, 1, {0x9A}, 1},
    {"RightBracket", SDL_SCANCODE_RIGHTBRACKET, {0x1B}, 1, {0x9B}, 1},
    {"Enter", SDL_SCANCODE_RETURN, {0x1C}, 1, {0x9C}, 1},
    {"LeftCtrl", SDL_SCANCODE_LCTRL, {0x1D}, 1, {0x9D}, 1},
    {"A", SDL_SCANCODE_A, {0x1E}, 1, {0x9E}, 1},
    {"S", SDL_SCANCODE_S, {0x1F}, 1, {0x9F}, 1},
    {"D", SDL_SCANCODE_D, {0x20}, 1, {0xA0}, 1},
    {"F", SDL_SCANCODE_F, {0x21}, 1, {0xA1}, 1},
    {"G", SDL_SCANCODE_G, {0x22}, 1, {0xA2}, 1},
    {"H", SDL_SCANCODE_H, {0x23}, 1, {0xA3}, 1},
    {"J", SDL_SCANCODE_J, {0x24}, 1, {0xA4}, 1},
    {"K", SDL_SCANCODE_K, {0x25}, 1, {0xA5}, 1},
    {"L", SDL_SCANCODE_L, {0x26}, 1, {0xA6}, 1},
    {"Semicolon", SDL_SCANCODE_SEMICOLON, {0x27}, 1, {0xA7}, 1},
    {"Apostrophe", SDL_SCANCODE_APOSTROPHE, {0x28}, 1, {0xA8}, 1},
    {"Grave", SDL_SCANCODE_GRAVE, {0x29}, 1, {0xA9}, 1},
    {"LeftShift", SDL_SCANCODE_LSHIFT, {0x2A}, 1, {0xAA}, 1},
    {"Backslash", SDL_SCANCODE_BACKSLASH, {0x2B}, 1, {0xAB}, 1},
    {"Z", SDL_SCANCODE_Z, {0x2C}, 1, {0xAC}, 1},
    {"X", SDL_SCANCODE_X, {0x2D}, 1, {0xAD}, 1},
    {"C", SDL_SCANCODE_C, {0x2E}, 1, {0xAE}, 1},
    {"V", SDL_SCANCODE_V, {0x2F}, 1, {0xAF}, 1},
    {"B", SDL_SCANCODE_B, {0x30}, 1, {0xB0}, 1},
    {"N", SDL_SCANCODE_N, {0x31}, 1, {0xB1}, 1},
    {"M", SDL_SCANCODE_M, {0x32}, 1, {0xB2}, 1},
    {"Comma", SDL_SCANCODE_COMMA, {0x33}, 1, {0xB3}, 1},
    {"Period", SDL_SCANCODE_PERIOD, {0x34}, 1, {0xB4}, 1},
    {"Slash", SDL_SCANCODE_SLASH, {0x35}, 1, {0xB5}, 1},
    {"RightShift", SDL_SCANCODE_RSHIFT, {0x36}, 1, {0xB6}, 1},
    {"KeypadMultiply", SDL_SCANCODE_KP_MULTIPLY, {0x37}, 1, {0xB7}, 1},
    {"LeftAlt", SDL_SCANCODE_LALT, {0x38}, 1, {0xB8}, 1},
    {"Space", SDL_SCANCODE_SPACE, {0x39}, 1, {0xB9}, 1},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK, {0x3A}, 1, {0xBA}, 1},
    {"F1", SDL_SCANCODE_F1, {0x3B}, 1, {0xBB}, 1},
    {"F2", SDL_SCANCODE_F2, {0x3C}, 1, {0xBC}, 1},
    {"F3", SDL_SCANCODE_F3, {0x3D}, 1, {0xBD}, 1},
    {"F4", SDL_SCANCODE_F4, {0x3E}, 1, {0xBE}, 1},
    {"F5", SDL_SCANCODE_F5, {0x3F}, 1, {0xBF}, 1},
    {"F6", SDL_SCANCODE_F6, {0x40}, 1, {0xC0}, 1},
    {"F7", SDL_SCANCODE_F7, {0x41}, 1, {0xC1}, 1},
    {"F8", SDL_SCANCODE_F8, {0x42}, 1, {0xC2}, 1},
    {"F9", SDL_SCANCODE_F9, {0x43}, 1, {0xC3}, 1},
    {"F10", SDL_SCANCODE_F10, {0x44}, 1, {0xC4}, 1},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR, {0x45}, 1, {0xC5}, 1},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK, {0x46}, 1, {0xC6}, 1},
    {"Keypad7", SDL_SCANCODE_KP_7, {0x47}, 1, {0xC7}, 1},
    {"Keypad8", SDL_SCANCODE_KP_8, {0x48}, 1, {0xC8}, 1},
    {"Keypad9", SDL_SCANCODE_KP_9, {0x49}, 1, {0xC9}, 1},
    {"KeypadMinus", SDL_SCANCODE_KP_MINUS, {0x4A}, 1, {0xCA}, 1},
    {"Keypad4", SDL_SCANCODE_KP_4, {0x4B}, 1, {0xCB}, 1},
    {"Keypad5", SDL_SCANCODE_KP_5, {0x4C}, 1, {0xCC}, 1},
    {"Keypad6", SDL_SCANCODE_KP_6, {0x4D}, 1, {0xCD}, 1},
    {"KeypadPlus", SDL_SCANCODE_KP_PLUS, {0x4E}, 1, {0xCE}, 1},
    {"Keypad1", SDL_SCANCODE_KP_1, {0x4F}, 1, {0xCF}, 1},
    {"Keypad2", SDL_SCANCODE_KP_2, {0x50}, 1, {0xD0}, 1},
    {"Keypad3", SDL_SCANCODE_KP_3, {0x51}, 1, {0xD1}, 1},
    {"Keypad0", SDL_SCANCODE_KP_0, {0x52}, 1, {0xD2}, 1},
    {"KeypadPeriod", SDL_SCANCODE_KP_PERIOD, {0x53}, 1, {0xD3}, 1},
    {"NonUsBackslash", SDL_SCANCODE_NONUSBACKSLASH, {0x56}, 1, {0xD6}, 1},
    {"F11", SDL_SCANCODE_F11, {0x57}, 1, {0xD7}, 1},
    {"F12", SDL_SCANCODE_F12, {0x58}, 1, {0xD8}, 1},
    // The grey keys: the same codes as their keypad or left-hand twins, after E0h.
    {"KeypadEnter", SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, 2, {0xE0, 0x9C}, 2},
    {"RightCtrl", SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, 2, {0xE0, 0x9D}, 2},
    {"KeypadDivide", SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, 2, {0xE0, 0xB5}, 2},
    {"RightAlt", SDL_SCANCODE_RALT, {0xE0, 0x38}, 2, {0xE0, 0xB8}, 2},
    {"Home", SDL_SCANCODE_HOME, {0xE0, 0x47}, 2, {0xE0, 0xC7}, 2},
    {"Up", SDL_SCANCODE_UP, {0xE0, 0x48}, 2, {0xE0, 0xC8}, 2},
    {"PageUp", SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, 2, {0xE0, 0xC9}, 2},
    {"Left", SDL_SCANCODE_LEFT, {0xE0, 0x4B}, 2, {0xE0, 0xCB}, 2},
    {"Right", SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, 2, {0xE0, 0xCD}, 2},
    {"End", SDL_SCANCODE_END, {0xE0, 0x4F}, 2, {0xE0, 0xCF}, 2},
    {"Down", SDL_SCANCODE_DOWN, {0xE0, 0x50}, 2, {0xE0, 0xD0}, 2},
    {"PageDown", SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, 2, {0xE0, 0xD1}, 2},
    {"Insert", SDL_SCANCODE_INSERT, {0xE0, 0x52}, 2, {0xE0, 0xD2}, 2},
    {"Delete", SDL_SCANCODE_DELETE, {0xE0, 0x53}, 2, {0xE0, 0xD3}, 2},
    {"LeftWindows", SDL_SCANCODE_LGUI, {0xE0, 0x5B}, 2, {0xE0, 0xDB}, 2},
    {"RightWindows", SDL_SCANCODE_RGUI, {0xE0, 0x5C}, 2, {0xE0, 0xDC}, 2},
    {"Menu", SDL_SCANCODE_APPLICATION, {0xE0, 0x5D}, 2, {0xE0, 0xDD}, 2},
    // Print Screen sends a fake left Shift around its code; Pause sends its whole
    // sequence (Ctrl and NumLock, made and broken) on the press and nothing on release.
    {"PrintScreen", SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, 4, {0xE0, 0xB7, 0xE0, 0xAA}, 4},
    {"Pause", SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 6, {}, 0},
};

constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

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
  // A second board's hash key stands where the US board has its backslash.
  if (sdl_scancode == SDL_SCANCODE_NONUSHASH) sdl_scancode = SDL_SCANCODE_BACKSLASH;
  for (const KeyScanCode& key : kKeys)
    if (key.sdl_scancode == sdl_scancode) return &key;
  return nullptr;
}

const KeyScanCode* all_keys(int& count) {
  count = kKeyCount;
  return kKeys;
}

}  // namespace pc
