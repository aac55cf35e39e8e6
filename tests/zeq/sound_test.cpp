// The sound unit: finding the card, the speaker or nothing on each kind of machine, the
// WAV loader's results on good and bad files, the voices, the mix the card plays (two
// voices against a mix computed here, read back from the headless host's WAV file), the
// speaker's tone, and the close-down the fatal path makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fatal_exit.h"
#include "tests/support/machine.h"
#include "tests/support/wav.h"
#include "vpc/machine.h"
#include "vpc/observe.h"
#include "zeq/jerror.h"
#include "zeq/jerror_private.h"
#include "zeq/sound.h"
#include "zeq/sound_private.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- WAV files made here -----------------------------------------------------------------
void put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put(Bytes& b, const char* text) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(text[i]));
}

struct WavSpec {
  uint16_t format = 1, channels = 1, bits = 16;
  uint32_t rate = 44100;
  Bytes data;
  bool extensible = false;
  Bytes before_data;  // chunks between "fmt " and "data"
};
WavSpec spec(uint16_t format, uint16_t channels, uint16_t bits, uint32_t rate, Bytes data) {
  WavSpec s;
  s.format = format;
  s.channels = channels;
  s.bits = bits;
  s.rate = rate;
  s.data = std::move(data);
  return s;
}

Bytes wav(const WavSpec& s) {
  Bytes fmt;
  put(fmt, s.extensible ? 0xFFFE : s.format, 2);
  put(fmt, s.channels, 2);
  put(fmt, s.rate, 4);
  put(fmt, s.rate * s.channels * s.bits / 8, 4);
  put(fmt, s.channels * s.bits / 8, 2);
  put(fmt, s.bits, 2);
  if (s.extensible) {
    put(fmt, 22, 2);
    put(fmt, s.bits, 2);
    put(fmt, 3, 4);
    put(fmt, s.format, 2);  // the subformat GUID's first two bytes
    fmt.insert(fmt.end(), 14, 0);
  }
  Bytes b;
  put(b, "RIFF");
  put(b, 0, 4);
  put(b, "WAVE");
  put(b, "fmt ");
  put(b, static_cast<uint32_t>(fmt.size()), 4);
  b.insert(b.end(), fmt.begin(), fmt.end());
  b.insert(b.end(), s.before_data.begin(), s.before_data.end());
  put(b, "data");
  put(b, static_cast<uint32_t>(s.data.size()), 4);
  b.insert(b.end(), s.data.begin(), s.data.end());
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  return b;
}

Bytes samples16(const std::vector<int16_t>& v) {
  Bytes b;
  for (int16_t s : v) put(b, static_cast<uint16_t>(s), 2);
  return b;
}

int load(const Bytes& file, sound_sample** out) { return sound_load_wav_mem(file.data(), file.size(), out); }

TEST(SoundWav, GoodFilesLoadAsSixteenBitFrames) {
  sound_sample* s = nullptr;
  // The worked example above the decoder: 8-bit mono at 8000 Hz.
  ASSERT_EQ(load(wav(spec(1, 1, 8, 8000, {0x80, 0xFF})), &s), WAV_OK);
  EXPECT_EQ(s->frames, 2u);
  EXPECT_EQ(s->rate, 8000u);
  EXPECT_EQ(s->channels, 1);
  EXPECT_EQ(s->data[0], 0);
  EXPECT_EQ(s->data[1], 32512);
  s = sound_free_sample(s);
  EXPECT_EQ(s, nullptr);
  // 16-bit stereo, extensible, with an odd-sized chunk to pass over first.
  WavSpec odd = spec(1, 2, 16, 22050, samples16({-32768, 32767, 5, -5}));
  odd.extensible = true;
  put(odd.before_data, "LIST");
  put(odd.before_data, 3, 4);
  odd.before_data.insert(odd.before_data.end(), {'a', 'b', 'c', 0});
  ASSERT_EQ(load(wav(odd), &s), WAV_OK);
  EXPECT_EQ(s->frames, 2u);
  EXPECT_EQ(s->channels, 2);
  EXPECT_EQ(std::vector<int16_t>(s->data, s->data + 4), (std::vector<int16_t>{-32768, 32767, 5, -5}));
  sound_free_sample(s);
}

