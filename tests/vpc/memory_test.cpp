// The virtual PC's memory: conventional memory and the transfer buffer, selectors
// with their bases and limits, the frame buffer behind a physical mapping, and the
// protection fault of an access outside a segment or outside mapped memory, and the
// BIOS data area's fields of the machine as a whole.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "tests/support/machine.h"

#include "zeq/misc_private.h"

namespace {

void boot(const char* profile = "vbe2") {
  test_support::boot_silent_machine(profile);
}

TEST(PlatformMemory, FirstMegabyteSelectorReachesConventionalMemoryFlat) {
  boot();
  vpc::Selector mb = vpc::first_megabyte_selector();
  vpc::far_poke32(mb, 0xA0000, 0x04030201u);
  EXPECT_EQ(vpc::conventional_memory()[0xA0000], 1);
  EXPECT_EQ(vpc::conventional_memory()[0xA0003], 4);
  EXPECT_EQ(vpc::far_peek16(mb, 0xA0001), 0x0302);
  EXPECT_EQ(vpc::far_peek8(mb, 0xA0003), 4);
  uintptr_t base = 1;
  ASSERT_TRUE(vpc::get_segment_base(mb, base));
  EXPECT_EQ(base, 0u);
  ASSERT_TRUE(vpc::get_segment_base(vpc::code_selector(), base));
  EXPECT_EQ(base, 0u);
  ASSERT_TRUE(vpc::get_segment_base(vpc::data_selector(), base));
  EXPECT_EQ(base, 0u);
}

// The equipment word and the memory size as the POST leaves them, and a tick count
// that starts at 0, so that every run counts the same.
TEST(PlatformMemory, BiosDataAreaHoldsTheEquipmentTheMemorySizeAndATickCountFromZero) {
  struct Case {
    const char* profile;
    uint16_t equipment;  // floppy, coprocessor, colour 80 x 25, and the PS/2 mouse if any
  };
  for (Case c : {Case{"vbe2", 0x0027}, Case{"nomouse", 0x0023}}) {
    SCOPED_TRACE(c.profile);
    boot(c.profile);
    vpc::Selector mb = vpc::first_megabyte_selector();
    EXPECT_EQ(vpc::far_peek16(mb, 0x410), c.equipment);
    EXPECT_EQ(vpc::far_peek16(mb, 0x413), 640);
    EXPECT_EQ(vpc::far_peek32(mb, 0x46C), 0u);
    for (uint32_t port = 0x400; port < 0x410; port += 2) EXPECT_EQ(vpc::far_peek16(mb, port), 0) << port;
  }
}

TEST(PlatformMemory, TransferBufferIsParagraphAlignedBelowOneMegabyteWithTheProfilesSize) {
  boot();
  uint32_t tb = vpc::transfer_buffer_address();
  EXPECT_EQ(tb % 16, 0u);
  EXPECT_LE(tb + vpc::transfer_buffer_size(), 0xA0000u);
  EXPECT_EQ(vpc::transfer_buffer_size(), 16384u);
  const char text[] = "through the transfer buffer";
  vpc::dos_put(text, sizeof text, tb);
  char back[sizeof text] = {};
  vpc::dos_get(tb, sizeof back, back);
  EXPECT_STREQ(back, text);

  boot("tb511");
  EXPECT_EQ(vpc::transfer_buffer_size(), 511u);
}

TEST(PlatformMemory, MappedFrameBufferIsReachedThroughADescriptorOfItsLinearAddress) {
  boot();
  uint32_t linear = 0;
  ASSERT_TRUE(vpc::map_physical_address(0xE0000000u, 64000, linear));
  EXPECT_GE(linear, 0x100000u);
  vpc::Selector sel = 0, other = 0;
  ASSERT_TRUE(vpc::allocate_descriptor(sel));
  ASSERT_TRUE(vpc::allocate_descriptor(other));
  EXPECT_NE(sel, other);
  ASSERT_TRUE(vpc::set_segment_base(sel, linear));
  ASSERT_TRUE(vpc::set_segment_limit(sel, 0xFFFF));
  uintptr_t base = 0;
  ASSERT_TRUE(vpc::get_segment_base(sel, base));
  EXPECT_EQ(base, linear);

  std::vector<uint8_t> picture(64000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
  vpc::copy_to_selector(sel, 0, picture.data(), picture.size());
  EXPECT_EQ(std::memcmp(vpc::frame_buffer_memory(), picture.data(), picture.size()), 0);
  vpc::far_poke8(sel, 63999, 0x5A);
  EXPECT_EQ(vpc::frame_buffer_memory()[63999], 0x5A);
  std::vector<uint8_t> back(320);
  vpc::copy_from_selector(sel, 320, back.data(), back.size());
  EXPECT_EQ(std::memcmp(back.data(), picture.data() + 320, 320), 0);
}

TEST(PlatformMemory, MappingFailsPerProfileAndWhereNoMemoryIs) {
  uint32_t linear = 0;
  boot();
  EXPECT_FALSE(vpc::map_physical_address(0xD0000000u, 64000, linear));
  EXPECT_FALSE(vpc::map_physical_address(0xE0000000u, 0, linear));
  boot("mapfail");
  EXPECT_FALSE(vpc::map_physical_address(0xE0000000u, 64000, linear));
}

TEST(PlatformMemory, FixedSelectorsCannotBeRebased) {
  boot();
  EXPECT_FALSE(vpc::set_segment_base(vpc::first_megabyte_selector(), 0x1000));
  EXPECT_FALSE(vpc::set_segment_limit(vpc::data_selector(), 0));
  uintptr_t base;
  EXPECT_FALSE(vpc::get_segment_base(0x1234, base));
}

TEST(PlatformMemory, LockedRegionsAreRecordedAndSucceed) {
  boot();
  static uint8_t table[128];
  uintptr_t base = 1;
  ASSERT_TRUE(vpc::get_segment_base(vpc::data_selector(), base));
  EXPECT_EQ(vpc::lock_linear_region(base + reinterpret_cast<uintptr_t>(table), sizeof table), 0);
  ASSERT_EQ(vpc::locked_regions().size(), 1u);
  EXPECT_EQ(vpc::locked_regions()[0].address, reinterpret_cast<uintptr_t>(table));
  EXPECT_EQ(vpc::locked_regions()[0].size, 128u);
  boot();
  EXPECT_TRUE(vpc::locked_regions().empty());
}

using PlatformMemoryDeathTest = ::testing::Test;

// The fault is SIGSEGV; under AddressSanitizer, whose handler takes SIGSEGV, the
// process ends with its failure status instead.
bool killed_by_protection_fault(int status) {
#if defined(__SANITIZE_ADDRESS__)
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return true;
#endif
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

// A selector over the 64000 bytes of the frame buffer mapped at E0000000h, its
// limit at 64 KiB.
vpc::Selector frame_buffer_selector() {
  uint32_t linear = 0;
  vpc::map_physical_address(0xE0000000u, 64000, linear);
  vpc::Selector sel = 0;
  vpc::allocate_descriptor(sel);
  vpc::set_segment_base(sel, linear);
  vpc::set_segment_limit(sel, 0xFFFF);
  return sel;
}

TEST_F(PlatformMemoryDeathTest, AccessBeyondTheLimitIsAProtectionFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        boot();
        const vpc::Selector sel = frame_buffer_selector();
        uint8_t row[320] = {};
        vpc::copy_to_selector(sel, 0xFFFF - 100, row, sizeof row);
      },
      killed_by_protection_fault, "general protection fault");
}

TEST_F(PlatformMemoryDeathTest, AccessInsideTheLimitButOutsideMappedMemoryIsAProtectionFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        boot();
        const vpc::Selector sel = frame_buffer_selector();
        vpc::far_poke32(sel, 64000, 0);  // the mapping is 64000 bytes long
      },
      killed_by_protection_fault, "general protection fault");
  EXPECT_EXIT(
      {
        boot();
        vpc::far_peek8(vpc::first_megabyte_selector(), 0x100000);
      },
      killed_by_protection_fault, "general protection fault");
  EXPECT_EXIT(
      {
        boot();
        char b[4];
        vpc::dos_get(0xFFFFE, 4, b);
      },
      killed_by_protection_fault, "general protection fault");
}

TEST_F(PlatformMemoryDeathTest, AnUnallocatedSelectorIsAProtectionFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        boot();
        vpc::far_peek8(0x0FFF, 0);
      },
      killed_by_protection_fault, "general protection fault");
}

}  // namespace
