// The key names of kb.h: every scan-code name reads the held-key table entry of the key that
// the hosts send for it (press and release through the keyboard controller, with the bytes of
// the hosts' own key table), the key-queue codes are another set of numbers, and the key
// tables of the documents agree with the header.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/keyboard.h"
#include "tests/support/machine.h"
#include "vpc/hosts/keys/scancodes.h"
#include "vpc/machine.h"
#include "zeq/kb.h"
#include "zeq/kb_private.h"

namespace {

namespace fs = std::filesystem;

class KeyNames : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::fresh_keyboard();
    kb_init();
  }
  void TearDown() override { kb_closedown(); }

  static void send(const uint8_t* bytes, int length) {
    for (int i = 0; i < length; ++i) {
      vpc::host_queue_key_byte(bytes[i]);
      vpc::idle();
    }
  }
  static void press(const vpc::KeyScanCode& key) { send(key.make, key.make_length); }
  static void release(const vpc::KeyScanCode& key) { send(key.break_code, key.break_length); }

  // The scan codes held now.
  static std::vector<int> held() {
    std::vector<int> codes;
    for (int code = 0; code < 128; ++code)
      if (kb_keydown(code)) codes.push_back(code);
    return codes;
  }
};

// Each name, and the keys of the hosts' table that share its entry (the grey keys).
struct NamedKey {
  int scan;
  const char* name;
  std::vector<const char*> keys;
};

