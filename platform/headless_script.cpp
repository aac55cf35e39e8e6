// The headless input script parser: a pure function from text to commands.
//
// A script is lines of words separated by blanks. A # at the start of a word
// begins a comment that runs to the end of the line; blank lines are ignored.
//
//   press KEY          the key's make code(s)            press Down   ->  E0 50
//   release KEY        the key's break code(s)           release Down ->  E0 D0
//   key KEY            press, then release at once       key A        ->  1E 9E
//   byte HH [HH ...]   raw scan-code bytes in hex        byte e0 2a
//   wait pictures N    until N more pictures were presented
//   wait idles N       until the program waited for an interrupt N more times
//   wait ports N       until N more port accesses were made
//   screenshot FILE    the screen as the monitor shows it, a PNG (the rest of the line)
//   mouse DX DY        mouse movement in mickeys
//   buttons MASK       mouse buttons held: 1 left, 2 right, 4 middle
//   grace N            pictures + idles the program may run after the last command
//   time-limit S       seconds of host time the whole run may take (120)
//   exit [STATUS]      end the run now with STATUS (0 by default)
//
// KEY is a name of platform/scancodes (case does not matter). Numbers are decimal.
// Example: "key Down   # to OPTIONS" on line 3 gives one send_bytes command of
// E0 50 E0 D0 with line 3.
#include "platform/headless_script.h"

#include "platform/scancodes.h"

namespace pc {

namespace {

constexpr uint64_t kMaxCount = 1000000000000ull;  // a trillion: far beyond any run

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of one line, up to a comment.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') break;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The text after the command word, up to a comment, without surrounding blanks.
std::string_view rest_of(std::string_view line, std::string_view command_word) {
  size_t start = static_cast<size_t>(command_word.data() + command_word.size() - line.data());
  std::string_view rest = line.substr(start);
  for (size_t i = 0; i < rest.size(); ++i)
    if (rest[i] == '#' && (i == 0 || is_blank(rest[i - 1]))) {
      rest = rest.substr(0, i);
      break;
    }
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
  return rest;
}

bool parse_count(std::string_view word, uint64_t& value) {
  if (word.empty() || word.size() > 13) return false;
  value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= kMaxCount;
}

bool parse_signed(std::string_view word, int& value) {
  bool negative = !word.empty() && (word[0] == '-' || word[0] == '+');
  uint64_t magnitude = 0;
  if (!parse_count(negative ? word.substr(1) : word, magnitude) || magnitude > 32767) return false;
  value = static_cast<int>(magnitude);
  if (word[0] == '-') value = -value;
  return true;
}

bool parse_hex_byte(std::string_view word, uint8_t& value) {
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word.remove_prefix(2);
  if (word.empty() || word.size() > 2) return false;
  unsigned v = 0;
  for (char c : word) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    v = v * 16 + static_cast<unsigned>(digit);
  }
  value = static_cast<uint8_t>(v);
  return true;
}

std::string quoted(std::string_view word) {
  std::string out = "'";
  for (char c : word.substr(0, 40)) out += (c >= 32 && c < 127) ? c : '?';
  if (word.size() > 40) out += "...";
  return out + "'";
}

// Parses one line's words into `command`; returns an error message or "".
std::string parse_line(std::string_view line, const std::vector<std::string_view>& words, ScriptCommand& command) {
  std::string_view verb = words[0];
  size_t arguments = words.size() - 1;
  auto needs = [&](size_t n, const char* usage) -> std::string {
    return arguments == n ? "" : std::string("usage: ") + usage;
  };

  if (verb == "press" || verb == "release" || verb == "key") {
    std::string usage = std::string(verb) + " KEY";
    if (auto e = needs(1, usage.c_str()); !e.empty()) return e;
    const KeyScanCode* key = key_by_name(words[1]);
    if (!key) return "unknown key " + quoted(words[1]);
    command.action = ScriptAction::send_bytes;
    if (verb != "release") command.bytes.assign(key->make, key->make + key->make_length);
    if (verb != "press") command.bytes.insert(command.bytes.end(), key->break_code, key->break_code + key->break_length);
    return "";
  }
  if (verb == "byte") {
    if (arguments == 0) return "usage: byte HH [HH ...]";
    command.action = ScriptAction::send_bytes;
    for (size_t i = 1; i < words.size(); ++i) {
      uint8_t b = 0;
      if (!parse_hex_byte(words[i], b)) return "not a hex byte: " + quoted(words[i]);
      command.bytes.push_back(b);
    }
    return "";
  }
  if (verb == "wait") {
    if (auto e = needs(2, "wait pictures|idles|ports N"); !e.empty()) return e;
    command.action = ScriptAction::wait;
    if (words[1] == "pictures") command.counter = ScriptCounter::pictures;
    else if (words[1] == "idles") command.counter = ScriptCounter::idles;
    else if (words[1] == "ports") command.counter = ScriptCounter::ports;
    else return "wait for what: " + quoted(words[1]) + " (pictures, idles or ports)";
    if (!parse_count(words[2], command.count)) return "not a count: " + quoted(words[2]);
    return "";
  }
  if (verb == "screenshot") {
    std::string_view file = rest_of(line, verb);
    if (file.empty()) return "usage: screenshot FILE";
    if (file.find('\0') != std::string_view::npos) return "the file name holds a NUL byte";
    command.action = ScriptAction::screenshot;
    command.file = std::string(file);
    return "";
  }
  if (verb == "mouse") {
    if (auto e = needs(2, "mouse DX DY"); !e.empty()) return e;
    command.action = ScriptAction::mouse_move;
    if (!parse_signed(words[1], command.dx)) return "not a movement: " + quoted(words[1]);
    if (!parse_signed(words[2], command.dy)) return "not a movement: " + quoted(words[2]);
    return "";
  }
  if (verb == "buttons") {
    if (auto e = needs(1, "buttons MASK"); !e.empty()) return e;
    command.action = ScriptAction::mouse_buttons;
    if (!parse_count(words[1], command.count) || command.count > 7) return "not a button mask (0 to 7): " + quoted(words[1]);
    return "";
  }
  if (verb == "grace") {
    if (auto e = needs(1, "grace N"); !e.empty()) return e;
    command.action = ScriptAction::grace;
    if (!parse_count(words[1], command.count)) return "not a count: " + quoted(words[1]);
    return "";
  }
  if (verb == "time-limit") {
    if (auto e = needs(1, "time-limit SECONDS"); !e.empty()) return e;
    command.action = ScriptAction::time_limit;
    if (!parse_count(words[1], command.count) || command.count < 1 || command.count > 86400)
      return "not a number of seconds (1 to 86400): " + quoted(words[1]);
    return "";
  }
  if (verb == "exit") {
    if (arguments > 1) return "usage: exit [STATUS]";
    command.action = ScriptAction::exit;
    command.count = 0;
    if (arguments == 1 && (!parse_count(words[1], command.count) || command.count > 255))
      return "not an exit status (0 to 255): " + quoted(words[1]);
    return "";
  }
  return "unknown command " + quoted(verb);
}

}  // namespace

ParsedScript parse_headless_script(std::string_view text) {
  ParsedScript script;
  int line_number = 0;
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++line_number;

    std::vector<std::string_view> words = words_of(line);
    if (words.empty()) continue;
    ScriptCommand command;
    command.line = line_number;
    std::string error = parse_line(line, words, command);
    if (!error.empty()) {
      script.commands.clear();
      script.error = std::move(error);
      script.error_line = line_number;
      return script;
    }
    script.commands.push_back(std::move(command));
  }
  return script;
}

}  // namespace pc
