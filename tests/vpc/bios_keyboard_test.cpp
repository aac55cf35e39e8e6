// The keyboard BIOS: its own IRQ 1 handler, which keeps keys for int 16h until a
// program installs a handler of its own; the translation of make codes into the
// keys it stores; its buffer; and the lock keys the machine boots with.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "tests/support/machine.h"
#include "zeq/kb_private.h"

namespace {

constexpr uint16_t kEmpty = 16383;  // kb_get_next_code with nothing queued
constexpr uint16_t kZeroFlag = 0x40;

void boot(std::optional<uint8_t> lock_keys = std::nullopt) {
  kb_closedown();
  vpc::Settings settings = test_support::silent_settings();
  settings.lock_keys = lock_keys;
  vpc::machine_boot(settings);
  for (auto& held : __zeq_kb_state) held = 0;
  __zeq_caps_state = 0;
  __zeq_last_ext = 0;
}

void type(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) vpc::host_queue_key_byte(b);
  vpc::idle();  // delivered at the next point where interrupts are taken
}

vpc::RealModeRegs int16(uint8_t function, uint16_t cx = 0) {
  vpc::RealModeRegs r;
  r.set_ah(function);
  r.cx = cx;
  vpc::real_mode_int(0x16, r);
  return r;
}

// Every key the buffer holds, taken with the extended read (AH=10h).
std::vector<uint16_t> take_all() {
  std::vector<uint16_t> keys;
  while (!(int16(0x11).flags & kZeroFlag)) keys.push_back(int16(0x10).ax);
  return keys;
}

std::vector<uint8_t> handler_bytes;
void program_handler() {
  handler_bytes.push_back(vpc::inportb(0x60));
  vpc::outportb(0x20, 0x20);
}

class BiosKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    boot();
    handler_bytes.clear();
  }
  void TearDown() override { kb_closedown(); }
};

TEST_F(BiosKeyboard, KeyTypedBeforeTheLibraryHandlerIsReadThroughInt16AndNeverReachesIt) {
  type({0x1E, 0x9E});  // A, before kb_init
  kb_init();
  vpc::idle();
  EXPECT_EQ(kb_get_next_code(), kEmpty);

  vpc::RealModeRegs peek = int16(0x01);
  EXPECT_FALSE(peek.flags & kZeroFlag);
  EXPECT_EQ(peek.ax, 0x1E61);
  EXPECT_EQ(int16(0x00).ax, 0x1E61);
  EXPECT_TRUE(int16(0x01).flags & kZeroFlag);

  type({0x30, 0xB0});  // B, after it: the library's, not the BIOS's
  EXPECT_EQ(kb_get_next_code(), 'b');
  EXPECT_TRUE(int16(0x01).flags & kZeroFlag);
}

TEST_F(BiosKeyboard, TheBiosHasTheKeyboardAgainOnceTheProgramsHandlerIsRemoved) {
  vpc::InterruptVector old_vector, mine;
  ASSERT_TRUE(vpc::get_protected_mode_vector(9, old_vector));
  mine.handler = program_handler;
  vpc::allocate_iret_wrapper(mine);
  vpc::set_protected_mode_vector(9, mine);
  type({0x10});
  vpc::set_protected_mode_vector(9, old_vector);
  type({0x11});
  EXPECT_EQ(handler_bytes, (std::vector<uint8_t>{0x10}));
  EXPECT_EQ(take_all(), (std::vector<uint16_t>{0x1177}));  // w
}

