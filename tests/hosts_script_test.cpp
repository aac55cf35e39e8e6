// The scan-code table and the headless script parser.
#include <gtest/gtest.h>
#include <SDL_scancode.h>

#include <random>
#include <set>
#include <string>

using namespace std::string_literals;

#include "platform/headless_script.h"
#include "platform/scancodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only the first make_length bytes at make belong to the code. As a vector they compare by
// content, print on failure, and can be kept in a std::set.
Bytes make_of(const pc::KeyScanCode& key) { return Bytes(key.make, key.make + key.make_length); }
// A break_length of 0 is valid and gives an empty vector: Pause sends nothing on release.
Bytes break_of(const pc::KeyScanCode& key) { return Bytes(key.break_code, key.break_code + key.break_length); }

// The expected bytes are written out here rather than derived, so this test can catch a wrong
// table entry. Keypad8 and Up share the byte 48 and differ only in the E0 prefix; PrintScreen and
// Pause have longer sequences.
TEST(ScanCodes, KeysSendTheBytesOfARealKeyboard) {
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
    const pc::KeyScanCode* key = pc::key_by_name(c.name);
    // An ASSERT, because the next lines dereference key: a missing name ends the test here instead
    // of crashing it.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(make_of(*key), c.make);
    EXPECT_EQ(break_of(*key), c.release);
  }
}

// Sweeps the whole table for what the byte list above cannot show: no duplicates, and lookups that
// lead back to the same entry.
TEST(ScanCodes, EveryKeyBreaksWithBit7AndHasOneSdlScancodeAndName) {
  int count = 0;
  const pc::KeyScanCode* keys = pc::all_keys(count);
  EXPECT_EQ(count, 105);  // 104 keys and the 102nd key of ISO boards
  std::set<int> sdl_codes;
  std::set<Bytes> makes;
  for (int i = 0; i < count; ++i) {
    const pc::KeyScanCode& key = keys[i];
    SCOPED_TRACE(key.name);
    EXPECT_TRUE(sdl_codes.insert(key.sdl_scancode).second);
    // Whole sequences are compared, prefix included, since last bytes alone do repeat: 48 for
    // Keypad8, E0 48 for Up.
    EXPECT_TRUE(makes.insert(make_of(key)).second);
    // Addresses are compared, not contents: the lookups must return entries of the array that
    // all_keys gives, and no other entry may answer to the same name or scancode.
    EXPECT_EQ(pc::key_by_name(key.name), &key);
    EXPECT_EQ(pc::key_by_sdl_scancode(key.sdl_scancode), &key);
    // Leaves out PrintScreen, with four make bytes, and Pause, without a break code. For the
    // others only the last byte gains bit 7, and a prefix stays as it is: E0 48 becomes E0 C8.
    if (key.make_length <= 2 && key.break_length > 0) {
      Bytes expected = make_of(key);
      expected.back() |= 0x80;
      EXPECT_EQ(break_of(key), expected);
      // A code below 60 keeps the last break byte below E0, so it cannot be taken for an E0 or E1
      // prefix.
      EXPECT_LT(expected.back() & 0x7F, 0x60);
    }
  }
}

TEST(ScanCodes, LookupsByNameIgnoreCaseAndRefuseUnknownKeys) {
  // The byte test above finds both of these names, so equal pointers here mean the same entry, not
  // two nulls.
  EXPECT_EQ(pc::key_by_name("escape"), pc::key_by_name("Escape"));
  EXPECT_EQ(pc::key_by_name("a"), pc::key_by_name("A"));
  // Names match whole: neither a shortened name ("Esc") nor one with extra letters ("UpX") finds a
  // key.
  EXPECT_EQ(pc::key_by_name("Esc"), nullptr);
  EXPECT_EQ(pc::key_by_name(""), nullptr);
  EXPECT_EQ(pc::key_by_name("UpX"), nullptr);
  EXPECT_EQ(pc::key_by_name("U"), pc::key_by_name("u"));
  // SDL has a scancode of its own for the non-US hash key; it must lead to the same entry as the
  // name Backslash.
  EXPECT_EQ(pc::key_by_sdl_scancode(SDL_SCANCODE_NONUSHASH), pc::key_by_name("Backslash"));
  EXPECT_EQ(pc::key_by_sdl_scancode(SDL_SCANCODE_F13), nullptr);
  EXPECT_EQ(pc::key_by_sdl_scancode(SDL_SCANCODE_UP), pc::key_by_name("Up"));
}

