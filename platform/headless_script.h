// The headless host's input scripts: the text a test writes, parsed into the list
// of commands the host replays against the machine's counters. The format is
// described in README.md ("Headless scripts") and above the parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum class ScriptAction {
  send_bytes,   // press, release, key, byte: scan-code bytes to the keyboard controller
  wait,         // wait pictures|idles|ports N
  screenshot,   // screenshot FILE
  mouse_move,   // mouse DX DY
  mouse_buttons,  // buttons MASK
  grace,        // grace N: pictures + idles allowed after the last command
  time_limit,   // time-limit SECONDS: host time allowed for the whole run
  exit,         // exit [STATUS]: end the run now
};

enum class ScriptCounter { pictures, idles, ports };

struct ScriptCommand {
  ScriptAction action = ScriptAction::send_bytes;
  int line = 0;                // 1-based line of the script
  std::vector<uint8_t> bytes;  // send_bytes
  ScriptCounter counter = ScriptCounter::pictures;  // wait
  uint64_t count = 0;          // wait, grace, time_limit; exit: the status; buttons: the mask
  int dx = 0, dy = 0;          // mouse_move, in mickeys
  std::string file;            // screenshot
};

struct ParsedScript {
  std::vector<ScriptCommand> commands;
  std::string error;  // empty when the whole text parsed
  int error_line = 0;
};

// ---- Parsing ----------------------------------------------------------------------
// Never fails other than by `error`: any text, of any length or content, gives
// either commands or one message with its line.
ParsedScript parse_headless_script(std::string_view text);

}  // namespace pc