TEST_F(BiosKeyboard, MakeCodesBecomeTheKeysOfTheUsLayout) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> keys;  // as AH=10h gives them
  };
  const Case cases[] = {
      {"a, released", {0x1E, 0x9E}, {0x1E61}},
      {"Left Shift + a", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}},
      {"Right Shift + 1", {0x36, 0x02, 0xB6}, {0x0221}},
      {"Caps Lock, a, 1", {0x3A, 0xBA, 0x1E, 0x02}, {0x1E41, 0x0231}},
      {"Caps Lock + Shift + a", {0x3A, 0xBA, 0x2A, 0x1E}, {0x1E61}},
      {"Ctrl + c", {0x1D, 0x2E, 0x9D}, {0x2E03}},
      {"Alt + x, Alt + 1", {0x38, 0x2D, 0x02, 0xB8}, {0x2D00, 0x7800}},
      {"Enter, Escape, Space", {0x1C, 0x01, 0x39}, {0x1C0D, 0x011B, 0x3920}},
      {"F1, Shift + F1, F12", {0x3B, 0x2A, 0x3B, 0xAA, 0x58}, {0x3B00, 0x5400, 0x8600}},
      {"grey Up, grey Enter", {0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x1C}, {0x48E0, 0xE00D}},
      {"the grey cursor keys",
       {0xE0, 0x47, 0xE0, 0x49, 0xE0, 0x4B, 0xE0, 0x4D, 0xE0, 0x4F, 0xE0, 0x50, 0xE0, 0x51, 0xE0, 0x52, 0xE0, 0x53},
       {0x47E0, 0x49E0, 0x4BE0, 0x4DE0, 0x4FE0, 0x50E0, 0x51E0, 0x52E0, 0x53E0}},
      {"keypad slash, with Shift", {0xE0, 0x35, 0x2A, 0xE0, 0x35, 0xAA}, {0xE02F, 0xE02F}},
      {"Ctrl + grey Enter, slash, Left, Up", {0x1D, 0xE0, 0x1C, 0xE0, 0x35, 0xE0, 0x4B, 0xE0, 0x48, 0x9D},
       {0xE00A, 0x9500, 0x73E0, 0x8DE0}},
      {"Alt + grey Enter, slash, Home, Delete", {0x38, 0xE0, 0x1C, 0xE0, 0x35, 0xE0, 0x47, 0xE0, 0x53, 0xB8},
       {0xA600, 0xA400, 0x9700, 0xA300}},
      {"Ctrl + keypad Left and 5", {0x1D, 0x4B, 0x4C, 0x9D}, {0x7300, 0x8F00}},
      {"keypad 8 without and with Num Lock", {0x48, 0x45, 0xC5, 0x48}, {0x4800, 0x4838}},
      {"fake shift before grey Home", {0xE0, 0x2A, 0xE0, 0x47, 0xE0, 0xC7, 0xE0, 0xAA}, {0x47E0}},
      {"Pause, then q", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x10}, {0x1071}},
      {"a held: typematic repeats", {0x1E, 0x1E, 0x1E, 0x9E}, {0x1E61, 0x1E61, 0x1E61}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot();
    for (uint8_t b : c.bytes) type({b});
    EXPECT_EQ(take_all(), c.keys);
  }
}

TEST_F(BiosKeyboard, PlainReadsTurnGreyKeysIntoKeypadKeysAndSkipExtendedOnlyKeys) {
  type({0x58, 0xE0, 0x48, 0x1E});  // F12, grey Up, a
  EXPECT_EQ(int16(0x01).ax, 0x4800);  // F12 dropped on the way
  EXPECT_EQ(int16(0x00).ax, 0x4800);
  EXPECT_EQ(int16(0x00).ax, 0x1E61);

  // The keypad's Enter and slash as the main keys'; Ctrl + grey Up (8DE0h) and Alt +
  // keypad Enter (A600h) are extended keys and skipped; Ctrl + grey Left is 7300h.
  type({0xE0, 0x1C, 0xE0, 0x35, 0x1D, 0xE0, 0x48, 0xE0, 0x4B, 0x9D, 0x38, 0xE0, 0x1C, 0xB8, 0xE0, 0x53});
  std::vector<uint16_t> keys;
  while (!(int16(0x01).flags & kZeroFlag)) keys.push_back(int16(0x00).ax);
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x1C0D, 0x352F, 0x7300, 0x5300}));
  int16(0x05, 0x1CF0);  // a filler character: skipped by AH=00h, 00h in AL for AH=10h
  EXPECT_EQ(int16(0x11).ax, 0x1C00);
  EXPECT_TRUE(int16(0x01).flags & kZeroFlag);
}

