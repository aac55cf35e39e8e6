// WAV files as the tests read them: the headless host's sound (16-bit stereo PCM at
// 44100 Hz), and the measures the tests take of it.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;  // interleaved
  bool ok = false;
};

inline uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// A canonical 44-byte-header PCM file, as the headless host writes it.
inline Wav read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav w;
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt ")
    return w;
  w.channels = static_cast<int>(le(b, 22, 2));
  w.rate = static_cast<int>(le(b, 24, 4));
  w.bits = static_cast<int>(le(b, 34, 2));
  const uint32_t data = le(b, 40, 4);
  if (std::string(b.begin() + 36, b.begin() + 40) != "data" || 44 + size_t{data} != b.size()) return w;
  for (size_t at = 44; at + 1 < b.size(); at += 2) w.samples.push_back(static_cast<int16_t>(le(b, at, 2)));
  w.ok = true;
  return w;
}

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frequency of the left channel's wave from `first` to `last` frame: its rising
// zero crossings, each placed between its two samples, counted over the time between
// the first and the last of them. 0 with fewer than two.
inline double measured_frequency(const Wav& w, size_t first, size_t last) {
  double first_at = -1, last_at = -1;
  int crossings = 0;
  for (size_t f = first + 1; f < last && f < w.samples.size() / w.channels; ++f) {
    const double a = w.samples[(f - 1) * w.channels], b = w.samples[f * w.channels];
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(f - 1) + -a / (b - a);
      if (first_at < 0) first_at = at;
      last_at = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / ((last_at - first_at) / w.rate);
}

// The root mean square of the left channel over frames [first, last).
inline double rms(const Wav& w, size_t first, size_t last) {
  double sum = 0;
  for (size_t f = first; f < last; ++f) sum += double(w.samples[f * w.channels]) * w.samples[f * w.channels];
  return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0;
}

}  // namespace test_support
