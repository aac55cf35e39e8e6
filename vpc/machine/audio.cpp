// The machine's mixer: what every sound device plays, as 44100 stereo frames of 16
// bits a second of the machine's own time.
//
// The devices (the PC speaker, the Sound Blaster) keep what they did with the time
// they did it; the mixer renders frame after frame from that, each device adding its
// part, and clips the sum to 16 bits. It renders the frames whose time has passed
// whenever a device is about to change what it plays, at every boundary and when the
// host takes them, so that the frames follow from the program's work alone: the same
// script gives the same samples on any host, under any load, at any speed.
//
// A host that plays or writes the sound asks for the frames to be kept (keep_audio)
// and takes them at its boundaries (take_audio). Without one the devices still run as
// they do (the card still reads its DMA and raises its interrupts), but nothing is
// mixed. Frames a host leaves untaken for ten seconds of the machine's time are dropped,
// the oldest first, with one line on stderr.
#include <algorithm>
#include <cstdio>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
constexpr size_t kMixChunk = 4096;                  // frames mixed at a time
constexpr size_t kMostKept = 10 * kAudioRate * 2;   // samples left untaken before the oldest go

Audio& audio = pc.audio;

// Frames whose end the machine's time `ns` has reached.
uint64_t frames_done_at(uint64_t ns) { return ns / kNsPerSecond * kAudioRate + ns % kNsPerSecond * kAudioRate / kNsPerSecond; }

void mix_frames(uint64_t first, size_t count) {
  if (!audio.kept) {
    speaker_mix(first, count, nullptr);
    sound_blaster_mix(first, count, nullptr);
    return;
  }
  audio.mix.assign(count * 2, 0);
  speaker_mix(first, count, audio.mix.data());
  sound_blaster_mix(first, count, audio.mix.data());
  for (const int32_t sample : audio.mix)
    audio.out.push_back(static_cast<int16_t>(std::clamp<int32_t>(sample, INT16_MIN, INT16_MAX)));
  if (audio.out.size() > kMostKept) {
    if (!audio.overflow_reported) std::fprintf(stderr, "vpc: the host took no sound for 10 s; the oldest is dropped\n");
    audio.overflow_reported = true;
    audio.out.erase(audio.out.begin(), audio.out.begin() + static_cast<std::ptrdiff_t>(audio.out.size() - kMostKept));
  }
}

}  // namespace

uint64_t audio_units_at(uint64_t ns) {
  // ns x 1193182 x 44100 / 10^9, in pieces of 10 ms so that nothing overflows.
  constexpr uint64_t kPiece = 10000000, kPerPiece = kAudioUnitsPerFrame * kAudioRate / 100;
  return ns / kPiece * kPerPiece + ns % kPiece * (kAudioUnitsPerFrame * kAudioRate / 100) / kPiece;
}

void audio_catch_up() {
  sound_blaster_catch_up();  // what the card read by now
  const uint64_t until = frames_done_at(pc.clock.now);
  while (audio.frames < until) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(until - audio.frames, kMixChunk));
    mix_frames(audio.frames, count);
    audio.frames += count;
  }
}

// ---- The host's side -------------------------------------------------------------------

void keep_audio() {
  ensure_booted();
  audio_catch_up();  // from here on
  audio.kept = true;
}

void take_audio(std::vector<int16_t>& into) {
  ensure_booted();
  audio_catch_up();
  into.insert(into.end(), audio.out.begin(), audio.out.end());
  audio.out.clear();
}

}  // namespace vpc