TEST_F(BiosKeyboard, InsertTogglesItsStateOncePerPress) {
  struct Step {
    std::vector<uint8_t> bytes;
    uint8_t insert;  // bit 7 of 417h after them
  };
  const Step steps[] = {
      {{0xE0, 0x52}, 0x80},              // grey Insert
      {{0xE0, 0x52, 0xE0, 0x52}, 0x80},  // held: its repeats leave it
      {{0xE0, 0xD2}, 0x80},              // released
      {{0x52, 0xD2}, 0x00},              // the keypad's Insert
      {{0x45, 0xC5, 0x52, 0xD2}, 0x00},  // with Num Lock it is the keypad's 0
      {{0x38, 0xE0, 0x52, 0xE0, 0xD2, 0xB8}, 0x00},  // Alt + Insert: A200h, no toggle
  };
  for (const Step& s : steps) {
    for (uint8_t b : s.bytes) type({b});
    EXPECT_EQ(vpc::conventional_memory()[0x417] & 0x80, s.insert) << "after " << s.bytes.size() << " bytes";
  }
  EXPECT_EQ(take_all(), (std::vector<uint16_t>{0x52E0, 0x52E0, 0x52E0, 0x5200, 0x5230, 0xA200}));
}

TEST_F(BiosKeyboard, LockKeysToggleTheirFlagsOncePerPressAndShiftKeysWhileHeld) {
  type({0x3A, 0x3A, 0x3A});  // Caps Lock held: the repeats do not toggle it again
  EXPECT_EQ(int16(0x02).al(), 0x40);
  EXPECT_EQ(int16(0x12).ah() & 0x40, 0x40);  // held
  type({0xBA, 0x2A, 0x1D});
  EXPECT_EQ(int16(0x02).al(), 0x40 | 0x02 | 0x04);
  type({0xAA, 0x9D, 0x3A, 0xBA});
  EXPECT_EQ(int16(0x02).al(), 0);
  EXPECT_TRUE(take_all().empty());
}

TEST_F(BiosKeyboard, AFullBufferKeepsFifteenKeysAndLosesTheRest) {
  for (int i = 0; i < 17; ++i) type({static_cast<uint8_t>(0x02 + i % 9)});  // 1 to 9, again
  EXPECT_EQ(int16(0x05, 0x1E61).al(), 1);  // no room either for a stored key
  std::vector<uint16_t> keys = take_all();
  ASSERT_EQ(keys.size(), 15u);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i] >> 8, 0x02 + static_cast<int>(i % 9));

  // Round the ring a second time: head and tail wrap from 3Ch to 1Eh.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(int16(0x05, static_cast<uint16_t>(0x3920 + i)).al(), 0);
  keys = take_all();
  ASSERT_EQ(keys.size(), 10u);
  EXPECT_EQ(keys.back(), 0x3929);
}

// ---- The lock keys at boot ---------------------------------------------------------------

TEST(BiosLockKeys, CapsLockOnAtBootGivesTheLibraryCapsStateOne) {
  boot(0x40);
  EXPECT_EQ(vpc::conventional_memory()[0x417], 0x40);
  kb_init();
  EXPECT_EQ(__zeq_caps_state, 1u);
  type({0x1E, 0x9E});
  EXPECT_EQ(kb_get_next_code(), 'A');
  kb_closedown();

  boot(0x20);  // Num Lock alone leaves Caps Lock off
  kb_init();
  EXPECT_EQ(__zeq_caps_state, 0u);
  kb_closedown();
}

TEST(BiosLockKeys, HeadlessRunsTakeThemFromVpcLocks) {
  struct Case {
    const char* value;
    uint8_t flags;
  };
  for (Case c : {Case{"none", 0x00}, Case{"caps", 0x40}, Case{"num,caps", 0x60}, Case{"scroll", 0x10}}) {
    SCOPED_TRACE(c.value);
    setenv("VPC_LOCKS", c.value, 1);
    EXPECT_EQ(vpc::settings_from_environment().lock_keys, std::optional<uint8_t>(c.flags));
  }
  unsetenv("VPC_LOCKS");
  EXPECT_FALSE(vpc::settings_from_environment().lock_keys.has_value());
  for (const char* bad : {"", "capslock", "caps,", "caps num"}) {
    SCOPED_TRACE(bad);
    EXPECT_EXIT(
        {
          setenv("VPC_LOCKS", bad, 1);
          vpc::settings_from_environment();
        },
        ::testing::ExitedWithCode(2), "VPC_LOCKS=.* is not valid");
  }
}

}  // namespace
