// The sound unit's state and its mixer, which the card's interrupt handler runs and the
// benchmarks time. The library's own; programs use the operations of sound.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vpc/machine.h"
#include "zeq/jerror_private.h"
#include "zeq/sound.h"

// ---- The voices ------------------------------------------------------------------------
struct __zeq_voice {
  const sound_sample* sample = nullptr;  // null: free
  uint64_t position = 0;  // in the sample's frames, in 65536ths
  uint64_t step = 0;      // a mixer's frame in the sample's frames, in 65536ths
  int32_t left = 0, right = 0;  // the sides' gains in 256ths
  bool loop = false;
};
extern __zeq_voice __zeq_voices[SOUND_VOICES];

// ---- The card and the speaker as set up --------------------------------------------------
struct __zeq_sound_card {
  uint16_t port = 0x220;
  int irq = 5;
  int dma = 5;              // the 16-bit channel
  uint8_t dsp_major = 0, dsp_minor = 0;
  uint16_t segment = 0;     // the DMA buffer's DOS memory
  vpc::Selector selector = 0;
  uint32_t buffer = 0;      // its physical address, within one 64 KiB page
  int next_half = 0;        // the half the next interrupt's mixing fills
  vpc::InterruptVector old_vector, new_vector;
  bool irq_was_masked = true;
};
extern int __zeq_sound_device;  // SOUND_NONE until sound_init() finds more
extern __zeq_sound_card __zeq_sound_card_state;
constexpr int __zeq_sound_half_frames = 512;  // a half of the DMA buffer: 11.6 ms

// Mixes the voices into `frames` frames of `out` (left, right, ...): the mixer of the
// interrupt handler, which ends the voices that reach their end.
void __zeq_sound_mix(int16_t* out, int frames);
void __zeq_sound_interrupt();  // the card's half-buffer interrupt: mix into the half just played

// ---- Validators, as the operations run them (jerror_private.h) ---------------------------
inline bool __zeq_sample_passes(const sound_sample* s) {
  return __zeq_validated(s && s->data && s->frames, 1, zeq_check_sample, s);
}
inline bool __zeq_voice_passes(int32_t voice) {
  return __zeq_validated(voice >= 0 && voice < SOUND_VOICES, 1, zeq_check_voice, voice);
}