const NamedKey kNames[] = {
    {SCAN_ESC, "SCAN_ESC", {"Escape"}},
    {SCAN_1, "SCAN_1", {"1"}}, {SCAN_2, "SCAN_2", {"2"}}, {SCAN_3, "SCAN_3", {"3"}},
    {SCAN_4, "SCAN_4", {"4"}}, {SCAN_5, "SCAN_5", {"5"}}, {SCAN_6, "SCAN_6", {"6"}},
    {SCAN_7, "SCAN_7", {"7"}}, {SCAN_8, "SCAN_8", {"8"}}, {SCAN_9, "SCAN_9", {"9"}},
    {SCAN_0, "SCAN_0", {"0"}},
    {SCAN_MINUS, "SCAN_MINUS", {"Minus"}}, {SCAN_EQUALS, "SCAN_EQUALS", {"Equals"}},
    {SCAN_BACKSPACE, "SCAN_BACKSPACE", {"Backspace"}}, {SCAN_TAB, "SCAN_TAB", {"Tab"}},
    {SCAN_Q, "SCAN_Q", {"Q"}}, {SCAN_W, "SCAN_W", {"W"}}, {SCAN_E, "SCAN_E", {"E"}},
    {SCAN_R, "SCAN_R", {"R"}}, {SCAN_T, "SCAN_T", {"T"}}, {SCAN_Y, "SCAN_Y", {"Y"}},
    {SCAN_U, "SCAN_U", {"U"}}, {SCAN_I, "SCAN_I", {"I"}}, {SCAN_O, "SCAN_O", {"O"}},
    {SCAN_P, "SCAN_P", {"P"}},
    {SCAN_LEFT_BRACKET, "SCAN_LEFT_BRACKET", {"LeftBracket"}},
    {SCAN_RIGHT_BRACKET, "SCAN_RIGHT_BRACKET", {"RightBracket"}},
    {SCAN_ENTER, "SCAN_ENTER", {"Enter", "KeypadEnter"}},
    {SCAN_CTRL, "SCAN_CTRL", {"LeftCtrl", "RightCtrl"}},
    {SCAN_A, "SCAN_A", {"A"}}, {SCAN_S, "SCAN_S", {"S"}}, {SCAN_D, "SCAN_D", {"D"}},
    {SCAN_F, "SCAN_F", {"F"}}, {SCAN_G, "SCAN_G", {"G"}}, {SCAN_H, "SCAN_H", {"H"}},
    {SCAN_J, "SCAN_J", {"J"}}, {SCAN_K, "SCAN_K", {"K"}}, {SCAN_L, "SCAN_L", {"L"}},
    {SCAN_SEMICOLON, "SCAN_SEMICOLON", {"Semicolon"}},
    {SCAN_APOSTROPHE, "SCAN_APOSTROPHE", {"Apostrophe"}},
    {SCAN_GRAVE, "SCAN_GRAVE", {"Grave"}},
    {SCAN_LEFT_SHIFT, "SCAN_LEFT_SHIFT", {"LeftShift"}},
    {SCAN_BACKSLASH, "SCAN_BACKSLASH", {"Backslash"}},
    {SCAN_Z, "SCAN_Z", {"Z"}}, {SCAN_X, "SCAN_X", {"X"}}, {SCAN_C, "SCAN_C", {"C"}},
    {SCAN_V, "SCAN_V", {"V"}}, {SCAN_B, "SCAN_B", {"B"}}, {SCAN_N, "SCAN_N", {"N"}},
    {SCAN_M, "SCAN_M", {"M"}},
    {SCAN_COMMA, "SCAN_COMMA", {"Comma"}}, {SCAN_PERIOD, "SCAN_PERIOD", {"Period"}},
    {SCAN_SLASH, "SCAN_SLASH", {"Slash", "KeypadDivide"}},
    {SCAN_RIGHT_SHIFT, "SCAN_RIGHT_SHIFT", {"RightShift"}},
    {SCAN_KP_MULTIPLY, "SCAN_KP_MULTIPLY", {"KeypadMultiply"}},
    {SCAN_ALT, "SCAN_ALT", {"LeftAlt", "RightAlt"}},
    {SCAN_SPACE, "SCAN_SPACE", {"Space"}},
    {SCAN_CAPS_LOCK, "SCAN_CAPS_LOCK", {"CapsLock"}},
    {SCAN_F1, "SCAN_F1", {"F1"}}, {SCAN_F2, "SCAN_F2", {"F2"}}, {SCAN_F3, "SCAN_F3", {"F3"}},
    {SCAN_F4, "SCAN_F4", {"F4"}}, {SCAN_F5, "SCAN_F5", {"F5"}}, {SCAN_F6, "SCAN_F6", {"F6"}},
    {SCAN_F7, "SCAN_F7", {"F7"}}, {SCAN_F8, "SCAN_F8", {"F8"}}, {SCAN_F9, "SCAN_F9", {"F9"}},
    {SCAN_F10, "SCAN_F10", {"F10"}},
    {SCAN_NUM_LOCK, "SCAN_NUM_LOCK", {"NumLock"}},
    {SCAN_SCROLL_LOCK, "SCAN_SCROLL_LOCK", {"ScrollLock"}},
    {SCAN_HOME, "SCAN_HOME", {"Home", "Keypad7"}},
    {SCAN_UP, "SCAN_UP", {"Up", "Keypad8"}},
    {SCAN_PAGE_UP, "SCAN_PAGE_UP", {"PageUp", "Keypad9"}},
    {SCAN_KP_MINUS, "SCAN_KP_MINUS", {"KeypadMinus"}},
    {SCAN_LEFT, "SCAN_LEFT", {"Left", "Keypad4"}},
    {SCAN_KP_5, "SCAN_KP_5", {"Keypad5"}},
    {SCAN_RIGHT, "SCAN_RIGHT", {"Right", "Keypad6"}},
    {SCAN_KP_PLUS, "SCAN_KP_PLUS", {"KeypadPlus"}},
    {SCAN_END, "SCAN_END", {"End", "Keypad1"}},
    {SCAN_DOWN, "SCAN_DOWN", {"Down", "Keypad2"}},
    {SCAN_PAGE_DOWN, "SCAN_PAGE_DOWN", {"PageDown", "Keypad3"}},
    {SCAN_INSERT, "SCAN_INSERT", {"Insert", "Keypad0"}},
    {SCAN_DELETE, "SCAN_DELETE", {"Delete", "KeypadPeriod"}},
    {SCAN_EXTRA_BACKSLASH, "SCAN_EXTRA_BACKSLASH", {"NonUsBackslash"}},
    {SCAN_F11, "SCAN_F11", {"F11"}}, {SCAN_F12, "SCAN_F12", {"F12"}},
    {SCAN_LEFT_WINDOWS, "SCAN_LEFT_WINDOWS", {"LeftWindows"}},
    {SCAN_RIGHT_WINDOWS, "SCAN_RIGHT_WINDOWS", {"RightWindows"}},
    {SCAN_MENU, "SCAN_MENU", {"Menu"}},
};

