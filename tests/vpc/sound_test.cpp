// The machine's sound as a program makes it: the PC speaker behind timer 2 and port
// 61h, heard in the headless host's WAV file at the tone's pitch and at the machine's
// times, and the same bytes on every run of the same input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/machine.h"
#include "tests/support/sound_blaster.h"
#include "tests/support/wav.h"
#include "vpc/machine.h"
#include "vpc/observe.h"

namespace {

namespace fs = std::filesystem;
using test_support::Wav;

constexpr uint64_t kMs = 1000000;

class SoundRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vpc_sound_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // A headless machine whose sound goes to `wav`, on a script that waits long enough.
  void boot(const std::string& wav, const char* profile = "vbe2") {
    std::ofstream(path("script.vpc")) << "wait ms 600000\n";
    vpc::Settings settings = test_support::silent_settings(profile);
    settings.host = "headless";
    test_support::boot_headless(settings, path("script.vpc"), "", path(wav));
  }
  // The run ends (a fresh silent machine takes its place) and its file is read.
  Wav finish(const std::string& wav) {
    test_support::boot_silent_machine();
    return test_support::read_wav(path(wav));
  }

  fs::path dir_;
};

// Timer 2 in mode 3 with a count, the gate and the speaker on: 1193182 / count Hz.
void speaker_tone(uint16_t count) {
  vpc::outportb(0x43, 0xB6);
  vpc::outportb(0x42, static_cast<uint8_t>(count));
  vpc::outportb(0x42, static_cast<uint8_t>(count >> 8));
  vpc::outportb(0x61, vpc::inportb(0x61) | 0x03);
}
void speaker_off() { vpc::outportb(0x61, vpc::inportb(0x61) & ~0x03); }

TEST_F(SoundRun, SpeakerToneOf440HzIsHeardAtItsPitchFromItsTimeOn) {
  boot("tone.wav");
  vpc::advance_machine_clock(100 * kMs);
  speaker_tone(2712);  // 439.97 Hz
  const uint64_t on = vpc::machine_time_ns();
  vpc::advance_machine_clock(1000 * kMs);
  speaker_off();
  vpc::advance_machine_clock(200 * kMs);
  const Wav w = finish("tone.wav");
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.bits, 16);
  const size_t start = on * 44100 / 1000000000;
  EXPECT_NEAR(test_support::measured_frequency(w, start + 4410, start + 44100), 440.0, 1.0);
  // Silence before the tone, silence once the blocker has settled after it.
  EXPECT_EQ(test_support::rms(w, 0, start - 1), 0.0);
  EXPECT_GT(test_support::rms(w, start + 441, start + 4410), 3000.0);
  EXPECT_LT(test_support::rms(w, start + 44100 + 8000, start + 44100 + 8800), 20.0);
  // Both channels alike; a sound of 1.3 s in all.
  for (size_t i = 0; i + 1 < w.samples.size(); i += 2) ASSERT_EQ(w.samples[i], w.samples[i + 1]);
  EXPECT_NEAR(static_cast<double>(w.samples.size() / 2), 1.3 * 44100, 50);
}

// The gate low holds timer 2's output high: the cone switched by bit 1 alone plays the
// program's own wave (here a square wave of 1 kHz made by switching every 500 us).
TEST_F(SoundRun, SpeakerSwitchedByBitOneAlonePlaysTheProgramsOwnWave) {
  boot("switched.wav");
  vpc::outportb(0x61, 0x00);
  const uint64_t start_ns = vpc::machine_time_ns();
  for (int half = 0; half < 2000; ++half) {
    vpc::outportb(0x61, half % 2 ? 0x00 : 0x02);
    vpc::advance_machine_clock(500000 - 2000);  // the two port accesses take their microseconds
  }
  const Wav w = finish("switched.wav");
  ASSERT_TRUE(w.ok);
  const size_t start = start_ns * 44100 / 1000000000;
  EXPECT_NEAR(test_support::measured_frequency(w, start + 2000, start + 40000), 1000.0 * 500 / (500 - 1), 2.0);
}

// Port 61h reads back its low bits, and bit 5 follows timer 2's output.
TEST(SystemPort, ReadsTheGateTheSpeakerAndTimerTwosOutput) {
  test_support::boot_silent_machine();
  EXPECT_EQ(vpc::inportb(0x61) & 0x0F, 0x01);  // as the BIOS leaves it
  speaker_tone(1000);                          // 500 clocks high, 500 low
  int high = 0, low = 0;
  for (int i = 0; i < 1000; ++i) {
    (vpc::inportb(0x61) & 0x20 ? high : low)++;
    vpc::advance_machine_clock(7000);
  }
  EXPECT_NEAR(high, 500, 30);
  EXPECT_NEAR(low, 500, 30);
  vpc::outportb(0x61, 0x02);  // gate low: the output stays high
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(vpc::inportb(0x61) & 0x20);
    vpc::advance_machine_clock(13000);
  }
  EXPECT_EQ(vpc::inportb(0x61) & 0x0F, 0x02);
}

