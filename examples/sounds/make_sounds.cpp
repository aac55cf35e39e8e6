// Makes the sound example's three WAV files, in whole numbers so that they are the same
// on every compiler: blip.wav, a falling 8-bit mono chirp at 11025 Hz; chime.wav, a
// 16-bit stereo chord at 22050 Hz that fades; drum.wav, a 16-bit mono thump of noise at
// 44100 Hz.
//   make_sounds FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/safe_file.h"

namespace {

void put(std::vector<uint8_t>& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put(std::vector<uint8_t>& b, const char* four) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(four[i]));
}

std::vector<uint8_t> wav(int channels, int bits, uint32_t rate, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  put(b, "RIFF");
  put(b, static_cast<uint32_t>(36 + data.size()), 4);
  put(b, "WAVE");
  put(b, "fmt ");
  put(b, 16, 4);
  put(b, 1, 2);
  put(b, static_cast<uint32_t>(channels), 2);
  put(b, rate, 4);
  put(b, rate * static_cast<uint32_t>(channels * bits / 8), 4);
  put(b, static_cast<uint32_t>(channels * bits / 8), 2);
  put(b, static_cast<uint32_t>(bits), 2);
  put(b, "data");
  put(b, static_cast<uint32_t>(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A triangle wave at its phase (65536ths of a cycle), -32767 to 32767.
int32_t triangle(uint32_t phase) {
  const uint32_t p = phase & 0xFFFF;
  const int32_t up = static_cast<int32_t>(p < 0x8000 ? p : 0xFFFF - p);  // 0 to 32767
  return up * 2 - 32767;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sounds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  // The chirp: 0.15 s, from 1760 Hz down to 440 Hz, fading out.
  std::vector<uint8_t> blip;
  uint32_t phase = 0;
  const int blip_samples = 11025 * 15 / 100;
  for (int i = 0; i < blip_samples; ++i) {
    const uint32_t hz = 1760 - static_cast<uint32_t>(1320 * i / blip_samples);
    phase += hz * 65536 / 11025;
    const int32_t level = triangle(phase) * (blip_samples - i) / blip_samples;
    blip.push_back(static_cast<uint8_t>(128 + level / 300));
  }
  // The chord: 0.8 s of C, E and G (262, 330, 392 Hz), E on the left, G on the right.
  std::vector<uint8_t> chime;
  uint32_t c = 0, e = 0, g = 0;
  const int chime_frames = 22050 * 8 / 10;
  for (int i = 0; i < chime_frames; ++i) {
    c += 262 * 65536 / 22050;
    e += 330 * 65536 / 22050;
    g += 392 * 65536 / 22050;
    const int32_t fade = chime_frames - i;
    const int32_t left = (triangle(c) / 4 + triangle(e) / 4) * fade / chime_frames;
    const int32_t right = (triangle(c) / 4 + triangle(g) / 4) * fade / chime_frames;
    put(chime, static_cast<uint16_t>(static_cast<int16_t>(left)), 2);
    put(chime, static_cast<uint16_t>(static_cast<int16_t>(right)), 2);
  }
  // The thump: 0.2 s of noise from a linear congruential generator, falling fast, over
  // a low tone that falls from 120 Hz.
  std::vector<uint8_t> drum;
  uint32_t seed = 12345, low = 0;
  const int drum_samples = 44100 / 5;
  for (int i = 0; i < drum_samples; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int32_t noise = static_cast<int32_t>((seed >> 16) & 0x7FFF) - 16384;
    low += static_cast<uint32_t>(120 - 80 * i / drum_samples) * 65536 / 44100;
    const int32_t left = drum_samples - i;
    const int32_t level = noise * left / drum_samples * left / drum_samples + triangle(low) / 2 * left / drum_samples;
    put(drum, static_cast<uint16_t>(static_cast<int16_t>(level)), 2);
  }
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {{"blip.wav", wav(1, 8, 11025, blip)}, {"chime.wav", wav(2, 16, 22050, chime)},
               {"drum.wav", wav(1, 16, 44100, drum)}};
  for (const auto& f : files) {
    const std::string error = io::write_file_safely(folder + "/" + f.name, f.bytes.data(), f.bytes.size());
    if (!error.empty()) {
      std::fprintf(stderr, "make_sounds: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