TEST_F(KeyNames, EachScanCodeNameIsHeldWhileItsKeysAreDown) {
  for (const NamedKey& named : kNames)
    for (const char* key_name : named.keys) {
      SCOPED_TRACE(std::string(named.name) + " by " + key_name);
      const vpc::KeyScanCode* key = vpc::key_by_name(key_name);
      ASSERT_NE(key, nullptr);
      press(*key);
      EXPECT_EQ(held(), std::vector<int>{named.scan});
      EXPECT_EQ(kb_keydown(named.scan), 1);
      release(*key);
      EXPECT_EQ(kb_keydown(named.scan), 0);
      if (named.scan == SCAN_CAPS_LOCK) __zeq_caps_state = 0;
    }
}

// Every key a host can send, but Print Screen and Pause (which have no entry), is held under
// one of the names: a program can name every key it may want.
TEST_F(KeyNames, EveryKeyOfTheHostsIsNamed) {
  std::set<std::string> named;
  for (const NamedKey& n : kNames)
    for (const char* key : n.keys) named.insert(key);
  int count = 0;
  const vpc::KeyScanCode* keys = vpc::all_keys(count);
  for (int i = 0; i < count; ++i) {
    const std::string name = keys[i].name;
    if (name == "PrintScreen" || name == "Pause") continue;
    EXPECT_TRUE(named.count(name)) << name << " has no scan-code name";
  }
}

// The trap the two sets make: a key code given to kb_keydown is no scan code.
TEST_F(KeyNames, KeyQueueCodesAreNoScanCodes) {
  const vpc::KeyScanCode* left = vpc::key_by_name("Left");
  press(*left);
  EXPECT_EQ(kb_keydown(SCAN_LEFT), 1);
  EXPECT_EQ(kb_keydown(KEY_LEFT), 0);
  EXPECT_EQ(kb_get_next_code(), KEY_LEFT);
  release(*left);
  EXPECT_EQ(kb_get_next_code(), KEY_LEFT + KEY_RELEASED);
  EXPECT_EQ(kb_get_next_code(), KEY_QUEUE_EMPTY);

  const vpc::KeyScanCode* escape = vpc::key_by_name("Escape");
  press(*escape);
  EXPECT_EQ(kb_keydown(SCAN_ESC), 1);
  EXPECT_EQ(kb_get_next_code(), KEY_ESC);
  release(*escape);
}

TEST_F(KeyNames, TypematicRepeatQueuesAPressForEachMakeCode) {
  const vpc::KeyScanCode* right = vpc::key_by_name("Right");
  for (int i = 0; i < 3; ++i) press(*right);
  EXPECT_EQ(kb_keydown(SCAN_RIGHT), 1);
  release(*right);
  std::vector<uint16_t> codes;
  for (uint16_t c = kb_get_next_code(); c != KEY_QUEUE_EMPTY; c = kb_get_next_code()) codes.push_back(c);
  EXPECT_EQ(codes, (std::vector<uint16_t>{KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT + KEY_RELEASED}));
}

// ---- The documents' key tables ---------------------------------------------------------------

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A key name starting at `at` (SCAN_... or KEY_...): its length, or 0.
size_t name_length(const std::string& text, size_t at) {
  if (text.compare(at, 5, "SCAN_") != 0 && text.compare(at, 4, "KEY_") != 0) return 0;
  size_t end = at;
  while (end < text.size() && is_name_char(text[end])) ++end;
  return end - at;
}

