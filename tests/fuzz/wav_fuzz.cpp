// Fuzz target: the WAV loader, sound_load_wav_mem, on the input's bytes. A result other
// than WAV_OK leaves no sample; a sample that comes back is whole: 1 or 2 channels, a
// rate the loader takes, at least one frame, every sample of it readable, and its first
// frame the bytes that stand at the start of a "data" chunk in the input.
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzz_support.h"
#include "zeq/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_library();
  sound_sample* sample = reinterpret_cast<sound_sample*>(&sample);  // never left so
  int result = WAV_NOT_WAV;
  try {
    result = sound_load_wav_mem(size ? data : nullptr, size, &sample);
  } catch (const FuzzExit&) {
    std::abort();  // the loader ends the program only for missing arguments
  }
  if (result < WAV_OK || result > WAV_NO_MEMORY) std::abort();
  if (result != WAV_OK) {
    if (sample != nullptr) std::abort();
    return 0;
  }
  if (!sample || !sample->data || sample->frames == 0 || (sample->channels != 1 && sample->channels != 2) ||
      sample->rate < 4000 || sample->rate > 48000)
    std::abort();
  int64_t sum = 0;
  for (size_t i = 0; i < size_t{sample->frames} * static_cast<size_t>(sample->channels); ++i) sum += sample->data[i];
  (void)sum;
  // The first frame is some "data" chunk's first bytes, as the format says.
  bool found = false;
  for (size_t at = 12; at + 9 <= size && !found; ++at) {
    if (std::memcmp(data + at, "data", 4) != 0) continue;
    const uint8_t* first = data + at + 8;
    const int16_t eight = static_cast<int16_t>((first[0] - 128) * 256);
    found = sample->data[0] == eight;
    if (at + 10 <= size) found = found || sample->data[0] == static_cast<int16_t>(first[0] | first[1] << 8);
  }
  if (!found) std::abort();
  sound_free_sample(sample);
  return 0;
}
