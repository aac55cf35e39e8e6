// A flood of random keyboard bytes through the virtual PC's keyboard controller
// into the handler, with the main flow reading the queue now and then: whatever
// arrives, the queue and the held-key table keep their shape and the handler still
// translates a plain key press afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "zeq/kb_private.h"
#include "tests/support/machine.h"

namespace {

constexpr uint16_t kRelease = 32768;
constexpr uint16_t kEmpty = 16383;

// Characters 0 to 127 and the special codes 211 to 228, each possibly with the
// release bit; nothing else ever enters the queue.
bool is_key_code(uint16_t code) {
  const uint16_t key = code & ~kRelease;
  return key <= 127 || (key >= 211 && key <= 228);
}

int queued() { return static_cast<uint8_t>(__zeq_kb_end - __zeq_kb_start); }

void expect_invariants(uint64_t after_bytes) {
  for (int scan = 0; scan < 128; ++scan)
    ASSERT_TRUE(__zeq_kb_state[scan] == 0 || __zeq_kb_state[scan] == 1)
        << "held entry " << scan << " is " << int(__zeq_kb_state[scan]) << " after " << after_bytes << " bytes";
  ASSERT_LE(queued(), 255);
  for (uint8_t i = __zeq_kb_start; i != __zeq_kb_end; ++i)
    ASSERT_TRUE(is_key_code(__zeq_kb_buff[i])) << "code " << __zeq_kb_buff[i] << " after " << after_bytes << " bytes";
  ASSERT_TRUE(__zeq_caps_state == 0 || __zeq_caps_state == 1);
}

TEST(KeyboardFlood, MillionRandomBytesKeepQueueAndHeldKeysInShape) {
  kb_closedown();
  test_support::boot_silent_machine();
  for (auto& held : __zeq_kb_state) held = 0;
  kb_init();

  std::mt19937 random(20240601);
  constexpr uint64_t kBytes = 1000000;
  uint64_t times_full = 0;
  for (uint64_t n = 1; n <= kBytes; ++n) {
    vpc::host_queue_key_byte(static_cast<uint8_t>(random()));
    vpc::idle();
    // The main flow reads now and then through each reader, so that the queue is seen
    // both full and partly drained.
    switch (random() % 64) {
      case 0:
        if (kb_ext_key_hit()) {
          ASSERT_TRUE(is_key_code(kb_get_next_code()));
        }
        break;
      case 1:
        kb_key_hit();
        break;
      case 2:
        if (kb_ext_key_hit()) kb_get_next_ext_key();
        break;
      default:
        break;
    }
    if (n % 4096 == 0) expect_invariants(n);
    if (queued() == 255) ++times_full;
  }
  EXPECT_GT(times_full, 0u) << "the flood never filled the queue";
  expect_invariants(kBytes);

  // The queue gives up exactly the codes it counts, then reports itself empty.
  const int waiting = queued();
  for (int i = 0; i < waiting; ++i) ASSERT_TRUE(is_key_code(kb_get_next_code()));
  EXPECT_EQ(kb_get_next_code(), kEmpty);

  // Release every key (twice, so that a trailing E0h prefix is used up), then a plain
  // press of A is translated as ever. Scan code 96 has no release: its break byte
  // would be E0h, the prefix, and no keyboard sends a make code of 60h.
  constexpr int kNoRelease = 96;
  for (int round = 0; round < 2; ++round)
    for (int scan = 0; scan < 128; ++scan) {
      if (scan == kNoRelease) continue;
      vpc::host_queue_key_byte(static_cast<uint8_t>(scan | 0x80));
      vpc::idle();
    }
  kb_clear();
  for (int scan = 0; scan < 128; ++scan)
    if (scan != kNoRelease) {
      EXPECT_EQ(__zeq_kb_state[scan], 0) << scan;
    }
  for (uint8_t byte : {0x1E, 0x9E}) {
    vpc::host_queue_key_byte(byte);
    vpc::idle();
  }
  const uint16_t a = __zeq_caps_state ? 'A' : 'a';
  EXPECT_EQ(kb_get_next_code(), a);
  EXPECT_EQ(kb_get_next_code(), a + kRelease);
  EXPECT_EQ(kb_get_next_code(), kEmpty);
  kb_closedown();
}

}  // namespace