TEST(HeadlessScript, GoodScriptGivesItsCommandsWithTheirLines) {
  pc::ParsedScript script = pc::parse_headless_script(
      "# the producer logo\n"
      "\n"
      "wait pictures 10\r\n"
      "key Down   # to OPTIONS\n"
      "press LeftShift\n"
      "  release leftshift\n"
      "byte e0 2A 0x1d\n"
      "wait idles 0\n"
      "wait ports 12345\n"
      "screenshot shots/title 1.png  # with a blank in the name\n"
      "mouse -5 +7\n"
      "buttons 3\n"
      "grace 50\n"
      "time-limit 30\n"
      "exit 4");
  // Both checks must stop the test, because c[0] to c[12] are indexed below without further tests.
  ASSERT_EQ(script.error, "");
  ASSERT_EQ(script.commands.size(), 13u);
  const auto& c = script.commands;
  EXPECT_EQ(c[0].action, pc::ScriptAction::wait);
  EXPECT_EQ(c[0].counter, pc::ScriptCounter::pictures);
  EXPECT_EQ(c[0].count, 10u);
  EXPECT_EQ(c[0].line, 3);
  EXPECT_EQ(c[1].action, pc::ScriptAction::send_bytes);
  // "key" puts make and break into one command, here E0 50 then E0 D0 for Down; "press" sends the
  // make code alone and "release" the break code alone.
  EXPECT_EQ(c[1].bytes, (Bytes{0xE0, 0x50, 0xE0, 0xD0}));
  EXPECT_EQ(c[1].line, 4);
  EXPECT_EQ(c[2].bytes, Bytes{0x2A});
  EXPECT_EQ(c[3].bytes, Bytes{0xAA});
  EXPECT_EQ(c[4].bytes, (Bytes{0xE0, 0x2A, 0x1D}));
  EXPECT_EQ(c[5].counter, pc::ScriptCounter::idles);
  EXPECT_EQ(c[5].count, 0u);
  EXPECT_EQ(c[6].counter, pc::ScriptCounter::ports);
  EXPECT_EQ(c[6].count, 12345u);
  EXPECT_EQ(c[7].action, pc::ScriptAction::screenshot);
  // Blanks inside the name are kept, but those before the # are dropped with the comment.
  EXPECT_EQ(c[7].file, "shots/title 1.png");
  EXPECT_EQ(c[8].action, pc::ScriptAction::mouse_move);
  EXPECT_EQ(c[8].dx, -5);
  EXPECT_EQ(c[8].dy, 7);
  EXPECT_EQ(c[9].action, pc::ScriptAction::mouse_buttons);
  // The count field is shared: it holds the button mask here, and the numbers of wait, grace,
  // time-limit and exit elsewhere.
  EXPECT_EQ(c[9].count, 3u);
  EXPECT_EQ(c[10].action, pc::ScriptAction::grace);
  EXPECT_EQ(c[10].count, 50u);
  EXPECT_EQ(c[11].action, pc::ScriptAction::time_limit);
  EXPECT_EQ(c[11].count, 30u);
  EXPECT_EQ(c[12].action, pc::ScriptAction::exit);
  EXPECT_EQ(c[12].count, 4u);
  EXPECT_EQ(c[12].line, 15);
}

TEST(HeadlessScript, EmptyAndCommentOnlyScriptsHaveNoCommands) {
  for (const char* text : {"", "\n\n", "# nothing\n   # at all\n\t\n"}) {
    pc::ParsedScript script = pc::parse_headless_script(text);
    EXPECT_EQ(script.error, "");
    EXPECT_TRUE(script.commands.empty());
  }
}

TEST(HeadlessScript, BadLinesAreReportedWithTheirLineNumber) {
  // Several rows sit just past a limit: byte 100 is hex and needs nine bits, buttons 8 is one
  // above the mask 7, and exit 256 does not fit a byte. The twenty-digit count exceeds 64 bits and
  // must be refused, not wrapped. "Press" fails because command words, unlike key names, are
  // case-sensitive.
  const struct {
    const char* text;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pc::ParsedScript script = pc::parse_headless_script(c.text);
    EXPECT_EQ(script.error_line, c.line);
    EXPECT_NE(script.error.find(c.message_part), std::string::npos) << script.error;
    // One bad line discards the whole script: "key A" before the unknown key is valid, yet no
    // command is returned.
    EXPECT_TRUE(script.commands.empty());
  }
}

TEST(HeadlessScript, ArbitraryBytesNeverCrashTheParser) {
  // A fixed seed and plain remainders give the same texts on every run, so a failing round can be
  // repeated.
  std::mt19937 random(12345);
  // The s suffix makes this a std::string with its full length. As a plain literal it would end at
  // the \0, and neither that byte nor \xff would reach the parser.
  const std::string alphabet = "presk yb0123456789abcdefAF \t\r\n#-+xwaitpicturesidlesportsscreenshot\0\xff"s;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    size_t length = random() % 200;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    pc::ParsedScript script = pc::parse_headless_script(text);
    // Errors and commands exclude each other, but both may be empty, as for a text of blanks only.
    EXPECT_TRUE(script.error.empty() || script.commands.empty());
    if (!script.error.empty()) {
      EXPECT_GT(script.error_line, 0);
    }
  }
}

}  // namespace
