// The input scripts: the text a test writes, parsed into the list of commands a host
// replays against the machine's counters (the headless host, the page under test), and
// the way back from a command to its line (a recording writes scripts with it). The
// format is described in docs/headless.md and above the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vpc/hosts/host.h"

namespace vpc {

enum class ScriptAction {
  send_bytes,   // press, release, key, byte: scan-code bytes to the keyboard controller
  wait,         // wait pictures|idles|ports N, wait ms|us|ns N (the machine's time)
  screenshot,   // screenshot FILE
  mouse_move,   // mouse DX DY
  mouse_buttons,  // buttons MASK
  grace,        // grace N: pictures + idles allowed after the last command
  time_limit,   // time-limit SECONDS: host time allowed for the whole run
  exit,         // exit [STATUS]: end the run now
  close,        // close: the player closes the window
};

using ScriptCounter = Counter;

struct ScriptCommand {
  ScriptAction action = ScriptAction::send_bytes;
  int line = 0;                // 1-based line of the script
  std::vector<uint8_t> bytes;  // send_bytes
  ScriptCounter counter = ScriptCounter::pictures;  // wait
  uint64_t count = 0;          // wait (nanoseconds, for the time), grace, time_limit; exit: the status; buttons: the mask
  int dx = 0, dy = 0;          // mouse_move, in mickeys
  std::string file;            // screenshot

  bool operator==(const ScriptCommand&) const = default;
};

struct ParsedScript {
  std::vector<ScriptCommand> commands;
  std::string error;  // empty when the whole text parsed
  int error_line = 0;
};

// ---- Parsing ----------------------------------------------------------------------
// Never fails other than by `error`: any text, of any length or content, gives
// either commands or one message with its line (the first line in error).
ParsedScript parse_headless_script(std::string_view text);

// One line (without its newline) of a script read line by line: a command, nothing
// (a blank line, a comment), or an error message. The line is measured as it is given:
// a byte-order mark that starts the script is taken off it first (skip_byte_order_mark).
enum class LineKind { blank, command, error };
constexpr size_t kMaxLineLength = 65536;
LineKind parse_script_line(std::string_view line, int number, ScriptCommand& command, std::string& error);

// The bytes of a UTF-8 byte-order mark at the start of `text`, which is then no part
// of its first line: 3 or 0.
size_t byte_order_mark_at(std::string_view text);

// "" when `name` may name a screenshot: a plain file name, in the run's screenshot
// folder. Else why not: a folder part ('/', so nothing absolute either), "." or "..",
// a control character (a newline would split the line a recording writes it on; a C1
// control, U+0080 to U+009F, a terminal may act on), or more than 255 bytes.
std::string screenshot_name_problem(std::string_view name);

// ---- Writing ----------------------------------------------------------------------
// The script line that parses back into `command` (all but its line number), with no
// newline. Key bytes are written by the key's name where they are one key's press,
// release or both, else as raw bytes:
//   {send_bytes, bytes E0 48}          ->  "press Up"
//   {send_bytes, bytes 1E 9E}          ->  "key A"
//   {send_bytes, bytes E0 2A 1D}       ->  "byte e0 2a 1d"
//   {wait, counter idles, count 30}    ->  "wait idles 30"
//   {wait, counter time, count 14300000} ->  "wait us 14300"
//   {mouse_move, dx -3, dy 12}         ->  "mouse -3 12"
//   {screenshot, file "title 1.png"}   ->  "screenshot title 1.png"
// A command that no line can hold gives "": no bytes, a value out of its verb's
// range, a file name that screenshot_name_problem refuses, that starts or ends with a
// blank, or holds a blank before a '#'.
std::string script_line(const ScriptCommand& command);

// The word a wait command names its counter by: "pictures", "idles", "ports" or, for
// the machine's time, "ns".
const char* script_counter_name(ScriptCounter counter);

}  // namespace vpc
