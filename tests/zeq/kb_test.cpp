// The keyboard handler fed byte by byte through the virtual PC's keyboard
// controller, and the readers of its queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the trace's depth
#include "zeq/kb_private.h"
#include "zeq/misc_private.h"
#include "tests/support/keyboard.h"
#include "tests/support/machine.h"

namespace {

// Added to a key's code when the key is let go: 'a' is queued as 97 on the press and as 97 + 32768
// = 32865 on the release.
constexpr uint16_t kRelease = 32768;
// No key has this code: presses end at 228 and releases start at 32768.
constexpr uint16_t kEmpty = 16383;

// The handler is not installed by SetUp. Each test calls kb_init itself, so it can first look at
// the uninstalled state or prepare what kb_init reads.
class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { test_support::fresh_keyboard(); }
  void TearDown() override { kb_closedown(); }

  // Each byte goes through the keyboard controller and reaches the handler at the
  // next point where the machine delivers interrupts.
  static void feed(std::initializer_list<uint8_t> bytes) {
    for (uint8_t byte : bytes) {
      vpc::host_queue_key_byte(byte);
      vpc::idle();
    }
  }

  // Puts codes straight into the queue, for codes the handler never makes.
  static void plant(std::initializer_list<uint16_t> codes) {
    // Codes still waiting are dropped, and the new ones start at slot 0. The end index has 8 bits,
    // so at most 255 codes can be planted: a 256th would wrap it to 0, equal to the start, and the
    // queue would look empty.
    __zeq_kb_start = 0;
    __zeq_kb_end = 0;
    uint8_t end = 0;
    for (uint16_t code : codes) __zeq_kb_buff[end++] = code;
    __zeq_kb_end = end;
  }

  // Needs the handler installed. Before kb_init the reader returns 0 and not kEmpty, so this loop
  // would not end.
  static std::vector<uint16_t> drain() {
    std::vector<uint16_t> codes;
    for (uint16_t code = kb_get_next_code(); code != kEmpty; code = kb_get_next_code()) codes.push_back(code);
    return codes;
  }
};

TEST_F(Keyboard, ReadersReturnZeroBeforeTheHandlerIsInstalled) {
  EXPECT_EQ(kb_get_next_code(), 0);
  EXPECT_EQ(kb_get_next_key(), 0);
  EXPECT_EQ(kb_get_next_ext_key(), 0);
  EXPECT_EQ(kb_key_hit(), 0);
  EXPECT_EQ(kb_ext_key_hit(), 0);
  EXPECT_EQ(kb_keydown(30), 0);
}

TEST_F(Keyboard, EmptyQueueGivesCode16383AtOnce) {
  kb_init();
  EXPECT_EQ(kb_get_next_code(), kEmpty);
  EXPECT_EQ(kb_ext_key_hit(), 0);
}

TEST_F(Keyboard, HandlerReadsPort60AndSendsEndOfInterruptForEveryByte) {
  kb_init();
  std::vector<std::pair<uint16_t, uint8_t>> accesses;
  // Only reads of the keyboard's data port and writes to the interrupt controller are kept, in the
  // order they happen. Each byte must be read and then acknowledged with 20h, the E0h prefix
  // included, or the controller would hold back the following keyboard interrupts.
  vpc::set_port_tap([&](uint16_t port, uint8_t value, bool is_write) {
    if (port == 0x60 && !is_write) accesses.push_back({port, value});
    if (port == 0x20 && is_write) accesses.push_back({port, value});
  });
  feed({0xE0, 0x48, 0xE0, 0xC8});
  // The tap refers to the local vector, so it is removed before that goes out of scope.
  vpc::set_port_tap(nullptr);
  const std::vector<std::pair<uint16_t, uint8_t>> expected = {
      {0x60, 0xE0}, {0x20, 0x20}, {0x60, 0x48}, {0x20, 0x20},
      {0x60, 0xE0}, {0x20, 0x20}, {0x60, 0xC8}, {0x20, 0x20}};
  EXPECT_EQ(accesses, expected);
}

struct KeyCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> codes;
};

class KeyCodes : public Keyboard, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCodes, BytesQueueTheseCodes) {
  kb_init();
  for (uint8_t byte : GetParam().bytes) feed({byte});
  EXPECT_EQ(drain(), GetParam().codes) << GetParam().what;
}

