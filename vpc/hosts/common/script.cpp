// The input script: a parser, a pure function from text to commands, and a writer
// from one command back to its line.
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
//   wait ms N          until N more milliseconds of the machine's own time passed
//                      (also us and ns: microseconds, nanoseconds)
//   screenshot FILE    the screen as the monitor shows it, a PNG (the rest of the line)
//   mouse DX DY        mouse movement in mickeys
//   buttons MASK       mouse buttons held: 1 left, 2 right, 4 middle
//   grace N            pictures + idles the program may run after the last command
//   time-limit S       seconds of host time the whole run may take (120)
//   exit [STATUS]      end the run now with STATUS (0 by default)
//   close              the player closes the window: the program ends with status 0,
//                      or, if it asks whether it was closed, ends itself
//
// A line holds at most 64 KiB; a byte-order mark that starts the script is no part of
// the first, and is not counted in its length.
// KEY is a name of vpc/hosts/keys/scancodes (case does not matter). Numbers are decimal.
// Example: "key Down   # to OPTIONS" on line 3 gives one send_bytes command of
// E0 50 E0 D0 with line 3.
#include "vpc/hosts/common/script.h"

#include "io/quoted.h"
#include "vpc/hosts/keys/scancodes.h"

namespace vpc {

namespace {

constexpr uint64_t kMaxCount = 1000000000000ull;  // a trillion: far beyond any run
constexpr uint64_t kMaxTimeNs = 1000000000000000000ull;  // of a wait on the time: 31 years
constexpr size_t kMaxScreenshotName = 255;        // a file name's longest on Linux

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

bool parse_number(std::string_view word, uint64_t& value, uint64_t max) {
  if (word.empty() || word.size() > 19) return false;
  value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= max;
}

bool parse_count(std::string_view word, uint64_t& value) { return parse_number(word, value, kMaxCount); }

constexpr int kMaxMovement = 32767;  // mickeys of one mouse command, either way

bool parse_signed(std::string_view word, int& value) {
  bool negative = !word.empty() && (word[0] == '-' || word[0] == '+');
  uint64_t magnitude = 0;
  if (!parse_count(negative ? word.substr(1) : word, magnitude) || magnitude > kMaxMovement) return false;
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

constexpr size_t kLongestShownWord = 40;  // of a word in a message, where it is cut

std::string quoted(std::string_view word) { return io::quoted(word, kLongestShownWord); }

// ---- The verbs ------------------------------------------------------------------------
// One table serves the parser and the writer. Each verb parses its arguments into a
// command, and writes a command of its action back as a line when it can express it;
// the writer asks the verbs of the command's action in table order, so the first one
// that fits (press before key before byte) gives the line.

struct Line {
  std::string_view text;                 // the whole line
  std::vector<std::string_view> words;   // words[0] is the verb
};

struct Verb {
  std::string_view name;
  const char* synopsis;  // the arguments, as the usage message shows them
  size_t min_arguments, max_arguments;
  ScriptAction action;
  std::string (*parse)(const Line& line, ScriptCommand& command);  // an error or ""
  bool (*write)(const ScriptCommand& command, std::string& arguments);
};

constexpr size_t kAnyNumber = static_cast<size_t>(-1);

// The counters a wait names, the time by its unit (the writer takes the largest that
// says the count exactly).
const struct {
  const char* name;
  ScriptCounter counter;
  uint64_t unit;  // of the time, in nanoseconds
} kCounters[] = {{"pictures", ScriptCounter::pictures, 1}, {"idles", ScriptCounter::idles, 1},
                 {"ports", ScriptCounter::ports, 1},       {"ms", ScriptCounter::time, 1000000},
                 {"us", ScriptCounter::time, 1000},       {"ns", ScriptCounter::time, 1}};

using Bytes = std::vector<uint8_t>;
Bytes make_of(const KeyScanCode& key) { return Bytes(key.make, key.make + key.make_length); }
Bytes break_of(const KeyScanCode& key) { return Bytes(key.break_code, key.break_code + key.break_length); }

// The first key whose bytes for this kind of verb are `bytes`.
const KeyScanCode* key_sending(const Bytes& bytes, bool press, bool release) {
  int count = 0;
  const KeyScanCode* keys = all_keys(count);
  for (int i = 0; i < count; ++i) {
    Bytes sent;
    if (press) sent = make_of(keys[i]);
    if (release) {
      Bytes b = break_of(keys[i]);
      sent.insert(sent.end(), b.begin(), b.end());
    }
    if (!sent.empty() && sent == bytes) return &keys[i];
  }
  return nullptr;
}

std::string parse_key(const Line& line, ScriptCommand& command, bool press, bool release) {
  const KeyScanCode* key = key_by_name(line.words[1]);
  if (!key) return "unknown key " + quoted(line.words[1]);
  if (press) command.bytes = make_of(*key);
  if (release) {
    Bytes b = break_of(*key);
    command.bytes.insert(command.bytes.end(), b.begin(), b.end());
  }
  return "";
}

bool write_key(const ScriptCommand& command, std::string& arguments, bool press, bool release) {
  const KeyScanCode* key = key_sending(command.bytes, press, release);
  if (key) arguments = key->name;
  return key != nullptr;
}

std::string parse_bytes(const Line& line, ScriptCommand& command) {
  for (size_t i = 1; i < line.words.size(); ++i) {
    uint8_t b = 0;
    if (!parse_hex_byte(line.words[i], b)) return "not a hex byte: " + quoted(line.words[i]);
    command.bytes.push_back(b);
  }
  return "";
}

bool write_bytes(const ScriptCommand& command, std::string& arguments) {
  static const char kDigits[] = "0123456789abcdef";
  for (uint8_t b : command.bytes) {
    if (!arguments.empty()) arguments += ' ';
    arguments += kDigits[b >> 4];
    arguments += kDigits[b & 15];
  }
  return !command.bytes.empty();
}

std::string parse_wait(const Line& line, ScriptCommand& command) {
  for (const auto& c : kCounters) {
    if (line.words[1] != c.name) continue;
    command.counter = c.counter;
    uint64_t count = 0;
    if (c.counter != ScriptCounter::time) {
      if (!parse_count(line.words[2], count)) return "not a count: " + quoted(line.words[2]);
    } else if (!parse_number(line.words[2], count, kMaxTimeNs / c.unit)) {
      return "not a time in " + std::string(c.name) + " (at most 31 years): " + quoted(line.words[2]);
    }
    command.count = count * c.unit;
    return "";
  }
  return "wait for what: " + quoted(line.words[1]) + " (pictures, idles, ports, ms, us or ns)";
}

bool write_wait(const ScriptCommand& command, std::string& arguments) {
  for (const auto& c : kCounters) {
    if (c.counter != command.counter || command.count % c.unit != 0) continue;
    if (command.count > (c.counter == ScriptCounter::time ? kMaxTimeNs : kMaxCount)) return false;
    arguments = std::string(c.name) + " " + std::to_string(command.count / c.unit);
    return true;
  }
  return false;
}

// A screenshot's file is the rest of the line, so that a name may hold blanks. It is
// a plain file name in the run's screenshot folder: a script (a recording someone
// sent) must never reach a file elsewhere, nor split a line it is written into.
std::string parse_screenshot(const Line& line, ScriptCommand& command) {
  std::string_view file = rest_of(line.text, line.words[0]);
  if (file.empty()) return "usage: screenshot FILE";
  if (std::string problem = screenshot_name_problem(file); !problem.empty()) return problem;
  command.file = std::string(file);
  return "";
}

bool write_screenshot(const ScriptCommand& command, std::string& arguments) {
  const std::string& file = command.file;
  if (!screenshot_name_problem(file).empty() || is_blank(file.front()) || is_blank(file.back()) || file.front() == '#')
    return false;
  for (size_t i = 1; i < file.size(); ++i)
    if (file[i] == '#' && is_blank(file[i - 1])) return false;
  arguments = file;
  return true;
}

std::string parse_mouse(const Line& line, ScriptCommand& command) {
  if (!parse_signed(line.words[1], command.dx)) return "not a movement: " + quoted(line.words[1]);
  if (!parse_signed(line.words[2], command.dy)) return "not a movement: " + quoted(line.words[2]);
  return "";
}

bool write_mouse(const ScriptCommand& command, std::string& arguments) {
  auto fits = [](int v) { return v >= -kMaxMovement && v <= kMaxMovement; };
  if (!fits(command.dx) || !fits(command.dy)) return false;
  arguments = std::to_string(command.dx) + " " + std::to_string(command.dy);
  return true;
}

// The verbs whose one argument is a count within a range.
template <uint64_t Low, uint64_t High>
bool write_count(const ScriptCommand& command, std::string& arguments) {
  if (command.count < Low || command.count > High) return false;
  arguments = std::to_string(command.count);
  return true;
}

template <uint64_t Low, uint64_t High>
std::string parse_count_in(const Line& line, ScriptCommand& command, const char* what) {
  if (!parse_count(line.words[1], command.count) || command.count < Low || command.count > High)
    return std::string(what) + quoted(line.words[1]);
  return "";
}

constexpr uint64_t kMaxSeconds = 86400;

const Verb kVerbs[] = {
    {"press", "KEY", 1, 1, ScriptAction::send_bytes,
     [](const Line& l, ScriptCommand& c) { return parse_key(l, c, true, false); },
     [](const ScriptCommand& c, std::string& a) { return write_key(c, a, true, false); }},
    {"release", "KEY", 1, 1, ScriptAction::send_bytes,
     [](const Line& l, ScriptCommand& c) { return parse_key(l, c, false, true); },
     [](const ScriptCommand& c, std::string& a) { return write_key(c, a, false, true); }},
    {"key", "KEY", 1, 1, ScriptAction::send_bytes,
     [](const Line& l, ScriptCommand& c) { return parse_key(l, c, true, true); },
     [](const ScriptCommand& c, std::string& a) { return write_key(c, a, true, true); }},
    {"byte", "HH [HH ...]", 1, kAnyNumber, ScriptAction::send_bytes, parse_bytes, write_bytes},
    {"wait", "pictures|idles|ports|ms|us|ns N", 2, 2, ScriptAction::wait, parse_wait, write_wait},
    {"screenshot", "FILE", 0, kAnyNumber, ScriptAction::screenshot, parse_screenshot, write_screenshot},
    {"mouse", "DX DY", 2, 2, ScriptAction::mouse_move, parse_mouse, write_mouse},
    {"buttons", "MASK", 1, 1, ScriptAction::mouse_buttons,
     [](const Line& l, ScriptCommand& c) { return parse_count_in<0, 7>(l, c, "not a button mask (0 to 7): "); },
     write_count<0, 7>},
    {"grace", "N", 1, 1, ScriptAction::grace,
     [](const Line& l, ScriptCommand& c) { return parse_count_in<0, kMaxCount>(l, c, "not a count: "); },
     write_count<0, kMaxCount>},
    {"time-limit", "SECONDS", 1, 1, ScriptAction::time_limit,
     [](const Line& l, ScriptCommand& c) {
       return parse_count_in<1, kMaxSeconds>(l, c, "not a number of seconds (1 to 86400): ");
     },
     write_count<1, kMaxSeconds>},
    {"exit", "[STATUS]", 0, 1, ScriptAction::exit,
     [](const Line& l, ScriptCommand& c) -> std::string {
       if (l.words.size() == 1) return "";  // exit with status 0
       return parse_count_in<0, 255>(l, c, "not an exit status (0 to 255): ");
     },
     write_count<0, 255>},
    {"close", "", 0, 0, ScriptAction::close, [](const Line&, ScriptCommand&) { return std::string(); },
     [](const ScriptCommand&, std::string&) { return true; }},
};

// Parses one line's words into `command`; returns an error message or "".
std::string parse_line(const Line& line, ScriptCommand& command) {
  std::string_view name = line.words[0];
  size_t arguments = line.words.size() - 1;
  for (const Verb& verb : kVerbs) {
    if (verb.name != name) continue;
    if (arguments < verb.min_arguments || arguments > verb.max_arguments)
      return "usage: " + std::string(verb.name) + (*verb.synopsis ? " " : "") + verb.synopsis;
    command.action = verb.action;
    return verb.parse(line, command);
  }
  return "unknown command " + quoted(name);
}

}  // namespace

std::string screenshot_name_problem(std::string_view name) {
  if (name.empty()) return "usage: screenshot FILE";
  // The C0 controls and DEL, and the C1 controls U+0080 to U+009F (C2 80 to C2 9F in UTF-8).
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = [&name](size_t at) { return static_cast<unsigned char>(name[at]); };
    if (byte(i) < 32 || byte(i) == 127 || (byte(i) == 0xC2 && i + 1 < name.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F))
      return "a screenshot's name holds a control character: " + quoted(name);
  }
  if (name.find('/') != std::string_view::npos)
    return "a screenshot is named by a plain file name, without a folder: " + quoted(name);
  if (name == "." || name == "..") return "a screenshot is named by a plain file name, not " + quoted(name);
  if (name.size() > kMaxScreenshotName) return "a screenshot's name is longer than 255 bytes: " + quoted(name);
  return "";
}

size_t byte_order_mark_at(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

LineKind parse_script_line(std::string_view line, int number, ScriptCommand& command, std::string& error) {
  if (line.size() > kMaxLineLength) {
    error = "the line is longer than " + std::to_string(kMaxLineLength) + " bytes";
    return LineKind::error;
  }
  std::vector<std::string_view> words = words_of(line);
  if (words.empty()) return LineKind::blank;
  command = ScriptCommand{};
  command.line = number;
  error = parse_line(Line{line, std::move(words)}, command);
  return error.empty() ? LineKind::command : LineKind::error;
}

ParsedScript parse_headless_script(std::string_view text) {
  ParsedScript script;
  int line_number = 0;
  size_t position = byte_order_mark_at(text);
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++line_number;

    ScriptCommand command;
    std::string error;
    switch (parse_script_line(line, line_number, command, error)) {
      case LineKind::blank: break;
      case LineKind::command: script.commands.push_back(std::move(command)); break;
      case LineKind::error:
        script.commands.clear();
        script.error = std::move(error);
        script.error_line = line_number;
        return script;
    }
  }
  return script;
}

std::string script_line(const ScriptCommand& command) {
  for (const Verb& verb : kVerbs) {
    std::string arguments;
    if (verb.action != command.action || !verb.write(command, arguments)) continue;
    return arguments.empty() ? std::string(verb.name) : std::string(verb.name) + " " + arguments;
  }
  return "";
}

const char* script_counter_name(ScriptCounter counter) {
  if (counter == ScriptCounter::time) return "ns";
  for (const auto& c : kCounters)
    if (c.counter == counter) return c.name;
  return "?";
}

}  // namespace vpc