// The number after a name and one separator (from `sep`, spaces around it) at `at`, or -1.
int value_after(const std::string& text, size_t at, const char* seps) {
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size() || !std::strchr(seps, text[at])) return -1;
  ++at;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size() || !is_digit(text[at])) return -1;
  int value = 0;
  while (at < text.size() && is_digit(text[at])) value = value * 10 + (text[at++] - '0');
  return value;
}

// The names and values as the header defines them: "SCAN_ESC = 1," at the start of a line of
// its enumerations.
std::map<std::string, int> header_names() {
  const std::string header = read_file(fs::path(PDS_SOURCE_DIR) / "zeq" / "kb.h");
  std::map<std::string, int> names;
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    const size_t length = name_length(line, at);
    const int value = length ? value_after(line, at + length, "=") : -1;
    if (value >= 0) names[line.substr(at, length)] = value;
  }
  return names;
}

// Each name a document gives a value: "`SCAN_ESC` = 1" in a sentence or a table cell, or a
// table row "| `SCAN_ESC` | 1 |".
std::multimap<std::string, int> document_names(const std::string& text) {
  std::multimap<std::string, int> names;
  for (size_t at = text.find('`'); at != std::string::npos; at = text.find('`', at + 1)) {
    const size_t length = name_length(text, at + 1);
    if (!length || at + 1 + length >= text.size() || text[at + 1 + length] != '`') continue;
    const int value = value_after(text, at + 2 + length, "=|");
    if (value >= 0) names.emplace(text.substr(at + 1, length), value);
  }
  return names;
}

TEST(KeyTables, TheHeaderNamesWhatItsEnumerationsHold) {
  const std::map<std::string, int> names = header_names();
  ASSERT_EQ(names.size(), std::size(kNames) + 32u);  // 89 scan codes, 25 key codes, 7 extended-key bits
  for (const NamedKey& n : kNames) EXPECT_EQ(names.at(n.name), n.scan) << n.name;
  EXPECT_EQ(names.at("KEY_LEFT"), KEY_LEFT);
  EXPECT_EQ(names.at("KEY_RELEASED"), KEY_RELEASED);
}

TEST(KeyTables, EveryDocumentGivesTheHeadersValues) {
  const std::map<std::string, int> header = header_names();
  std::vector<fs::path> documents = {fs::path(PDS_SOURCE_DIR) / "README.md"};
  for (const auto& entry : fs::directory_iterator(fs::path(PDS_SOURCE_DIR) / "docs"))
    if (entry.path().extension() == ".md") documents.push_back(entry.path());
  int mentions = 0;
  for (const fs::path& document : documents) {
    for (const auto& [name, value] : document_names(read_file(document))) {
      ++mentions;
      ASSERT_TRUE(header.count(name)) << document.filename() << " names " << name << ", which kb.h does not";
      EXPECT_EQ(value, header.at(name)) << document.filename() << " gives " << name << " as " << value;
    }
  }
  EXPECT_GT(mentions, 0);
}

// The programming guide's tables and the reference's main page list the keys; the guide's
// list every name of the header.
TEST(KeyTables, TheGuideListsEveryNameAndTheReferenceTheCommonOnes) {
  const std::map<std::string, int> header = header_names();
  const auto guide = document_names(read_file(fs::path(PDS_SOURCE_DIR) / "docs" / "programming.md"));
  for (const auto& [name, value] : header) EXPECT_TRUE(guide.count(name)) << "programming.md leaves out " << name;
  const auto reference = document_names(read_file(fs::path(PDS_SOURCE_DIR) / "docs" / "reference.md"));
  for (const char* name : {"SCAN_ESC", "SCAN_UP", "SCAN_LEFT", "SCAN_RIGHT", "SCAN_DOWN", "KEY_ESC", "KEY_UP",
                           "KEY_LEFT", "KEY_RIGHT", "KEY_DOWN"})
    EXPECT_TRUE(reference.count(name)) << "reference.md leaves out " << name;
}

}  // namespace
