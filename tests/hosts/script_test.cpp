// The scan-code table and the headless script's parser and writer.
#include <gtest/gtest.h>
#if __has_include(<SDL_scancode.h>)
#include <SDL_scancode.h>  // to check the table against SDL's own values, where SDL is
// Defined where the compiler finds SDL's header; the blocks below that use SDL_SCANCODE_ names
// compile under it alone. The other tests need no SDL, because the key table holds scancodes as
// plain numbers.
#define PDS_HAVE_SDL_HEADERS 1
#endif

#include <random>
#include <set>
#include <string>

using namespace std::string_literals;

#include "vpc/hosts/common/script.h"
#include "vpc/hosts/keys/scancodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The codes are counted, not terminated, so the copy stops at make_length. As a vector it compares
// by length as well as by bytes, and can go into a set.
Bytes make_of(const vpc::KeyScanCode& key) { return Bytes(key.make, key.make + key.make_length); }
// Gives an empty vector where break_length is 0, as for Pause; the tests below use that to tell a
// key without a release.
Bytes break_of(const vpc::KeyScanCode& key) { return Bytes(key.break_code, key.break_code + key.break_length); }

TEST(ScanCodes, KeysSendTheBytesOfARealKeyboard) {
  // Releases are written out, not derived from the makes, so that a wrong break code in the table
  // cannot agree with itself. Pause's release is empty: its bytes all go out with the press.
  const struct {
    const char* name;
    Bytes make, release;
  } cases[] = {
      {"A", {0x1E}, {0x9E}},
      {"Escape", {0x01}, {0x81}},
      {"Enter", {0x1C}, {0x9C}},
      {"Q", {0x10}, {0x90}},
      {"0", {0x0B}, {0x8B}},
      {"F10", {0x44}, {0xC4}},
      {"F11", {0x57}, {0xD7}},
      {"F12", {0x58}, {0xD8}},
      {"LeftCtrl", {0x1D}, {0x9D}},
      {"LeftAlt", {0x38}, {0xB8}},
      {"RightShift", {0x36}, {0xB6}},
      {"Keypad8", {0x48}, {0xC8}},
      {"Up", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"Down", {0xE0, 0x50}, {0xE0, 0xD0}},
      {"Left", {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"Right", {0xE0, 0x4D}, {0xE0, 0xCD}},
      {"Insert", {0xE0, 0x52}, {0xE0, 0xD2}},
      {"Delete", {0xE0, 0x53}, {0xE0, 0xD3}},
      {"PageDown", {0xE0, 0x51}, {0xE0, 0xD1}},
      {"RightCtrl", {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"RightAlt", {0xE0, 0x38}, {0xE0, 0xB8}},
      {"KeypadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"KeypadDivide", {0xE0, 0x35}, {0xE0, 0xB5}},
      {"LeftWindows", {0xE0, 0x5B}, {0xE0, 0xDB}},
      {"Menu", {0xE0, 0x5D}, {0xE0, 0xDD}},
      {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vpc::KeyScanCode* key = vpc::key_by_name(c.name);
    // Fatal, because the next lines dereference the key; an unknown name ends the whole test here.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(make_of(*key), c.make);
    EXPECT_EQ(break_of(*key), c.release);
  }
}

// Walks the whole table once: three sets catch two keys that share a code, and each entry is
// looked up again by its name, its SDL scancode and its DOM code.
TEST(ScanCodes, EveryKeyBreaksWithBit7AndHasOneSdlScancodeDomCodeAndName) {
  int count = 0;
  const vpc::KeyScanCode* keys = vpc::all_keys(count);
  EXPECT_EQ(count, 105);  // 104 keys and the 102nd key of ISO boards
  std::set<int> sdl_codes;
  std::set<std::string> dom_codes;
  std::set<Bytes> makes;
  for (int i = 0; i < count; ++i) {
    const vpc::KeyScanCode& key = keys[i];
    SCOPED_TRACE(key.name);
    // insert() gives false in second when the value is there already, so the later of two keys
    // with the same code is the one reported.
    EXPECT_TRUE(sdl_codes.insert(key.sdl_scancode).second);
    EXPECT_TRUE(dom_codes.insert(key.dom_code).second);
    EXPECT_TRUE(makes.insert(make_of(key)).second);
    // Pointers are compared, not contents: a lookup must hand back the table's own entry. The key
    // tests that compare keys by address rest on this.
    EXPECT_EQ(vpc::key_by_name(key.name), &key);
    EXPECT_EQ(vpc::key_by_sdl_scancode(key.sdl_scancode), &key);
    EXPECT_EQ(vpc::key_by_dom_code(key.dom_code), &key);
    // Leaves out the two keys that break the pattern: PrintScreen, whose four-byte release is no
    // copy of its make with one bit set, and Pause, which has no release.
    if (key.make_length <= 2 && key.break_length > 0) {
      Bytes expected = make_of(key);
      // The bit goes on the last byte and a prefix stays as it is: Up's E0 48 becomes E0 C8, A's
      // 1E becomes 9E.
      expected.back() |= 0x80;
      EXPECT_EQ(break_of(key), expected);
      // Takes the bit off again to bound the make code. A code of 0x60 would break as 0xE0 and
      // 0x61 as 0xE1, and those two bytes begin the longer sequences.
      EXPECT_LT(expected.back() & 0x7F, 0x60);
    }
  }
}

// The whole name has to match apart from case: "Esc", which merely begins a name, and "UpX", which
// runs past one, both give null.
TEST(ScanCodes, LookupsByNameIgnoreCaseAndRefuseUnknownKeys) {
  EXPECT_EQ(vpc::key_by_name("escape"), vpc::key_by_name("Escape"));
  EXPECT_EQ(vpc::key_by_name("a"), vpc::key_by_name("A"));
  EXPECT_EQ(vpc::key_by_name("Esc"), nullptr);
  EXPECT_EQ(vpc::key_by_name(""), nullptr);
  EXPECT_EQ(vpc::key_by_name("UpX"), nullptr);
  EXPECT_EQ(vpc::key_by_name("U"), vpc::key_by_name("u"));
#ifdef PDS_HAVE_SDL_HEADERS
  // Backslash's own entry holds SDL_SCANCODE_BACKSLASH, as the table below checks, so this second
  // scancode is found by the lookup function beyond the entries' values. A plain search of the
  // table would miss it.
  EXPECT_EQ(vpc::key_by_sdl_scancode(SDL_SCANCODE_NONUSHASH), vpc::key_by_name("Backslash"));
  // A valid SDL scancode with no entry in the table gives null, not a neighbouring key.
  EXPECT_EQ(vpc::key_by_sdl_scancode(SDL_SCANCODE_F13), nullptr);
  EXPECT_EQ(vpc::key_by_sdl_scancode(SDL_SCANCODE_UP), vpc::key_by_name("Up"));
#endif
}

#ifdef PDS_HAVE_SDL_HEADERS
// The table writes SDL scancodes as numbers; each must be the value SDL's own
// header gives the key.
TEST(ScanCodes, EverySdlScancodeIsTheValueOfSdlsHeader) {
  // One row for each key of the table; a key added there needs its row here, or the count below no
  // longer agrees.
  const struct {
    const char* name;
    SDL_Scancode sdl;
  } cases[] = {
      {"Escape", SDL_SCANCODE_ESCAPE}, {"1", SDL_SCANCODE_1}, {"2", SDL_SCANCODE_2},
      {"3", SDL_SCANCODE_3}, {"4", SDL_SCANCODE_4}, {"5", SDL_SCANCODE_5},
      {"6", SDL_SCANCODE_6}, {"7", SDL_SCANCODE_7}, {"8", SDL_SCANCODE_8},
      {"9", SDL_SCANCODE_9}, {"0", SDL_SCANCODE_0}, {"Minus", SDL_SCANCODE_MINUS},
      {"Equals", SDL_SCANCODE_EQUALS}, {"Backspace", SDL_SCANCODE_BACKSPACE}, {"Tab", SDL_SCANCODE_TAB},
      {"Q", SDL_SCANCODE_Q}, {"W", SDL_SCANCODE_W}, {"E", SDL_SCANCODE_E},
      {"R", SDL_SCANCODE_R}, {"T", SDL_SCANCODE_T}, {"Y", SDL_SCANCODE_Y},
      {"U", SDL_SCANCODE_U}, {"I", SDL_SCANCODE_I}, {"O", SDL_SCANCODE_O},
      {"P", SDL_SCANCODE_P}, {"LeftBracket", SDL_SCANCODE_LEFTBRACKET}, {"RightBracket", SDL_SCANCODE_RIGHTBRACKET},
      {"Enter", SDL_SCANCODE_RETURN}, {"LeftCtrl", SDL_SCANCODE_LCTRL}, {"A", SDL_SCANCODE_A},
      {"S", SDL_SCANCODE_S}, {"D", SDL_SCANCODE_D}, {"F", SDL_SCANCODE_F},
      {"G", SDL_SCANCODE_G}, {"H", SDL_SCANCODE_H}, {"J", SDL_SCANCODE_J},
      {"K", SDL_SCANCODE_K}, {"L", SDL_SCANCODE_L}, {"Semicolon", SDL_SCANCODE_SEMICOLON},
      {"Apostrophe", SDL_SCANCODE_APOSTROPHE}, {"Grave", SDL_SCANCODE_GRAVE}, {"LeftShift", SDL_SCANCODE_LSHIFT},
      {"Backslash", SDL_SCANCODE_BACKSLASH}, {"Z", SDL_SCANCODE_Z}, {"X", SDL_SCANCODE_X},
      {"C", SDL_SCANCODE_C}, {"V", SDL_SCANCODE_V}, {"B", SDL_SCANCODE_B},
      {"N", SDL_SCANCODE_N}, {"M", SDL_SCANCODE_M}, {"Comma", SDL_SCANCODE_COMMA},
      {"Period", SDL_SCANCODE_PERIOD}, {"Slash", SDL_SCANCODE_SLASH}, {"RightShift", SDL_SCANCODE_RSHIFT},
      {"KeypadMultiply", SDL_SCANCODE_KP_MULTIPLY}, {"LeftAlt", SDL_SCANCODE_LALT}, {"Space", SDL_SCANCODE_SPACE},
      {"CapsLock", SDL_SCANCODE_CAPSLOCK}, {"F1", SDL_SCANCODE_F1}, {"F2", SDL_SCANCODE_F2},
      {"F3", SDL_SCANCODE_F3}, {"F4", SDL_SCANCODE_F4}, {"F5", SDL_SCANCODE_F5},
      {"F6", SDL_SCANCODE_F6}, {"F7", SDL_SCANCODE_F7}, {"F8", SDL_SCANCODE_F8},
      {"F9", SDL_SCANCODE_F9}, {"F10", SDL_SCANCODE_F10}, {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
      {"ScrollLock", SDL_SCANCODE_SCROLLLOCK}, {"Keypad7", SDL_SCANCODE_KP_7}, {"Keypad8", SDL_SCANCODE_KP_8},
      {"Keypad9", SDL_SCANCODE_KP_9}, {"KeypadMinus", SDL_SCANCODE_KP_MINUS}, {"Keypad4", SDL_SCANCODE_KP_4},
      {"Keypad5", SDL_SCANCODE_KP_5}, {"Keypad6", SDL_SCANCODE_KP_6}, {"KeypadPlus", SDL_SCANCODE_KP_PLUS},
      {"Keypad1", SDL_SCANCODE_KP_1}, {"Keypad2", SDL_SCANCODE_KP_2}, {"Keypad3", SDL_SCANCODE_KP_3},
      {"Keypad0", SDL_SCANCODE_KP_0}, {"KeypadPeriod", SDL_SCANCODE_KP_PERIOD}, {"NonUsBackslash", SDL_SCANCODE_NONUSBACKSLASH},
      {"F11", SDL_SCANCODE_F11}, {"F12", SDL_SCANCODE_F12}, {"KeypadEnter", SDL_SCANCODE_KP_ENTER},
      {"RightCtrl", SDL_SCANCODE_RCTRL}, {"KeypadDivide", SDL_SCANCODE_KP_DIVIDE}, {"RightAlt", SDL_SCANCODE_RALT},
      {"Home", SDL_SCANCODE_HOME}, {"Up", SDL_SCANCODE_UP}, {"PageUp", SDL_SCANCODE_PAGEUP},
      {"Left", SDL_SCANCODE_LEFT}, {"Right", SDL_SCANCODE_RIGHT}, {"End", SDL_SCANCODE_END},
      {"Down", SDL_SCANCODE_DOWN}, {"PageDown", SDL_SCANCODE_PAGEDOWN}, {"Insert", SDL_SCANCODE_INSERT},
      {"Delete", SDL_SCANCODE_DELETE}, {"LeftWindows", SDL_SCANCODE_LGUI}, {"RightWindows", SDL_SCANCODE_RGUI},
      {"Menu", SDL_SCANCODE_APPLICATION}, {"PrintScreen", SDL_SCANCODE_PRINTSCREEN}, {"Pause", SDL_SCANCODE_PAUSE},
  };
  // Called for the count it stores; the returned table is not needed, as the rows are looked up by
  // name.
  int count = 0;
  vpc::all_keys(count);
  // Without this, a key missing from the rows would go unchecked and the loop would still pass.
  EXPECT_EQ(static_cast<int>(std::size(cases)), count);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(vpc::key_by_name(c.name), nullptr);
    EXPECT_EQ(vpc::key_by_name(c.name)->sdl_scancode, static_cast<int>(c.sdl));
  }
}
#endif

// A browser names keys by their place on the board (KeyboardEvent.code): the grey
// arrows and the keypad's digits are different keys, as the scan codes are.
TEST(ScanCodes, DomCodesFindTheKeyAtThatPlaceAndRefuseOthers) {
  // MetaLeft and OSLeft both lead to LeftWindows, though an entry has one dom_code: the lookup
  // takes some second names as well.
  const struct {
    const char* code;
    const char* name;
  } cases[] = {
      {"ArrowUp", "Up"},         {"Numpad8", "Keypad8"},     {"Enter", "Enter"},
      {"NumpadEnter", "KeypadEnter"}, {"KeyQ", "Q"},         {"Digit0", "0"},
      {"Equal", "Equals"},       {"Quote", "Apostrophe"},    {"Backquote", "Grave"},
      {"IntlBackslash", "NonUsBackslash"}, {"AltRight", "RightAlt"}, {"ContextMenu", "Menu"},
      {"MetaLeft", "LeftWindows"}, {"OSLeft", "LeftWindows"}, {"OSRight", "RightWindows"},
      {"NumpadDecimal", "KeypadPeriod"}, {"Pause", "Pause"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(vpc::key_by_dom_code(c.code), vpc::key_by_name(c.name));
  }
  // Unlike key names, these codes are matched with their case: "arrowup" is refused. So are
  // "ArrowUpX", which runs past a code, and F13, a real browser code for a key the table lacks.
  for (const char* unknown : {"", "arrowup", "F13", "Unidentified", "Fn", "ArrowUpX"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(vpc::key_by_dom_code(unknown), nullptr);
  }
}

// One script with the liberties a line may take: a carriage return, leading blanks, trailing
// comments, key names in any case, and a last line without its newline.
TEST(HeadlessScript, GoodScriptGivesItsCommandsWithTheirLines) {
  vpc::ParsedScript script = vpc::parse_headless_script(
      "# the producer logo\n"
      "\n"
      "wait pictures 10\r\n"
      "key Down   # to OPTIONS\n"
      "press LeftShift\n"
      "  release leftshift\n"
      "byte e0 2A 0x1d\n"
      "wait idles 0\n"
      "wait ports 12345\n"
      "screenshot title 1.png  # with a blank in the name\n"
      "mouse -5 +7\n"
      "buttons 3\n"
      "grace 50\n"
      "time-limit 30\n"
      "exit 4");
  ASSERT_EQ(script.error, "");
  // Fifteen lines give thirteen commands, as the comment and the blank line give none. Fatal,
  // because c[12] is read below.
  ASSERT_EQ(script.commands.size(), 13u);
  const auto& c = script.commands;
  EXPECT_EQ(c[0].action, vpc::ScriptAction::wait);
  EXPECT_EQ(c[0].counter, vpc::ScriptCounter::pictures);
  EXPECT_EQ(c[0].count, 10u);
  EXPECT_EQ(c[0].line, 3);
  // key, press, release and byte all become send_bytes. The verb itself is not kept, so
  // script_line() has to find it again from the bytes.
  EXPECT_EQ(c[1].action, vpc::ScriptAction::send_bytes);
  // A key command is the make and then the break in one: E0 50 followed by E0 D0.
  EXPECT_EQ(c[1].bytes, (Bytes{0xE0, 0x50, 0xE0, 0xD0}));
  EXPECT_EQ(c[1].line, 4);
  EXPECT_EQ(c[2].bytes, Bytes{0x2A});
  EXPECT_EQ(c[3].bytes, Bytes{0xAA});
  // Hex bytes are read in either case, with or without 0x.
  EXPECT_EQ(c[4].bytes, (Bytes{0xE0, 0x2A, 0x1D}));
  EXPECT_EQ(c[5].counter, vpc::ScriptCounter::idles);
  EXPECT_EQ(c[5].count, 0u);
  EXPECT_EQ(c[6].counter, vpc::ScriptCounter::ports);
  EXPECT_EQ(c[6].count, 12345u);
  EXPECT_EQ(c[7].action, vpc::ScriptAction::screenshot);
  // The name keeps its inner blank; the comment and the blanks before it are cut off.
  EXPECT_EQ(c[7].file, "title 1.png");
  EXPECT_EQ(c[8].action, vpc::ScriptAction::mouse_move);
  EXPECT_EQ(c[8].dx, -5);
  EXPECT_EQ(c[8].dy, 7);
  EXPECT_EQ(c[9].action, vpc::ScriptAction::mouse_buttons);
  EXPECT_EQ(c[9].count, 3u);
  EXPECT_EQ(c[10].action, vpc::ScriptAction::grace);
  EXPECT_EQ(c[10].count, 50u);
  EXPECT_EQ(c[11].action, vpc::ScriptAction::time_limit);
  EXPECT_EQ(c[11].count, 30u);
  EXPECT_EQ(c[12].action, vpc::ScriptAction::exit);
  EXPECT_EQ(c[12].count, 4u);
  EXPECT_EQ(c[12].line, 15);
}

TEST(HeadlessScript, EmptyAndCommentOnlyScriptsHaveNoCommands) {
  for (const char* text : {"", "\n\n", "# nothing\n   # at all\n\t\n"}) {
    vpc::ParsedScript script = vpc::parse_headless_script(text);
    EXPECT_EQ(script.error, "");
    EXPECT_TRUE(script.commands.empty());
  }
}

// Sets the action and leaves the other fields at their defaults, so a command built here can equal
// a parsed one once the fields its verb uses are filled in.
vpc::ScriptCommand command_of(vpc::ScriptAction action) {
  vpc::ScriptCommand command;
  command.action = action;
  return command;
}

// A script saved by an editor that marks UTF-8 files runs as the same script.
TEST(HeadlessScript, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  // The mark is three bytes, EF BB BF. Left in place they would become part of the first verb,
  // which would then be unknown, as a mark on a later line is in the bad-line test below.
  vpc::ParsedScript script = vpc::parse_headless_script("\xEF\xBB\xBFwait pictures 2\nkey A\n");
  ASSERT_EQ(script.error, "");
  ASSERT_EQ(script.commands.size(), 2u);
  EXPECT_EQ(script.commands[0].count, 2u);
}

// A screenshot's name from a script (a recording someone sent) is a plain file name
// in the run's screenshot folder: never a path elsewhere, never a line break.
TEST(HeadlessScript, ScreenshotNamesThatLeadOutOfTheFolderOrSplitALineAreRefused) {
  // In messages the offending bytes are shown as ?, one for each byte, so the two-byte C2 9B gives
  // two. The literal holding it is split in two because a \x escape takes in all hex digits that
  // follow: unsplit, the 2 would join the 9b.
  const struct {
    std::string name;
    const char* message_part;
  } refused[] = {
      {"../../.bashrc", "without a folder: '../../.bashrc'"},
      {"/home/u/.ssh/authorized_keys", "without a folder"},
      {"shots/a.png", "without a folder"},
      {"..", "not '..'"},
      {".", "not '.'"},
      {"a\x1b[2Jb.png", "holds a control character: 'a?[2Jb.png'"},
      {"a\tb.png", "holds a control character"},
      {"a\rb.png", "holds a control character"},
      {"a\x7f.png", "holds a control character"},
      // C1 controls (U+0080 to U+009F, C2 80 to C2 9F in UTF-8): CSI, NEL, the string introducers
      {"a\xc2\x9b" "2Jb.png", "holds a control character: 'a??2Jb.png'"},
      {"\xc2\x85.png", "holds a control character"},
      {"\xc2\x80.png", "holds a control character"},
      {"x\xc2\x9f", "holds a control character"},
      {std::string(256, 'x'), "longer than 255 bytes"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    vpc::ParsedScript script = vpc::parse_headless_script("wait pictures 1\nscreenshot " + c.name + "\n");
    EXPECT_EQ(script.error_line, 2);
    EXPECT_NE(script.error.find(c.message_part), std::string::npos) << script.error;
    // The parser gives no command for such a name, so one is built by hand to put the same rule to
    // the writer.
    vpc::ScriptCommand command = command_of(vpc::ScriptAction::screenshot);
    command.file = c.name;
    EXPECT_EQ(vpc::script_line(command), "");  // nor is such a line ever written
  }
  // Names just outside the refused ones: dots that are not the whole name, and letters whose later
  // UTF-8 bytes fall in 80 to 9F, such as C5 9B. Such a byte is a control after C2 alone, and C2
  // A0 lies just past that range.
  for (const char* name : {"..x.png", "x..png", ".hidden.png", "title 1.png", "\xc3\xa9t\xc3\xa9.png", "pds-0001.png",
                           "\xc2\xa0.png", "\xc5\x9b.png", "\xe6\x97\xa5.png"}) {
    SCOPED_TRACE(name);
    vpc::ParsedScript script = vpc::parse_headless_script("screenshot "s + name);
    EXPECT_EQ(script.error, "");
  }
}

TEST(HeadlessScript, BadLinesAreReportedWithTheirLineNumber) {
  // Several rows stand one step past a limit: buttons 8 after 7, exit 256 after 255, time-limit 0.
  // The twenty-digit count is more than 64 bits hold, so it must be refused, not wrapped. "Press
  // A" shows that verbs, unlike key names, are matched with their case.
  const struct {
    std::string text;
    int line;
    const char* message_part;
  } cases[] = {
      {"jump 3", 1, "unknown command 'jump'"},
      {"key A\nkey Esc", 2, "unknown key 'Esc'"},
      {"press", 1, "usage: press KEY"},
      {"key A B", 1, "usage: key KEY"},
      {"byte", 1, "usage: byte"},
      {"byte 1G", 1, "not a hex byte: '1G'"},
      {"byte 100", 1, "not a hex byte"},
      {"\n\nwait frames 3", 3, "wait for what: 'frames'"},
      {"wait pictures", 1, "usage: wait"},
      {"wait pictures -1", 1, "not a count"},
      {"wait pictures 3x", 1, "not a count"},
      {"wait idles 99999999999999999999", 1, "not a count"},
      {"screenshot", 1, "usage: screenshot FILE"},
      {"screenshot # only a comment", 1, "usage: screenshot FILE"},
      {"mouse 1", 1, "usage: mouse DX DY"},
      {"mouse 1 40000", 1, "not a movement: '40000'"},
      {"buttons 8", 1, "not a button mask"},
      {"grace", 1, "usage: grace N"},
      {"time-limit 0", 1, "not a number of seconds"},
      {"exit 256", 1, "not an exit status"},
      {"exit 1 2", 1, "usage: exit"},
      {"Press A", 1, "unknown command 'Press'"},
      {"key A\n" + std::string(70000, ' ') + "key B", 2, "the line is longer than 65536 bytes"},
      {"\xEF\xBB\xBFkey A\n\xEF\xBB\xBFkey B", 2, "unknown command '???key'"},  // a mark only starts the script
  };
  for (const auto& c : cases) {
    // Cut to 40 characters, or the row with 70000 blanks would fill the trace.
    SCOPED_TRACE(c.text.substr(0, 40));
    vpc::ParsedScript script = vpc::parse_headless_script(c.text);
    EXPECT_EQ(script.error_line, c.line);
    EXPECT_NE(script.error.find(c.message_part), std::string::npos) << script.error;
    // One bad line refuses the whole script: "key A" before "key Esc" is a good line, yet its
    // command is not handed out.
    EXPECT_TRUE(script.commands.empty());
  }
}

// What a command gives when it is written and parsed again, or the parser's error.
vpc::ScriptCommand written_and_parsed(const vpc::ScriptCommand& command, std::string& line) {
  // The line goes back through the parameter, so a caller can check the text as well as the round
  // trip.
  line = vpc::script_line(command);
  vpc::ParsedScript script = vpc::parse_headless_script(line);
  EXPECT_EQ(script.error, "") << line;
  EXPECT_EQ(script.commands.size(), 1u) << line;
  // With no command parsed, a default one is returned, so the caller's comparison can go on
  // instead of reading past an empty vector.
  vpc::ScriptCommand parsed = script.commands.empty() ? vpc::ScriptCommand{} : script.commands[0];
  parsed.line = command.line;
  return parsed;
}

TEST(HeadlessScript, EveryVerbWritesALineThatParsesBackIntoItsCommand) {
  std::vector<std::pair<vpc::ScriptCommand, std::string>> cases;
  // The command is taken by value, so c stays whole after each call and can be changed for the
  // next case.
  auto add = [&](vpc::ScriptCommand command, std::string line) { cases.emplace_back(std::move(command), std::move(line)); };
  vpc::ScriptCommand c = command_of(vpc::ScriptAction::send_bytes);
  // The bytes decide the verb: a key's whole make is written as press, its whole break as release,
  // the two in a row as key, and anything else as byte.
  c.bytes = {0xE0, 0x48};
  add(c, "press Up");
  c.bytes = {0xE0, 0xC8};
  add(c, "release Up");
  c.bytes = {0x1E, 0x9E};
  add(c, "key A");
  // Begins like PrintScreen's make, E0 2A E0 37, but is not all of it, so it stays plain bytes, in
  // lower case and without 0x.
  c.bytes = {0xE0, 0x2A, 0x1D};
  add(c, "byte e0 2a 1d");
  c.bytes = {0x00, 0xFF};
  add(c, "byte 00 ff");
  c.bytes = {0x1E, 0x1E};  // a held key's repeat, twice: no one key's press
  add(c, "byte 1e 1e");
  for (vpc::ScriptCounter counter : {vpc::ScriptCounter::pictures, vpc::ScriptCounter::idles, vpc::ScriptCounter::ports}) {
    c = command_of(vpc::ScriptAction::wait);
    c.counter = counter;
    // The largest count a line can hold; one more is among the commands that write nothing, below.
    c.count = 1000000000000ull;
    add(c, std::string("wait ") + vpc::script_counter_name(counter) + " 1000000000000");
  }
  c = command_of(vpc::ScriptAction::screenshot);
  // A # inside a word belongs to the name; it begins a comment at the start of the name or after a
  // blank.
  c.file = "title 1#2.png";
  add(c, "screenshot title 1#2.png");
  c = command_of(vpc::ScriptAction::mouse_move);
  // The range is the same both ways, -32767 to 32767, so -32768 is refused although 16 bits could
  // hold it.
  c.dx = -32767;
  c.dy = 32767;
  add(c, "mouse -32767 32767");
  c = command_of(vpc::ScriptAction::mouse_buttons);
  c.count = 7;
  add(c, "buttons 7");
  c = command_of(vpc::ScriptAction::grace);
  // Zero is a valid grace, while a time limit of zero is refused.
  c.count = 0;
  add(c, "grace 0");
  c = command_of(vpc::ScriptAction::time_limit);
  c.count = 86400;
  add(c, "time-limit 86400");
  c = command_of(vpc::ScriptAction::exit);
  c.count = 255;
  add(c, "exit 255");
  c.count = 0;
  add(c, "exit 0");
  for (const auto& [command, expected_line] : cases) {
    std::string line;
    EXPECT_EQ(written_and_parsed(command, line), command) << line;
    EXPECT_EQ(line, expected_line);
  }
}

TEST(HeadlessScript, EveryKeysPressReleaseAndStrokeWriteByName) {
  int count = 0;
  const vpc::KeyScanCode* keys = vpc::all_keys(count);
  for (int i = 0; i < count; ++i) {
    const vpc::KeyScanCode& key = keys[i];
    SCOPED_TRACE(key.name);
    vpc::ScriptCommand press = command_of(vpc::ScriptAction::send_bytes), release = press, stroke = press;
    press.bytes = make_of(key);
    release.bytes = break_of(key);
    stroke.bytes = make_of(key);
    // The stroke is the make followed by the break, so for PrintScreen eight bytes have to be
    // recognised as one key.
    stroke.bytes.insert(stroke.bytes.end(), release.bytes.begin(), release.bytes.end());
    std::string line;
    EXPECT_EQ(written_and_parsed(press, line), press);
    EXPECT_EQ(line, "press "s + key.name);
    EXPECT_EQ(written_and_parsed(stroke, line), stroke);
    // An empty release could not go through the round trip, since a command without bytes writes
    // no line. The check of the stroke's line comes after this because Pause's stroke is written
    // as "press Pause".
    if (release.bytes.empty()) continue;  // Pause: its stroke is its press
    EXPECT_EQ(line, "key "s + key.name);
    EXPECT_EQ(written_and_parsed(release, line), release);
    EXPECT_EQ(line, "release "s + key.name);
  }
}

TEST(HeadlessScript, ParsedScriptsWriteBackIntoTheSameCommands) {
  // Written back, the script comes out in one form: key names as the table spells them, bytes
  // without 0x, no comment or spare blanks, +5 as 5, -0 as 0, and a bare exit as exit 0.
  vpc::ParsedScript script = vpc::parse_headless_script(
      "wait pictures 10\nkey down # to OPTIONS\npress leftshift\nbyte 0xE0 2A\n"
      "screenshot  shot one.png  \nmouse +5 -0\nbuttons 1\ngrace 9\ntime-limit 2\nexit");
  ASSERT_EQ(script.error, "");
  std::string text;
  for (const vpc::ScriptCommand& command : script.commands) text += vpc::script_line(command) + "\n";
  EXPECT_EQ(text,
            "wait pictures 10\nkey Down\npress LeftShift\nbyte e0 2a\nscreenshot shot one.png\n"
            "mouse 5 0\nbuttons 1\ngrace 9\ntime-limit 2\nexit 0\n");
  vpc::ParsedScript again = vpc::parse_headless_script(text);
  // Fatal, because the loop indexes both lists by the size of the first.
  ASSERT_EQ(again.commands.size(), script.commands.size());
  for (size_t i = 0; i < script.commands.size(); ++i) {
    again.commands[i].line = script.commands[i].line;
    EXPECT_EQ(again.commands[i], script.commands[i]) << i;
  }
}

// An empty string is how script_line() refuses a command. These are commands whose line the parser
// would reject or read as something else.
TEST(HeadlessScript, CommandsNoLineCanHoldWriteNothing) {
  std::vector<vpc::ScriptCommand> cases;
  vpc::ScriptCommand c = command_of(vpc::ScriptAction::send_bytes);
  cases.push_back(c);  // no bytes
  // Blanks at either end would be trimmed, a # at the start or after a blank would begin a
  // comment, and a line break would split the line. The s suffix keeps all three characters of
  // "a\0b"; as a plain C string it would end at the zero and be the valid name "a".
  for (std::string file : {""s, " lead.png"s, "trail.png "s, "#hash.png"s, "a #b.png"s, "a\tb\n.png"s, "a\0b"s, "a/b.png"s}) {
    c = command_of(vpc::ScriptAction::screenshot);
    c.file = file;
    cases.push_back(c);
  }
  c = command_of(vpc::ScriptAction::mouse_move);
  c.dx = 32768;
  cases.push_back(c);
  // Back to 0, so that dy alone is out of range in the second case.
  c.dx = 0;
  c.dy = -32768;
  cases.push_back(c);
  c = command_of(vpc::ScriptAction::wait);
  c.count = 1000000000001ull;
  cases.push_back(c);
  c = command_of(vpc::ScriptAction::mouse_buttons);
  c.count = 8;
  cases.push_back(c);
  c = command_of(vpc::ScriptAction::time_limit);
  c.count = 0;
  cases.push_back(c);
  c = command_of(vpc::ScriptAction::exit);
  c.count = 256;
  cases.push_back(c);
  for (const vpc::ScriptCommand& command : cases) {
    SCOPED_TRACE(command.file);
    EXPECT_EQ(vpc::script_line(command), "") << static_cast<int>(command.action);
  }
}

TEST(HeadlessScript, ArbitraryBytesNeverCrashTheParser) {
  // The seed is fixed and the standard defines this generator's sequence, so a failing round comes
  // back on the next run.
  std::mt19937 random(12345);
  // Made largely of letters from the verbs, with digits, blanks, line ends and #, so that some
  // lines get past their first character. The s suffix keeps the zero byte and the 0xFF after it
  // in the string.
  const std::string alphabet = "presk yb0123456789abcdefAF \t\r\n#-+xwaitpicturesidlesportsscreenshot\0\xff"s;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // From 0 to 199 characters, so empty scripts come up too.
    size_t length = random() % 200;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    vpc::ParsedScript script = vpc::parse_headless_script(text);
    // An error and commands must not come together, or a caller could run part of a refused
    // script. Both may be empty, as for a text of blanks.
    EXPECT_TRUE(script.error.empty() || script.commands.empty());
    if (!script.error.empty()) {
      EXPECT_GT(script.error_line, 0);
    }
  }
}

}  // namespace