// A release byte is the press byte with bit 7 set: 1Eh presses A and queues 97, 9Eh releases it
// and queues 97 + 32768. Shift, Ctrl, Alt, arrows and function keys queue codes from 211 to 228,
// while Caps Lock queues nothing. The cases are named by index because GoogleTest does not allow
// the spaces and signs of the descriptions in a test name.
INSTANTIATE_TEST_SUITE_P(
    Translation, KeyCodes,
    ::testing::Values(
        KeyCase{"a pressed and released", {0x1E, 0x9E}, {97, 97 + kRelease}},
        KeyCase{"Left Shift held around A", {0x2A, 0x1E, 0x9E, 0xAA}, {211, 65, 65 + kRelease, 211 + kRelease}},
        KeyCase{"Right Shift and 1 give !", {0x36, 0x02}, {212, 33}},
        KeyCase{"Caps Lock with Shift: 1 stays 1, A is capital", {0x3A, 0xBA, 0x2A, 0x02, 0x1E},
                {211, 49, 65}},
        KeyCase{"Caps Lock gives capitals without Shift", {0x3A, 0xBA, 0x10}, {81}},
        KeyCase{"Ctrl and Alt change no character", {0x1D, 0x38, 0x1E}, {213, 214, 97}},
        KeyCase{"grey Up arrow as keypad Up", {0xE0, 0x48, 0xE0, 0xC8}, {218, 218 + kRelease}},
        KeyCase{"arrows and function keys", {0x4B, 0x4D, 0x50, 0x3B, 0x44}, {215, 216, 217, 219, 228}},
        KeyCase{"fake shift after E0h queues nothing", {0xE0, 0x2A, 0xE0, 0xAA}, {}},
        KeyCase{"print screen bytes are dropped", {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}, {}},
        KeyCase{"keys without a code queue nothing", {0x57, 0xD7, 0x47, 0x45}, {}},
        KeyCase{"keypad full stop is control code 16", {0x53}, {16}},
        KeyCase{"keypad 5 under Caps Lock is character 0", {0x3A, 0x4C, 0xCC}, {0, kRelease}},
        KeyCase{"backslash is no character key", {0x2B, 0xAB}, {}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(Keyboard, HeldKeyTableFollowsPressAndRelease) {
  kb_init();
  feed({0xE0, 0x48});
  EXPECT_EQ(kb_keydown(72), 1);  // the grey Up arrow shares the keypad Up's entry
  feed({0x57});
  EXPECT_EQ(kb_keydown(87), 1);  // F11 queues nothing but is held
  feed({0xE0, 0xC8});
  EXPECT_EQ(kb_keydown(72), 0);
  // The table has entries 0 to 127; a scan code outside it counts as not held.
  EXPECT_EQ(kb_keydown(128), 0);
  EXPECT_EQ(kb_keydown(-1), 0);
}

TEST_F(Keyboard, FakeShiftLeavesHeldShiftAlone) {
  kb_init();
  feed({0x2A});
  feed({0xE0, 0xAA});  // sent before a grey key while Shift is held
  EXPECT_EQ(kb_keydown(42), 1);
  // A fake press is ignored like the fake release, and the prefix covers one byte only: the plain
  // AAh that follows is the real release of Left Shift.
  feed({0xE0, 0x2A});
  feed({0xAA});
  EXPECT_EQ(kb_keydown(42), 0);
  EXPECT_EQ(drain(), (std::vector<uint16_t>{211, 211 + kRelease}));
}

TEST_F(Keyboard, CapsLockTogglesOnEachPressAndItsReleaseQueuesNothing) {
  kb_init();
  feed({0x3A, 0xBA});
  // The state is looked at after press and release together. If the release toggled as well, it
  // would already be back at 0.
  EXPECT_EQ(__zeq_caps_state, 1u);
  EXPECT_EQ(kb_ext_key_hit(), 0);
  feed({0x3A, 0xBA});
  EXPECT_EQ(__zeq_caps_state, 0u);
  EXPECT_EQ(kb_ext_key_hit(), 0);
}

TEST_F(Keyboard, CapsLockStateIsTakenFromTheBiosAtInstall) {
  // Bit 6 of the BIOS keyboard flags at 417h is Caps Lock. It has to be set before kb_init, which
  // takes the state over from there.
  vpc::conventional_memory()[0x417] |= 0x40;
  kb_init();
  EXPECT_EQ(__zeq_caps_state, 1u);
  feed({0x1E});
  EXPECT_EQ(kb_get_next_code(), 65);
}

// 150 keys pressed and released make 300 codes, and the queue holds 255, so the oldest 45 are
// lost. The first one left is number 45 counting from 0, the release of the 23rd key, 't'.
TEST_F(Keyboard, FullQueueKeepsTheNewest255CodesInOrder) {
  kb_init();
  const uint8_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};  // q w e r t y
  std::vector<uint16_t> queued;
  for (int i = 0; i < 150; ++i) {
    const uint8_t scan = scans[i % 6];
    feed({scan, static_cast<uint8_t>(scan | 0x80)});
    const uint16_t character = __zeq_ascii_tab[scan];
    queued.push_back(character);
    queued.push_back(static_cast<uint16_t>(character + kRelease));
  }
  const std::vector<uint16_t> newest(queued.end() - 255, queued.end());
  EXPECT_EQ(drain(), newest);
}

TEST_F(Keyboard, NextKeyDropsNonCharacterCodes) {
  kb_init();
  // Queued are Shift, Left arrow, 'A', the releases of A and Shift, and 'b'. The first read passes
  // over two codes to reach 'A', the second over both releases to reach 'b', which leaves the
  // queue empty.
  feed({0x2A, 0x4B, 0x1E, 0x9E, 0xAA, 0x30});
  EXPECT_EQ(kb_get_next_key(), 'A');
  EXPECT_EQ(kb_get_next_key(), 'b');
  EXPECT_EQ(kb_ext_key_hit(), 0);
}

TEST_F(Keyboard, KeyHitLooksOnlyForCharacterCodesAndTakesNothing) {
  kb_init();
  // Shift and an arrow pressed and released: three codes wait, none of them a character, so the
  // two tests for a waiting key must differ.
  feed({0x2A, 0x4B, 0xCB});
  EXPECT_EQ(kb_key_hit(), 0);
  EXPECT_EQ(kb_ext_key_hit(), 1);
  feed({0x1E});
  EXPECT_EQ(kb_key_hit(), 1);
  EXPECT_EQ(drain(), (std::vector<uint16_t>{211, 215, 215 + kRelease, 65}));
}

TEST_F(Keyboard, ExtendedKeyCarriesArrowAndModifierBits) {
  kb_init();
  // The Ctrl press is not returned by itself but adds 16384 to the key after it; the Left arrow is
  // 1024, together 17408. Shift adds 32768 and Alt 8192 in the same way, and a release takes the
  // bit away again.
  feed({0x1D, 0x4B});
  EXPECT_EQ(kb_get_next_ext_key(), 16384 + 1024);
  feed({0x9D, 0xCB, 0x2A, 0x1E});
  EXPECT_EQ(kb_get_next_ext_key(), 32768 + 65);
  feed({0xAA, 0x38, 0xE0, 0x48, 0x30});
  EXPECT_EQ(kb_get_next_ext_key(), 8192 + 4096);  // an arrow is reported on its own
  EXPECT_EQ(kb_get_next_ext_key(), 8192 + 'b');
}

TEST_F(Keyboard, ClearEmptiesTheQueueAndReadsModifiersFromHeldKeys) {
  kb_init();
  feed({0x1D, 0x1E});
  // The Ctrl press is thrown away with the queue while the key is still down. The flag must
  // therefore come from the held-key table, or the next extended key would lack its Ctrl bit.
  kb_clear();
  EXPECT_EQ(kb_get_next_code(), kEmpty);
  EXPECT_EQ(__zeq_ctrl_press, 1);
  EXPECT_EQ(__zeq_alt_press, 0);
  EXPECT_EQ(kb_keydown(29), 1);  // the held-key table is kept
}

TEST_F(Keyboard, InstallingTwiceAndRemovingTwiceIsHarmless) {
  kb_init();
  kb_init();
  feed({0x1E});
  kb_closedown();
  kb_closedown();
  EXPECT_EQ(kb_get_next_code(), 0);
  // The A from the first installation was never read. A new installation starts with an empty
  // queue, so the first code is 98 and not 97.
  kb_init();
  feed({0x30});
  EXPECT_EQ(kb_get_next_code(), 98);
}

TEST_F(Keyboard, ReadersTakeCodesUpTo210AsCharacters) {
  kb_init();
  // Nothing here is a character: 211 and 228 are the ends of the special range, and 210 carries
  // the release bit.
  plant({211, 228, 210 + kRelease});
  EXPECT_EQ(kb_key_hit(), 0);
  // A trailing 'x' keeps a reader that wrongly drops 210 from waiting for ever.
  plant({211, 228, 210 + kRelease, 210, 'x'});
  EXPECT_EQ(kb_key_hit(), 1);
  EXPECT_EQ(kb_get_next_key(), static_cast<signed char>(210));  // the low 8 bits, signed
  EXPECT_EQ(kb_get_next_code(), 'x');
  // 211 is left out this time, because the extended reader would take it as a Shift press and add
  // 32768 to the result. It returns 210 whole, where kb_get_next_key gives 210 - 256 = -46.
  plant({228, 210 + kRelease, 210, 'x'});
  EXPECT_EQ(kb_get_next_ext_key(), 210);
}

// The handler picks the capital when the key arrives, but the extended reader keeps modifier flags
// of its own, set by the codes it takes from the queue. A can thus come out as a capital without
// the Shift bit.
TEST_F(Keyboard, ExtendedKeyReadsHeldModifiersOnceTheQueueIsEmpty) {
  kb_init();
  feed({0x2A});
  EXPECT_EQ(kb_get_next_code(), 211);  // the Shift press never reaches the extended reader
  feed({0x1E, 0x30});
  EXPECT_EQ(kb_get_next_ext_key(), 'A');  // B still waits: the flags stay as they were
  EXPECT_EQ(kb_get_next_ext_key(), 'B');  // the queue is now empty: Shift is read as held
  feed({0x2E});
  EXPECT_EQ(kb_get_next_ext_key(), 32768 + 'C');
}

TEST_F(Keyboard, InitReadsTheShiftFlagsPinsTheHandlersMemoryAndInstallsIt) {
  kb_init();
  ASSERT_FALSE(vpc::bios_calls().empty());
  EXPECT_EQ(vpc::bios_calls().front().number, 0x16);
  // The high byte of AX is AH, the function number; 02h of interrupt 16h returns the shift flags.
  EXPECT_EQ(vpc::bios_calls().front().ax >> 8, 0x02);
  const auto at = [](const volatile void* p) { return reinterpret_cast<uintptr_t>(p); };
  // The memory the handler touches, in the order kb_init pins it, since the comparison below goes
  // by position. The queue's 512 bytes are 256 codes of two bytes each. Memory used inside an
  // interrupt has to be present at all times, so a variable newly used by the handler belongs in
  // this list as well.
  const std::vector<std::pair<uintptr_t, size_t>> data = {
      {at(__zeq_kb_state), 128},   {at(__zeq_ascii_tab), 128},  {at(__zeq_shift_tab), 128},
      {at(__zeq_caps_tab), 128},   {at(__zeq_kb_buff), 512},    {at(&__zeq_kb_start), 1},
      {at(&__zeq_last_ext), 4},    {at(&__zeq_kb_end), 1},      {at(&__zeq_kb_initted), 4},
      {at(&__zeq_caps_state), 4}};
  const auto& locked = vpc::locked_regions();
  ASSERT_EQ(locked.size(), data.size() + 1);
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(std::make_pair(locked[i].address, locked[i].size), data[i]) << "region " << i;
  }
  EXPECT_EQ(locked.back().address, reinterpret_cast<uintptr_t>(&__zeq_keyint));  // the code
  // The size of the handler's code depends on how it is built, so only its presence is tested.
  EXPECT_GT(locked.back().size, 0u);
  EXPECT_EQ(__zeq_kb_new.handler, &__zeq_keyint);
  EXPECT_TRUE(__zeq_kb_new.wrapped);

  const size_t calls = vpc::bios_calls().size();
  kb_init();  // installed already: nothing is read or pinned again
  EXPECT_EQ(vpc::bios_calls().size(), calls);
  EXPECT_EQ(vpc::locked_regions().size(), data.size() + 1);
}

TEST_F(Keyboard, NoOperationIsTraced) {
  __zeq_debug_level = 2;
  ::testing::internal::CaptureStdout();
  kb_init();
  // This queues Shift, 'A', Left arrow and 'B'. The three readers below take the first three in
  // turn, so none of them is left waiting for a key.
  feed({0x2A, 0x1E, 0x4B, 0x30});
  kb_key_hit();
  kb_ext_key_hit();
  kb_keydown(42);
  kb_get_next_code();
  kb_get_next_key();
  kb_get_next_ext_key();
  kb_clear();
  kb_closedown();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // TearDown does not touch the debug level, so it is put back here for the tests that follow.
  __zeq_debug_level = 0;
  EXPECT_EQ(printed, "");
  EXPECT_EQ(__zeq_stack_end, 0);
}

TEST_F(Keyboard, RemovedHandlerNoLongerSeesBytes) {
  kb_init();
  kb_closedown();
  feed({0x1E});
  // Scan code 1Eh is entry 30. Neither the held-key table nor the queue may change once the
  // handler is removed.
  EXPECT_EQ(__zeq_kb_state[30], 0);
  EXPECT_EQ(__zeq_kb_end, __zeq_kb_start);
}

}  // namespace
