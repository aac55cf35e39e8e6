// Fuzz target: the headless host's script parser on any text. It must give either
// commands or one error with a line inside the text, never crash or hang, and the
// commands' lines must rise with the text. Every command it gives must also be
// written by the writer as a line that parses back into the same command, and a
// screenshot's name must be one the host may write: a plain name in its folder.
#include <cstdlib>
#include <string>
#include <string_view>

#include "vpc/hosts/common/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vpc::ParsedScript parsed = vpc::parse_headless_script(text);
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (!parsed.error.empty()) {
    if (parsed.error_line < 1 || static_cast<size_t>(parsed.error_line) > lines) std::abort();
    return 0;
  }
  int previous = 0;
  for (const vpc::ScriptCommand& command : parsed.commands) {
    if (command.line < previous || command.line < 1 || static_cast<size_t>(command.line) > lines)
      std::abort();
    previous = command.line;
    if (command.action == vpc::ScriptAction::screenshot && !vpc::screenshot_name_problem(command.file).empty())
      std::abort();
    const std::string line = vpc::script_line(command);
    const vpc::ParsedScript again = vpc::parse_headless_script(line);
    if (!again.error.empty() || again.commands.size() != 1) std::abort();
    vpc::ScriptCommand back = again.commands[0];
    back.line = command.line;
    if (!(back == command)) std::abort();
  }
  return 0;
}
