// The PC speaker: a cone driven by timer 2's output (pit.cpp) while port 61h's bit 1
// is set (system_port.cpp), heard as the square wave it makes.
//
// It has no ports of its own. Its sound is rendered from the machine's time: each frame
// of the mixer (audio.cpp) is the part of the frame's time the cone was out, so that a
// tone keeps its exact pitch at any output rate (timer 2 at count 2712 is 1193182 / 2712
// = 439.97 Hz: a frame of 1 / 44100 s holds 27.06 of its input clocks) and a change
// made between two frames is heard from the moment it was made. Before timer 2 or port
// 61h changes, what played until then is accounted for with the old state.
//
// The cone at rest (bit 1 clear) and the cone held out (bit 1 set, the gate low) are
// both silence: a DC blocker (a one-pole high-pass filter at about 27 Hz) takes the
// level away, as the speaker's coupling does, so that a tone is a wave about zero and
// switching the speaker on or off makes a click, not a step that lasts.
#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr int32_t kConeOut = 10000;  // the cone fully out, as a frame's level before the blocker
constexpr int kBlockerShift = 8;     // the blocker keeps 255/256 of its output a frame

PcSpeaker& speaker = pc.speaker;

// Speaker units from `a` to `b` in which the cone was out, with the state as it is.
uint64_t out_between(uint64_t a, uint64_t b) {
  if (!speaker.data || b <= a) return 0;
  const PitWave w = pit_wave(2);
  if (w.steady) return w.level ? b - a : 0;
  const uint64_t period = uint64_t{w.period} * kAudioRate;
  const uint64_t high = uint64_t{w.high} * kAudioRate;
  const uint64_t anchor = w.anchor * kAudioRate;
  auto out_until = [&](uint64_t x) {
    const uint64_t since = x - anchor;
    const uint64_t within = since % period;
    return since / period * high + (within < high ? within : high);
  };
  return out_until(b) - out_until(a);
}

}  // namespace

void speaker_will_change() {
  audio_catch_up();
  const uint64_t now = audio_units_at(pc.clock.now);
  speaker.high_in_frame += out_between(speaker.at, now);
  speaker.at = now;
}

void speaker_set_data(bool on) {
  if (speaker.data == on) return;
  speaker_will_change();
  speaker.data = on;
}

void speaker_mix(uint64_t first, size_t count, int32_t* mix) {
  if (!mix) {
    speaker.at = (first + count) * kAudioUnitsPerFrame;
    speaker.high_in_frame = 0;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint64_t end = (first + i + 1) * kAudioUnitsPerFrame;
    const uint64_t out = speaker.high_in_frame + out_between(speaker.at, end);
    speaker.high_in_frame = 0;
    speaker.at = end;
    const int32_t level = static_cast<int32_t>(out * kConeOut / kAudioUnitsPerFrame);
    speaker.blocked += ((level - speaker.last_input) << kBlockerShift) - (speaker.blocked >> kBlockerShift);
    speaker.last_input = level;
    const int32_t sample = speaker.blocked >> kBlockerShift;
    mix[2 * i] += sample;
    mix[2 * i + 1] += sample;
  }
}

}  // namespace vpc