TEST(SoundWav, BadFilesGiveTheirResultAndNoSample) {
  struct Case {
    const char* what;
    Bytes file;
    int result;
  };
  Bytes good = wav(spec(1, 1, 16, 11025, samples16({1, 2, 3, 4})));
  Bytes not_riff = good;
  not_riff[0] = 'X';
  Bytes data_first;
  put(data_first, "RIFF");
  put(data_first, 16, 4);
  put(data_first, "WAVE");
  put(data_first, "data");
  put(data_first, 0, 4);
  const Case cases[] = {
      {"empty", {}, WAV_NOT_WAV},
      {"not RIFF", not_riff, WAV_NOT_WAV},
      {"data before fmt", data_first, WAV_NOT_WAV},
      {"24 bits", wav(spec(1, 1, 24, 11025, Bytes(6, 0))), WAV_UNSUPPORTED},
      {"three channels", wav(spec(1, 3, 16, 11025, Bytes(12, 0))), WAV_UNSUPPORTED},
      {"96000 Hz", wav(spec(1, 1, 16, 96000, Bytes(4, 0))), WAV_UNSUPPORTED},
      {"floats", wav(spec(3, 1, 16, 11025, Bytes(4, 0))), WAV_UNSUPPORTED},
      {"no samples", wav(spec(1, 1, 16, 11025, Bytes{})), WAV_TRUNCATED},
      {"cut in its samples", Bytes(good.begin(), good.end() - 3), WAV_TRUNCATED},
      {"cut in its format", Bytes(good.begin(), good.begin() + 30), WAV_TRUNCATED},
      {"no data chunk", Bytes(good.begin(), good.begin() + 36), WAV_TRUNCATED},
  };
  for (const Case& c : cases) {
    sound_sample* s = reinterpret_cast<sound_sample*>(&s);  // never left so
    EXPECT_EQ(load(c.file, &s), c.result) << c.what;
    EXPECT_EQ(s, nullptr) << c.what;
  }
  sound_sample* s = nullptr;
  EXPECT_EQ(sound_load_wav("/nonexistent/sound.wav", &s), WAV_CANNOT_OPEN);
  EXPECT_EQ(exit_message_of([] { sound_load_wav_mem(nullptr, 4, nullptr); }), "NULL Parameter.");
}

// ---- The machine's sound ------------------------------------------------------------------
class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zeq_sound_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    sound_closedown();
    __zeq_stack_end = 0;
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void boot(const char* profile = "vbe2", bool with_wav = false) {
    sound_closedown();
    if (!with_wav) {
      test_support::boot_silent_machine(profile);
      return;
    }
    std::ofstream(path("script.vpc")) << "wait ms 600000\n";
    vpc::Settings settings = test_support::silent_settings(profile);
    settings.host = "headless";
    test_support::boot_headless(settings, path("script.vpc"), "", path("sound.wav"));
  }
  test_support::Wav finish() {
    sound_closedown();
    test_support::boot_silent_machine();
    return test_support::read_wav(path("sound.wav"));
  }

  fs::path dir_;
};

TEST_F(Sound, InitFindsTheCardTheSpeakerOrNothingAndClosingPutsTheMachineBack) {
  boot();
  const uint8_t mask = vpc::inportb(0x21);
  EXPECT_EQ(sound_device(), SOUND_NONE);
  ASSERT_EQ(sound_init(), SOUND_BLASTER);
  EXPECT_EQ(sound_init(), SOUND_BLASTER);  // again: what it found
  EXPECT_EQ(vpc::inportb(0x21) & 0x20, 0);  // IRQ 5 open
  const uint32_t buffer = __zeq_sound_card_state.buffer;  // within one 64 KiB page, below A0000h
  EXPECT_EQ(buffer >> 16, (buffer + 4 * 2 * __zeq_sound_half_frames - 1) >> 16);
  EXPECT_LT(buffer, 0xA0000u);
  vpc::InterruptVector v;
  vpc::get_protected_mode_vector(0x0D, v);
  EXPECT_EQ(v.handler, &__zeq_sound_interrupt);
  vpc::advance_machine_clock(100000000);
  sound_closedown();
  EXPECT_EQ(sound_device(), SOUND_NONE);
  EXPECT_EQ(vpc::inportb(0x21), mask);
  vpc::get_protected_mode_vector(0x0D, v);
  EXPECT_EQ(v.handler, nullptr);
  sound_closedown();  // nothing to do
  boot("nosb");
  EXPECT_EQ(sound_init(), SOUND_SPEAKER);
  boot("nosound");
  testing::internal::CaptureStderr();
  EXPECT_EQ(sound_init(), SOUND_NONE);
  testing::internal::GetCapturedStderr();
}

TEST_F(Sound, VoicesTakeTheFirstFreeOneEndAtTheirEndAndStop) {
  boot();
  std::vector<int16_t> frames(4410, 1000);  // 0.1 s at 44100 Hz
  sound_sample s{frames.data(), 4410, 44100, 1};
  EXPECT_EQ(sound_play(&s, 255, 128, 0), -1);  // no card yet
  ASSERT_EQ(sound_init(), SOUND_BLASTER);
  for (int n = 0; n < SOUND_VOICES; ++n) EXPECT_EQ(sound_play(&s, 255, 128, n == 3), n);
  EXPECT_EQ(sound_play(&s, 255, 128, 0), -1);  // all eight play
  sound_stop(5);
  EXPECT_EQ(sound_voice_playing(5), 0);
  EXPECT_EQ(sound_play(&s, 100, 0, 0), 5);
  vpc::advance_machine_clock(200000000);
  for (int n = 0; n < SOUND_VOICES; ++n) EXPECT_EQ(sound_voice_playing(n), n == 3) << "voice " << n;
  sound_stop_all();
  EXPECT_EQ(sound_voice_playing(3), 0);
  EXPECT_EQ(exit_message_of([] { sound_stop(8); }), "Invalid voice number");
  EXPECT_EQ(exit_message_of([] { sound_voice_playing(-1); }), "Invalid voice number");
  EXPECT_EQ(exit_message_of([] { sound_play(nullptr, 255, 128, 0); }), "NULL Parameter.");
}

