// The keys of a US 104-key PC keyboard and the scan-code set 1 bytes it sends for
// each: the window host translates SDL's key events through this table, the web
// host the page's KeyboardEvent.code, and the headless host's scripts name keys by
// it, so all three send the same bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace vpc {

struct KeyScanCode {
  const char* name;   // as scripts write it: "Escape", "A", "7", "F1", "Up", "KeypadEnter"
  int sdl_scancode;   // SDL_Scancode of the key: its USB HID usage
  const char* dom_code;  // KeyboardEvent.code of the key in a browser
  uint8_t make[6];    // the bytes a press sends (and a typematic repeat again, but for Pause)
  uint8_t make_length;
  uint8_t break_code[4];  // the bytes a release sends; Pause sends none
  uint8_t break_length;
};

// ---- Looking keys up ------------------------------------------------------------------
const KeyScanCode* key_by_name(std::string_view name);  // case-insensitive; nullptr if unknown
const KeyScanCode* key_by_sdl_scancode(int sdl_scancode);  // nullptr for keys a PC lacks
const KeyScanCode* key_by_dom_code(std::string_view code);  // exact; nullptr for keys a PC lacks
// The whole table, in scan-code order, for listing and tests.
const KeyScanCode* all_keys(int& count);

}  // namespace vpc