// The card's samples reach the WAV file as they are: 16-bit stereo at 44100 Hz at full
// volume frame for frame, from the frame at which the transfer started; 8-bit mono at
// 11025 Hz each sample held for four frames, scaled to 16 bits; the mixer's volumes
// scale them, the speaker off (D3h) silences them.
TEST_F(SoundRun, SoundBlasterSamplesArePlayedFrameForFrameAtTheirTimes) {
  boot("card.wav");
  ASSERT_TRUE(test_support::dsp_reset());
  test_support::dsp_write(0xD1);
  for (uint8_t r = 0x30; r <= 0x33; ++r) test_support::mixer_write(r, 0xF8);
  uint16_t segment = 0;
  vpc::Selector selector = 0;
  ASSERT_TRUE(vpc::allocate_dos_memory(0x1000, segment, selector));
  const uint32_t buffer = ((uint32_t{segment} * 16) | 0xFFFF) + 1 - 0x8000;  // 32 KiB before a page's end
  std::vector<int16_t> ramp(4000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>((i % 2 ? -1 : 1) * static_cast<int>(i) * 8);
  std::memcpy(vpc::conventional_memory() + buffer, ramp.data(), ramp.size() * 2);
  test_support::dma_program(5, buffer, static_cast<uint32_t>(ramp.size()), false);
  for (uint8_t b : {0x41, 0xAC, 0x44, 0xB0, 0x30, 0x9F, 0x0F}) test_support::dsp_write(b);  // 4000 samples
  const uint64_t started = vpc::machine_time_ns() - 1000;  // at the last byte's write
  vpc::advance_machine_clock(100 * kMs);
  // 8-bit mono, 11025 Hz, at half volume (voice 26: -10 dB) on the left.
  for (size_t i = 0; i < 100; ++i) vpc::conventional_memory()[buffer + i] = static_cast<uint8_t>(128 + i);
  test_support::dma_program(1, buffer, 100, false);
  test_support::mixer_write(0x32, 26 << 3);
  for (uint8_t b : {0x41, 0x2B, 0x11, 0xC0, 0x00, 99, 0}) test_support::dsp_write(b);
  const uint64_t second = vpc::machine_time_ns() - 1000;
  vpc::advance_machine_clock(100 * kMs);
  test_support::dsp_write(0xD3);  // the speaker off: a third transfer is silent
  test_support::dma_program(1, buffer, 100, false);
  for (uint8_t b : {0xC0, 0x00, 99, 0}) test_support::dsp_write(b);
  vpc::advance_machine_clock(100 * kMs);
  const Wav w = finish("card.wav");
  ASSERT_TRUE(w.ok);
  const size_t first = (started * 44100 + 999999999) / 1000000000;  // the first frame starting after it
  for (size_t f = 0; f < 2000; ++f) {
    ASSERT_EQ(w.samples[2 * (first + f)], ramp[2 * f]) << "frame " << f;
    ASSERT_EQ(w.samples[2 * (first + f) + 1], ramp[2 * f + 1]) << "frame " << f;
  }
  EXPECT_EQ(w.samples[2 * (first + 2000)], 0);  // the block is over
  const size_t at = (second * 44100 + 999999999) / 1000000000;
  for (size_t f = 4; f < 396; ++f) {
    const int value = static_cast<int>((f - 1) / 4) * 256;  // rounding of the frames' times: a frame late at most
    const int next = value + 256;
    const int right = w.samples[2 * (at + f) + 1];
    ASSERT_TRUE(right == value || right == next) << "frame " << f << ": " << right;
    EXPECT_EQ(w.samples[2 * (at + f)], right * 10362 / 32768) << "frame " << f;
  }
  EXPECT_EQ(test_support::rms(w, at + 4410 + 100, at + 8820), 0.0);
}

TEST_F(SoundRun, SameInputGivesTheSameBytes) {
  std::vector<uint8_t> runs[2];
  for (auto& bytes : runs) {
    boot("again.wav");
    for (uint16_t count : {2712, 1356, 5424}) {
      speaker_tone(count);
      vpc::advance_machine_clock(137 * kMs + count);
      speaker_off();
      vpc::advance_machine_clock(29 * kMs);
    }
    finish("again.wav");
    bytes = test_support::file_bytes(path("again.wav"));
  }
  ASSERT_GT(runs[0].size(), 44u);
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