// Two voices mixed by the library's handler into the card's buffer, played at 44100 Hz and
// written by the headless host: frame for frame the mix computed here, from the rules in
// sound.h, once the voices start.
TEST_F(Sound, TwoVoicesPlayAsTheirMixComputedApart) {
  boot("vbe2", true);
  ASSERT_EQ(sound_init(), SOUND_BLASTER);
  std::vector<int16_t> mono(3000), stereo(2 * 2000);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<int16_t>(((i * 7919) % 60001) - 30000);
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(((i * 104729) % 50001) - 25000);
  sound_sample a{mono.data(), 3000, 22050, 1};     // each frame for two of the mixer's, looped
  sound_sample b{stereo.data(), 2000, 44100, 2};  // once
  vpc::advance_machine_clock(30000000);
  ASSERT_EQ(sound_play(&a, 200, 60, 1), 0);
  ASSERT_EQ(sound_play(&b, 255, 200, 0), 1);
  vpc::advance_machine_clock(400000000);
  const test_support::Wav w = finish();
  ASSERT_TRUE(w.ok);
  // The reference: gains in 256ths, each product rounded down, the sum clipped.
  const int gain_a = 200, gain_b = 256;
  const int a_left = gain_a * 256 >> 8, a_right = gain_a * (60 * 2) >> 8;
  const int b_left = gain_b * ((255 - 200) * 2) >> 8, b_right = gain_b * 256 >> 8;
  constexpr size_t kFrames = 8000;
  std::vector<int16_t> expected;
  auto clip = [](int v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
  for (size_t f = 0; f < kFrames; ++f) {
    const int sa = mono[(f / 2) % 3000];
    int left = sa * a_left >> 8, right = sa * a_right >> 8;
    if (f < 2000) {
      left += stereo[2 * f] * b_left >> 8;
      right += stereo[2 * f + 1] * b_right >> 8;
    }
    expected.push_back(clip(left));
    expected.push_back(clip(right));
  }
  // Where the mix begins: the first frame that is not silence.
  size_t start = 0;
  while (start < w.samples.size() / 2 && w.samples[2 * start] == 0 && w.samples[2 * start + 1] == 0) ++start;
  ASSERT_LT(start + kFrames, w.samples.size() / 2);
  EXPECT_NEAR(static_cast<double>(start) / 44100, 0.030 + 0.0116, 0.0117);  // from the next half-buffer
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(w.samples[2 * start + i], expected[i]) << "sample " << i;
}

TEST_F(Sound, ToneOnTheSpeakerIsHeardAtItsPitchForItsLength) {
  boot("nosb", true);
  ASSERT_EQ(sound_init(), SOUND_SPEAKER);
  const uint64_t before = vpc::machine_time_ns();
  sound_tone(440, 500000);
  const uint64_t after = vpc::machine_time_ns();
  EXPECT_NEAR(static_cast<double>(after - before), 500e6, 20e3);
  vpc::advance_machine_clock(200000000);
  const test_support::Wav w = finish();
  ASSERT_TRUE(w.ok);
  const size_t from = before * 44100 / 1000000000, to = after * 44100 / 1000000000;
  EXPECT_NEAR(test_support::measured_frequency(w, from + 441, to - 10), 440.0, 1.0);
  EXPECT_GT(test_support::rms(w, from + 441, to - 10), 3000.0);
  EXPECT_LT(test_support::rms(w, to + 8000, to + 8800), 20.0);
  sound_tone(20001, 1000);  // out of range: silent, and as long
}

// The fatal path closes the sound down as it restores the keyboard and the mouse.
TEST_F(Sound, FatalExitClosesTheSoundDown) {
  boot();
  ASSERT_EQ(sound_init(), SOUND_BLASTER);
  testing::internal::CaptureStdout();  // the report
  const std::string message = exit_message_of([] {
    zeq_set_exit_function([](const char* m) {
      zeq_exit_details(m);
      throwing_exit(m);
    });
    zeq_exit("Unrecognised Failure.");
  });
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unrecognised Failure."), std::string::npos);
  EXPECT_EQ(message, "Unrecognised Failure.");
  EXPECT_EQ(sound_device(), SOUND_NONE);
  EXPECT_TRUE(vpc::inportb(0x21) & 0x20);  // IRQ 5 masked again
}

}  // namespace
