// The Sound Blaster 16 and the DMA controllers as a DOS program drives them: the DSP's
// answers, the mixer's registers, the DMA channel's count at the machine's times, the
// terminal count, IRQ 5 at each block's end through the 8259, and the DOS memory and
// environment a program finds the card with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/machine.h"
#include "tests/support/sound_blaster.h"
#include "vpc/machine.h"
#include "vpc/observe.h"

namespace {

using namespace test_support;

constexpr uint64_t kNs = 1000000000;

TEST(SoundBlasterDsp, AnswersAsVersion405) {
  boot_silent_machine();
  ASSERT_TRUE(dsp_reset());
  dsp_write(0xE1);
  EXPECT_EQ(dsp_read(), 4);
  EXPECT_EQ(dsp_read(), 5);
  dsp_write(0xE0);
  dsp_write(0x5A);
  EXPECT_EQ(dsp_read(), 0xA5);
  dsp_write(0xE4);
  dsp_write(0x3C);
  dsp_write(0xE8);
  EXPECT_EQ(dsp_read(), 0x3C);
  dsp_write(0xD8);
  EXPECT_EQ(dsp_read(), 0x00);  // the reset leaves the speaker off
  dsp_write(0xD1);
  dsp_write(0xD8);
  EXPECT_EQ(dsp_read(), 0xFF);
  EXPECT_FALSE(vpc::inportb(kDsp + 0xE) & 0x80);  // nothing more to read
  // The mixer: its jumpers, its volumes at reset, the old registers' view of the new.
  EXPECT_EQ(mixer_read(0x80), 0x02);
  EXPECT_EQ(mixer_read(0x81), 0x22);
  EXPECT_EQ(mixer_read(0x30), 24 << 3);
  mixer_write(0x22, 0xF3);
  EXPECT_EQ(mixer_read(0x30), 0xF8);
  EXPECT_EQ(mixer_read(0x31), 0x38);
  EXPECT_EQ(mixer_read(0x22), 0xF3);
  mixer_write(0x00, 0);
  EXPECT_EQ(mixer_read(0x31), 24 << 3);
}

// What a program reads to find the card, on each kind of machine.
TEST(SoundBlasterDsp, TheProfilesSayWhetherThereIsACard) {
  boot_silent_machine();
  ASSERT_NE(vpc::dos_environment("BLASTER"), nullptr);
  EXPECT_STREQ(vpc::dos_environment("BLASTER"), "A220 I5 D1 H5 T6");
  EXPECT_EQ(vpc::dos_environment("BLAST"), nullptr);
  for (const char* profile : {"nosb", "nosound"}) {
    SCOPED_TRACE(profile);
    boot_silent_machine(profile);
    EXPECT_EQ(vpc::dos_environment("BLASTER"), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dsp_reset());  // the open bus: nothing answers
    testing::internal::GetCapturedStderr();
  }
  boot_silent_machine("nosb");
  EXPECT_EQ(vpc::inportb(0x61) & 0xC0, 0);  // the speaker's port is there
  testing::internal::CaptureStderr();
  boot_silent_machine("nosound");
  EXPECT_EQ(vpc::inportb(0x61), 0xFF);      // and here it is not
  EXPECT_NE(testing::internal::GetCapturedStderr().find("061h"), std::string::npos);
}

// A buffer of DOS memory at a 64 KiB page's start, for the DMA.
uint32_t dma_buffer(size_t bytes) {
  uint16_t segment = 0;
  vpc::Selector selector = 0;
  EXPECT_TRUE(vpc::allocate_dos_memory(static_cast<uint16_t>((2 * bytes + 15) / 16), segment, selector));
  const uint32_t start = uint32_t{segment} * 16;
  const uint32_t page_end = (start | 0xFFFF) + 1;
  return start + bytes <= page_end ? start : page_end;
}

struct Interrupts {
  std::vector<uint64_t> at;
  std::vector<uint16_t> counts;
  int channel = 1;
  bool sixteen = false;
};
Interrupts irq;

void card_interrupt() {
  irq.at.push_back(vpc::machine_time_ns());
  irq.counts.push_back(dma_count(irq.channel));
  EXPECT_EQ(mixer_read(0x82), irq.sixteen ? 2 : 1);
  vpc::inportb(irq.sixteen ? kDsp + 0xF : kDsp + 0xE);
  vpc::outportb(0x20, 0x20);
}

void install_card_interrupt(int channel, bool sixteen) {
  irq = Interrupts{};
  irq.channel = channel;
  irq.sixteen = sixteen;
  vpc::InterruptVector v;
  v.handler = card_interrupt;
  ASSERT_TRUE(vpc::allocate_iret_wrapper(v));
  ASSERT_TRUE(vpc::set_protected_mode_vector(0x0D, v));
  vpc::outportb(0x21, vpc::inportb(0x21) & ~0x20);  // IRQ 5 unmasked
}

// The time from which frame n plays, a transfer having started at `start` at `rate`.
uint64_t frame_time(uint64_t start, uint64_t n, uint64_t rate) { return start + (n * kNs + rate - 1) / rate; }

// 8-bit single cycle at 10000 Hz: the count goes down a byte a frame at the frames'
// times, IRQ 5 comes once at the block's end, and the channel, at its terminal count,
// masks itself and says so in the status register.
TEST(SoundBlasterDma, SingleCycleCountsDownAtTheRateAndInterruptsOnceAtItsEnd) {
  boot_silent_machine();
  ASSERT_TRUE(dsp_reset());
  install_card_interrupt(1, false);
  const uint32_t buffer = dma_buffer(1000);
  dma_program(1, buffer, 1000, false);
  dsp_write(0x41);
  dsp_write(0x27);
  dsp_write(0x10);  // 10000 Hz
  dsp_write(0x14);
  dsp_write(0xE7);
  const uint64_t start = vpc::machine_time_ns();
  vpc::outportb(kDsp + 0xC, 0x03);  // 1000 bytes: the transfer starts with this write
  for (uint64_t ms : {7, 30, 66}) {
    vpc::advance_machine_clock(frame_time(start, ms * 10, 10000) - vpc::machine_time_ns() + 50000);
    vpc::outportb(0x0C, 0);
    const uint64_t read_at = vpc::machine_time_ns() + 1000;  // the low byte's read, after the flip-flop's write
    const uint64_t frames = (read_at - start) * 10000 / kNs + 1;
    const uint8_t low = vpc::inportb(0x03);
    const uint16_t count = static_cast<uint16_t>(vpc::inportb(0x03) << 8 | low);
    EXPECT_EQ(count, 999 - frames) << ms << " ms";
  }
  EXPECT_EQ(vpc::inportb(0x08) & 0x02, 0);  // no terminal count yet
  vpc::advance_machine_clock(frame_time(start, 1000, 10000) - vpc::machine_time_ns() + 30 * 1000000);
  ASSERT_EQ(irq.at.size(), 1u);
  EXPECT_EQ(irq.at[0], frame_time(start, 1000, 10000));
  EXPECT_EQ(irq.counts[0], 0xFFFF);            // every byte moved
  EXPECT_EQ(vpc::inportb(0x08) & 0x02, 0x02);  // channel 1's terminal count
  EXPECT_EQ(vpc::inportb(0x08) & 0x02, 0);     // cleared by the read
}

// 16-bit stereo auto-init through DMA 5 over a buffer of two blocks: an interrupt at
// every block's end, the channel's count (in words) a block further each time, until
// exit auto-init (D9h) ends the transfer with the block playing.
TEST(SoundBlasterDma, AutoInitInterruptsAtEveryBlockEndUntilExit) {
  boot_silent_machine();
  ASSERT_TRUE(dsp_reset());
  install_card_interrupt(5, true);
  constexpr uint32_t kFrames = 441;  // a block: 10 ms at 44100 Hz, 882 words
  const uint32_t buffer = dma_buffer(4 * kFrames * 2);
  dma_program(5, buffer, 4 * kFrames, true);
  dsp_write(0x41);
  dsp_write(0xAC);
  dsp_write(0x44);
  dsp_write(0xB6);
  dsp_write(0x30);  // signed stereo
  dsp_write(static_cast<uint8_t>(2 * kFrames - 1));
  const uint64_t start = vpc::machine_time_ns();
  vpc::outportb(kDsp + 0xC, static_cast<uint8_t>((2 * kFrames - 1) >> 8));
  vpc::advance_machine_clock(frame_time(start, 5 * kFrames, 44100) - vpc::machine_time_ns() + 1000000);
  ASSERT_EQ(irq.at.size(), 5u);
  for (uint64_t b = 0; b < 5; ++b) {
    EXPECT_EQ(irq.at[b], frame_time(start, (b + 1) * kFrames, 44100)) << "block " << b;
    // The next block's first frame is read as the interrupt comes: one frame's words more.
    EXPECT_EQ(irq.counts[b], (4 * kFrames - 1 - ((b + 1) * 2 * kFrames + 2) % (4 * kFrames))) << "block " << b;
  }
  dsp_write(0xD9);  // the present block (the sixth) is the last
  vpc::advance_machine_clock(40 * 1000000);
  EXPECT_EQ(irq.at.size(), 6u);
  EXPECT_EQ(irq.at.back(), frame_time(start, 6 * kFrames, 44100));
}

// Pause holds the transfer and its interrupt; continue goes on where it was.
TEST(SoundBlasterDma, PauseHoldsTheCountAndTheInterrupt) {
  boot_silent_machine();
  ASSERT_TRUE(dsp_reset());
  install_card_interrupt(1, false);
  dma_program(1, dma_buffer(200), 200, true);
  dsp_write(0x40);
  dsp_write(156);  // 1000000 / 100 = 10000 Hz
  dsp_write(0x48);
  dsp_write(99);
  dsp_write(0);
  dsp_write(0x1C);  // 8-bit auto-init, blocks of 100 bytes: 10 ms
  vpc::advance_machine_clock(5 * 1000000);
  dsp_write(0xD0);
  const uint16_t held = dma_count(1);
  vpc::advance_machine_clock(50 * 1000000);
  EXPECT_EQ(dma_count(1), held);
  EXPECT_TRUE(irq.at.empty());
  const uint64_t resumed = vpc::machine_time_ns();
  dsp_write(0xD4);
  vpc::advance_machine_clock(20 * 1000000);
  ASSERT_FALSE(irq.at.empty());
  EXPECT_NEAR(static_cast<double>(irq.at[0] - resumed), 5e6, 0.2e6);  // the block's other half
}

TEST(DosMemory, BlocksLieBelowA0000hApartWithTheirOwnSelectors) {
  boot_silent_machine();
  uint16_t a = 0, b = 0, c = 0;
  vpc::Selector sa = 0, sb = 0, sc = 0;
  ASSERT_TRUE(vpc::allocate_dos_memory(0x1000, a, sa));  // 64 KiB
  ASSERT_TRUE(vpc::allocate_dos_memory(0x0100, b, sb));
  EXPECT_GE(a, 0x2000);
  EXPECT_GE(b, a + 0x1000);
  EXPECT_LE(uint32_t{b} + 0x100, 0xA000u);
  const char text[] = "sound";
  vpc::copy_to_selector(sb, 0, text, sizeof text);
  EXPECT_EQ(std::memcmp(vpc::conventional_memory() + b * 16, text, sizeof text), 0);
  EXPECT_FALSE(vpc::allocate_dos_memory(0x8000, c, sc));  // more than is free
  ASSERT_TRUE(vpc::free_dos_memory(sa));
  EXPECT_FALSE(vpc::free_dos_memory(sa));
  ASSERT_TRUE(vpc::allocate_dos_memory(0x0800, c, sc));
  EXPECT_EQ(c, a);  // the first room that holds it
}

}  // namespace
