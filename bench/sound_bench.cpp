// Mixing eight voices for one second of 44100 Hz stereo: zeq's mixer, the one its card's
// interrupt handler runs into the DMA buffer, against SDL_mixer's mixing of the same
// chunks (its audio callback, called here directly), each voice looped at a volume and
// a pan of its own. The ratio of the two is zeq's goal: at most 1.0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vpc/machine/boot.h"
#include "zeq/sound.h"
#include "zeq/sound_private.h"

#ifdef PDS_HAVE_SDL_MIXER
#include <SDL.h>
#include <SDL_mixer.h>
#endif

namespace {

constexpr int kVoices = 8;
constexpr int kFrames = SOUND_RATE;  // a second

// Eight chunks of 16-bit stereo at 44100 Hz, of different lengths, the same for both.
const std::vector<std::vector<int16_t>>& chunks() {
  static std::vector<std::vector<int16_t>> made = [] {
    std::vector<std::vector<int16_t>> c(kVoices);
    uint32_t seed = 1;
    for (int v = 0; v < kVoices; ++v) {
      c[v].resize(2 * static_cast<size_t>(20000 + 7919 * v));
      for (int16_t& s : c[v]) {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<int16_t>((seed >> 16) & 0xFFFF) / 4;
      }
    }
    return c;
  }();
  return made;
}
// Both mix something: the second's last frames are not silence.
bool heard(const int16_t* second) {
  for (int i = 2 * kFrames - 1000; i < 2 * kFrames; ++i)
    if (second[i] != 0) return true;
  return false;
}

constexpr int kVolume[kVoices] = {255, 200, 150, 100, 255, 180, 90, 230};
constexpr int kPan[kVoices] = {0, 40, 90, 128, 160, 200, 240, 255};

void BM_mix_8_voices_zeq(benchmark::State& state) {
  vpc::Settings silent;  // no host, the default PC: a Sound Blaster 16
  silent.host = "none";
  silent.speed = vpc::Speed::unthrottled;
  vpc::machine_boot(silent);
  sound_init();
  std::vector<sound_sample> samples;
  for (const auto& c : chunks())
    samples.push_back({const_cast<int16_t*>(c.data()), static_cast<uint32_t>(c.size() / 2), SOUND_RATE, 2});
  for (int v = 0; v < kVoices; ++v) sound_play(&samples[v], kVolume[v], kPan[v], 1);
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    __zeq_sound_mix(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  if (!heard(out.data())) state.SkipWithError("zeq mixed silence");
  sound_closedown();
}
BENCHMARK(BM_mix_8_voices_zeq)->Unit(benchmark::kMicrosecond);

#ifdef PDS_HAVE_SDL_MIXER
// SDL_mixer mixes in SDL's audio thread, from the callback it gives SDL_OpenAudioDevice.
// The benchmark stands in for SDL there (this program's definition is the one SDL_mixer
// calls) and keeps the callback, so that its mixing runs here, in step with the timing.
SDL_AudioCallback mixer_callback = nullptr;
void* mixer_userdata = nullptr;
constexpr SDL_AudioDeviceID kNoDevice = 77;

}  // namespace

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int) {
  mixer_callback = desired->callback;
  mixer_userdata = desired->userdata;
  if (obtained) *obtained = *desired;
  return kNoDevice;
}
extern "C" void SDL_CloseAudioDevice(SDL_AudioDeviceID) {}
extern "C" void SDL_PauseAudioDevice(SDL_AudioDeviceID, int) {}
extern "C" void SDL_LockAudioDevice(SDL_AudioDeviceID) {}
extern "C" void SDL_UnlockAudioDevice(SDL_AudioDeviceID) {}

namespace {

void BM_mix_8_voices_sdl_mixer(benchmark::State& state) {
  if (Mix_OpenAudioDevice(SOUND_RATE, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0 || !mixer_callback) {
    state.SkipWithError("SDL_mixer did not open");
    return;
  }
  Mix_AllocateChannels(kVoices);
  std::vector<Mix_Chunk*> made;
  for (int v = 0; v < kVoices; ++v) {
    const auto& c = chunks()[v];
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<int16_t*>(c.data())),
                                         static_cast<Uint32>(c.size() * 2));
    made.push_back(chunk);
    Mix_PlayChannel(v, chunk, -1);
    Mix_Volume(v, kVolume[v] * MIX_MAX_VOLUME / 255);
    // zeq's pan: full on the nearer side, falling in a straight line on the other.
    const int left = kPan[v] <= 128 ? 255 : (255 - kPan[v]) * 2, right = kPan[v] >= 128 ? 255 : kPan[v] * 2;
    Mix_SetPanning(v, static_cast<Uint8>(left > 255 ? 255 : left), static_cast<Uint8>(right > 255 ? 255 : right));
  }
  std::vector<Uint8> out(4 * kFrames);
  for (auto _ : state) {
    mixer_callback(mixer_userdata, out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  if (!heard(reinterpret_cast<const int16_t*>(out.data()))) state.SkipWithError("SDL_mixer mixed silence");
  Mix_HaltChannel(-1);
  for (Mix_Chunk* chunk : made) Mix_FreeChunk(chunk);
  Mix_CloseAudio();
}
BENCHMARK(BM_mix_8_voices_sdl_mixer)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
