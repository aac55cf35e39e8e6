// Sound: finding the card (the BLASTER setting, the DSP's reset and version) or the
// speaker, the card's auto-initialised 16-bit DMA buffer of two halves with the
// library's interrupt handler mixing eight voices into the half just played, WAV
// samples, and tones on the speaker through timer 2.
#include "zeq/sound_private.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---- Constants ---------------------------------------------------------------------------
namespace {

constexpr uint8_t kDspReady = 0xAA;
constexpr uint8_t kSetOutputRate = 0x41, kPlay16AutoInit = 0xB6, kSignedStereo = 0x30;
constexpr uint8_t kSpeakerOn = 0xD1, kExit16AutoInit = 0xD9, kPause16 = 0xD5, kVersion = 0xE1;
constexpr int kDspTries = 200;         // status reads while waiting for the DSP (each a microsecond)
constexpr int kHalfBytes = __zeq_sound_half_frames * 4;
constexpr int kBufferBytes = 2 * kHalfBytes;
constexpr uint16_t kPitCommand = 0x43, kPitChannel2 = 0x42, kSystemPort = 0x61;
constexpr uint8_t kChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
constexpr uint32_t kPitHz = 1193182;
constexpr uint32_t kLongestTone = 10000000;
constexpr uint32_t kToneStepNs = 100000;      // the tone's wait, a step at a time
constexpr uint32_t kMixNsPerVoiceFrame = 50;  // the mixer's work on a period PC
constexpr uint32_t kLowestRate = 4000, kHighestRate = 48000;

}  // namespace

// ---- State ---------------------------------------------------------------------------------
__zeq_voice __zeq_voices[SOUND_VOICES];
int __zeq_sound_device = SOUND_NONE;
__zeq_sound_card __zeq_sound_card_state;

// ---- Internal helpers ---------------------------------------------------------------------
namespace {

__zeq_sound_card& card = __zeq_sound_card_state;

bool dsp_wait_readable() {
  for (int i = 0; i < kDspTries; ++i)
    if (vpc::inportb(static_cast<uint16_t>(card.port + 0xE)) & 0x80) return true;
  return false;
}

bool dsp_write(uint8_t byte) {
  for (int i = 0; i < kDspTries; ++i) {
    if (!(vpc::inportb(static_cast<uint16_t>(card.port + 0xC)) & 0x80)) {
      vpc::outportb(static_cast<uint16_t>(card.port + 0xC), byte);
      return true;
    }
  }
  return false;
}

bool dsp_read(uint8_t& byte) {
  if (!dsp_wait_readable()) return false;
  byte = vpc::inportb(static_cast<uint16_t>(card.port + 0xA));
  return true;
}

bool dsp_reset() {
  vpc::outportb(static_cast<uint16_t>(card.port + 6), 1);
  vpc::spend(3000);  // the reset line is held 3 us
  vpc::outportb(static_cast<uint16_t>(card.port + 6), 0);
  uint8_t answer = 0;
  return dsp_read(answer) && answer == kDspReady;
}

void mixer_write(uint8_t index, uint8_t value) {
  vpc::outportb(static_cast<uint16_t>(card.port + 4), index);
  vpc::outportb(static_cast<uint16_t>(card.port + 5), value);
}

// The BLASTER setting: letters and hexadecimal (A) or decimal values, in any order:
// "A220 I5 D1 H5 T6". The card plays through its 16-bit channel (H), so a card without
// one, or of a type before the Sound Blaster 16 (T6), is none for the library.
bool parse_blaster(const char* text) {
  if (!text) return false;
  long port = -1, irq = -1, high_dma = -1, type = -1;
  for (const char* p = text; *p;) {
    const char letter = *p++;
    char* end = nullptr;
    const long value = std::strtol(p, &end, letter == 'A' || letter == 'a' ? 16 : 10);
    if (end != p) {
      switch (letter) {
        case 'A': case 'a': port = value; break;
        case 'I': case 'i': irq = value; break;
        case 'H': case 'h': high_dma = value; break;
        case 'T': case 't': type = value; break;
        default: break;
      }
      p = end;
    }
    while (*p == ' ') ++p;
  }
  if (port < 0x200 || port > 0x2F0 || irq < 2 || irq > 15 || high_dma < 5 || high_dma > 7 || type < 6) return false;
  card.port = static_cast<uint16_t>(port);
  card.irq = static_cast<int>(irq);
  card.dma = static_cast<int>(high_dma);
  return true;
}

int vector_of(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + irq - 8; }
uint16_t pic_mask_port(int irq) { return irq < 8 ? 0x21 : 0xA1; }

void end_of_interrupt() {
  if (card.irq >= 8) vpc::outportb(0xA0, 0x20);
  vpc::outportb(0x20, 0x20);
}

// The 8237's channel (5 to 7) reading the buffer over and over, a word at a time.
void program_dma(bool start) {
  const int n = card.dma & 3;
  constexpr uint16_t kPages[4] = {0x8F, 0x8B, 0x89, 0x8A};
  vpc::outportb(0xD4, static_cast<uint8_t>(0x04 | n));  // masked while it is set
  if (!start) return;
  const uint32_t words = card.buffer >> 1;
  const uint16_t count = kBufferBytes / 2 - 1;
  vpc::outportb(0xD8, 0);                                // the flip-flop: low byte next
  vpc::outportb(0xD6, static_cast<uint8_t>(0x58 | n));   // single, auto-initialised, read
  vpc::outportb(static_cast<uint16_t>(0xC0 + 4 * n), static_cast<uint8_t>(words));
  vpc::outportb(static_cast<uint16_t>(0xC0 + 4 * n), static_cast<uint8_t>(words >> 8));
  vpc::outportb(static_cast<uint16_t>(0xC2 + 4 * n), static_cast<uint8_t>(count));
  vpc::outportb(static_cast<uint16_t>(0xC2 + 4 * n), static_cast<uint8_t>(count >> 8));
  vpc::outportb(kPages[n], static_cast<uint8_t>(card.buffer >> 16));
  vpc::outportb(0xD4, static_cast<uint8_t>(n));          // unmasked
}

// DOS memory for the buffer: twice its size, of which the part that lies within one
// 64 KiB page is used (a DMA channel cannot cross one).
bool take_buffer() {
  if (!vpc::allocate_dos_memory(2 * kBufferBytes / 16, card.segment, card.selector)) return false;
  const uint32_t start = uint32_t{card.segment} * 16;
  const uint32_t page_end = (start | 0xFFFF) + 1;
  card.buffer = start + kBufferBytes <= page_end ? start : page_end;
  static const uint8_t silence[kBufferBytes] = {};
  vpc::copy_to_selector(card.selector, card.buffer - start, silence, kBufferBytes);
  return true;
}

void install_interrupt() {
  const int vector = vector_of(card.irq);
  vpc::get_protected_mode_vector(vector, card.old_vector);
  card.new_vector = {};
  card.new_vector.handler = __zeq_sound_interrupt;
  vpc::allocate_iret_wrapper(card.new_vector);
  vpc::set_protected_mode_vector(vector, card.new_vector);
  const uint16_t mask_port = pic_mask_port(card.irq);
  const uint8_t bit = static_cast<uint8_t>(1u << (card.irq & 7));
  const uint8_t mask = vpc::inportb(mask_port);
  card.irq_was_masked = mask & bit;
  vpc::outportb(mask_port, static_cast<uint8_t>(mask & ~bit));
  if (card.irq >= 8) vpc::outportb(0x21, vpc::inportb(0x21) & ~0x04);  // the cascade
}

void remove_interrupt() {
  const uint16_t mask_port = pic_mask_port(card.irq);
  const uint8_t bit = static_cast<uint8_t>(1u << (card.irq & 7));
  if (card.irq_was_masked) vpc::outportb(mask_port, vpc::inportb(mask_port) | bit);
  vpc::set_protected_mode_vector(vector_of(card.irq), card.old_vector);
  vpc::free_iret_wrapper(card.new_vector);
}

// The card found, set up and playing its buffer: false (with nothing left set up) when
// any step fails.
bool start_card() {
  if (!parse_blaster(vpc::dos_environment("BLASTER")) || !dsp_reset()) return false;
  if (!dsp_write(kVersion) || !dsp_read(card.dsp_major) || !dsp_read(card.dsp_minor) || card.dsp_major < 4)
    return false;
  if (!take_buffer()) return false;
  for (uint8_t r = 0x30; r <= 0x33; ++r) mixer_write(r, 0xF8);  // master and voice at 31: 0 dB
  card.next_half = 0;
  install_interrupt();
  program_dma(true);
  const uint16_t samples = 2 * __zeq_sound_half_frames - 1;  // a block: half the buffer, both sides
  const uint8_t commands[] = {kSpeakerOn, kSetOutputRate, SOUND_RATE >> 8, SOUND_RATE & 0xFF, kPlay16AutoInit,
                              kSignedStereo, static_cast<uint8_t>(samples), static_cast<uint8_t>(samples >> 8)};
  for (uint8_t c : commands) dsp_write(c);
  return true;
}

void stop_card() {
  dsp_write(kPause16);
  dsp_write(kExit16AutoInit);
  dsp_reset();
  program_dma(false);
  remove_interrupt();
  vpc::free_dos_memory(card.selector);
}

// The speaker's port answers as a PC's does (bits 6 and 7, the memory errors, clear);
// the open bus of a machine without one reads FFh.
bool speaker_there() { return (vpc::inportb(kSystemPort) & 0xC0) != 0xC0; }

void speaker(bool on) {
  const uint8_t now = vpc::inportb(kSystemPort);
  vpc::outportb(kSystemPort, on ? static_cast<uint8_t>(now | 0x03) : static_cast<uint8_t>(now & ~0x03));
}

int clamp_to(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void set_voice_gains(__zeq_voice& v, int volume, int pan) {
  volume = clamp_to(volume, 0, 255);
  pan = clamp_to(pan, 0, 255);
  const int32_t gain = volume == 255 ? 256 : volume;
  const int32_t left = pan <= 128 ? 256 : (255 - pan) * 2;
  const int32_t right = pan >= 128 ? 256 : pan * 2;
  v.left = gain * left >> 8;
  v.right = gain * right >> 8;
}

// ---- The WAV format ---------------------------------------------------------------------
// A RIFF file: "RIFF", the size of what follows (4 bytes, little-endian), "WAVE", then
// chunks of a 4-byte name, a 4-byte size and that many bytes (and a pad byte after an odd
// size). The "fmt " chunk comes before "data": format 1 (PCM; or FFFEh, its extension,
// with PCM as its subformat), channels, frames a second, bytes a second, bytes a frame,
// bits a sample. "data" holds the frames, a channel's samples side by side: 8-bit
// samples unsigned (80h the middle), 16-bit ones signed, little-endian. For example a
// mono 8-bit file at 8000 Hz of the two samples 80h FFh:
//   52 49 46 46 26 00 00 00 57 41 56 45  "RIFF" 38 "WAVE"
//   66 6D 74 20 10 00 00 00 01 00 01 00 40 1F 00 00 40 1F 00 00 01 00 08 00
//   64 61 74 61 02 00 00 00 80 FF
// loads as the two frames 0 and 32512.
uint32_t le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int decode_wav(const uint8_t* bytes, size_t size, sound_sample** sample) {
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return WAV_NOT_WAV;
  bool have_format = false;
  uint16_t channels = 0, bits = 0, block = 0;
  uint32_t rate = 0;
  for (size_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = bytes + at;
    const uint32_t length = le32(chunk + 4);
    const size_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || size - body < 16) return WAV_TRUNCATED;
      uint16_t format = le16(chunk + 8);
      if (format == 0xFFFE && length >= 40 && size - body >= 40) format = le16(chunk + 32);  // the subformat
      channels = le16(chunk + 10);
      rate = le32(chunk + 12);
      block = le16(chunk + 20);
      bits = le16(chunk + 22);
      if (format != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < kLowestRate ||
          rate > kHighestRate || block != channels * bits / 8)
        return WAV_UNSUPPORTED;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return WAV_NOT_WAV;
      if (size - body < length) return WAV_TRUNCATED;
      const uint32_t frames = length / block;
      if (frames == 0) return WAV_TRUNCATED;
      auto* made = static_cast<sound_sample*>(std::malloc(sizeof(sound_sample)));
      auto* data = static_cast<int16_t*>(std::malloc(size_t{frames} * channels * sizeof(int16_t)));
      if (!made || !data) {
        std::free(made);
        std::free(data);
        return WAV_NO_MEMORY;
      }
      const uint8_t* in = bytes + body;
      for (size_t i = 0; i < size_t{frames} * channels; ++i)
        data[i] = bits == 8 ? static_cast<int16_t>((in[i] - 128) * 256) : static_cast<int16_t>(le16(in + 2 * i));
      *made = sound_sample{data, frames, rate, channels};
      *sample = made;
      return WAV_OK;
    }
    if (length > size - body) break;  // a chunk that runs past the end: no samples after it
    at = body + length + (length & 1);
  }
  return have_format ? WAV_TRUNCATED : WAV_NOT_WAV;
}

// Without a card no handler reads the voices, and the machine is not called.
void stop_voices_of(const sound_sample* sample) {
  const bool card_plays = __zeq_sound_device == SOUND_BLASTER;
  if (card_plays) vpc::disable();
  for (__zeq_voice& v : __zeq_voices)
    if (!sample || v.sample == sample) v.sample = nullptr;
  if (card_plays) vpc::enable();
}

}  // namespace

// ---- The mixer and the card's interrupt ---------------------------------------------------
void __zeq_sound_mix(int16_t* out, int frames) {
  static int32_t sum[2 * __zeq_sound_half_frames];
  for (int at = 0; at < frames; at += __zeq_sound_half_frames) {
    const int count = frames - at < __zeq_sound_half_frames ? frames - at : __zeq_sound_half_frames;
    std::memset(sum, 0, sizeof(int32_t) * 2 * static_cast<size_t>(count));
    for (__zeq_voice& v : __zeq_voices) {
      const sound_sample* s = v.sample;
      if (!s) continue;
      const uint64_t end = uint64_t{s->frames} << 16;
      const int16_t* data = s->data;
      const bool stereo = s->channels == 2;
      for (int f = 0; f < count; ++f) {
        if (v.position >= end) {
          if (!v.loop) {
            v.sample = nullptr;
            break;
          }
          v.position %= end;
        }
        const size_t frame = static_cast<size_t>(v.position >> 16);
        const int32_t left = stereo ? data[2 * frame] : data[frame];
        const int32_t right = stereo ? data[2 * frame + 1] : left;
        sum[2 * f] += left * v.left >> 8;
        sum[2 * f + 1] += right * v.right >> 8;
        v.position += v.step;
      }
    }
    for (int i = 0; i < 2 * count; ++i)
      out[2 * at + i] = static_cast<int16_t>(sum[i] < -32768 ? -32768 : sum[i] > 32767 ? 32767 : sum[i]);
  }
}

void __zeq_sound_interrupt() {
  vpc::inportb(static_cast<uint16_t>(card.port + 0xF));  // the 16-bit interrupt acknowledged
  static int16_t half[2 * __zeq_sound_half_frames];
  int voices = 0;
  for (const __zeq_voice& v : __zeq_voices) voices += v.sample != nullptr;
  __zeq_sound_mix(half, __zeq_sound_half_frames);
  vpc::spend(static_cast<uint32_t>(voices) * __zeq_sound_half_frames * kMixNsPerVoiceFrame);
  const uint32_t offset = card.buffer - uint32_t{card.segment} * 16 + static_cast<uint32_t>(card.next_half) * kHalfBytes;
  vpc::copy_to_selector(card.selector, offset, half, kHalfBytes);
  card.next_half ^= 1;
  end_of_interrupt();
}

// ---- Setting up and closing down -----------------------------------------------------------
int sound_init() {
  ZEQ_TRACE("sound_init");
  if (__zeq_sound_device != SOUND_NONE) return __zeq_sound_device;
  __zeq_setup_signals();  // a fatal signal closes the sound down, as it restores the screen
  for (__zeq_voice& v : __zeq_voices) v = __zeq_voice{};
  if (start_card()) {
    __zeq_sound_device = SOUND_BLASTER;
    __zeq_diagf("Sound Blaster at %Xh, IRQ %d, DMA %d, DSP %d.%02d.", card.port, card.irq, card.dma, card.dsp_major,
                card.dsp_minor);
  } else if (speaker_there()) {
    __zeq_sound_device = SOUND_SPEAKER;
    __zeq_diag("PC speaker only.");
  } else {
    __zeq_diag("No sound.");
  }
  return __zeq_sound_device;
}

int sound_device() { return __zeq_sound_device; }

void sound_closedown() {
  if (__zeq_sound_device == SOUND_NONE) return;
  const int was = __zeq_sound_device;
  __zeq_sound_device = SOUND_NONE;  // a fatal error inside it does not come back here
  stop_voices_of(nullptr);
  speaker(false);
  if (was == SOUND_BLASTER) stop_card();
}

// ---- Samples --------------------------------------------------------------------------------
int sound_load_wav(const char* fname, sound_sample** sample) {
  ZEQ_TRACE("sound_load_wav");
  if (!fname || !sample) {
    zeq_exit(__zeq_err_nullparm);
    return WAV_CANNOT_OPEN;
  }
  *sample = nullptr;
  FILE* fp = std::fopen(fname, "rb");
  if (!fp) {
    __zeq_diagf("%s File Open Error.", fname);
    return WAV_CANNOT_OPEN;
  }
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, fp)) > 0) bytes.insert(bytes.end(), block, block + got);
  const bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  if (failed) return WAV_CANNOT_OPEN;
  return sound_load_wav_mem(bytes.data(), bytes.size(), sample);
}

int sound_load_wav_mem(const void* bytes, size_t size, sound_sample** sample) {
  ZEQ_TRACE("sound_load_wav_mem");
  if ((!bytes && size) || !sample) {
    zeq_exit(__zeq_err_nullparm);
    return WAV_NOT_WAV;
  }
  *sample = nullptr;
  if (!bytes) return WAV_NOT_WAV;
  return decode_wav(static_cast<const uint8_t*>(bytes), size, sample);
}

sound_sample* sound_free_sample(sound_sample* sample) {
  ZEQ_TRACE("sound_free_sample");
  if (!sample) return nullptr;
  stop_voices_of(sample);
  std::free(sample->data);
  std::free(sample);
  return nullptr;
}

// ---- Voices ---------------------------------------------------------------------------------
int sound_play(const sound_sample* sample, int volume, int pan, int loop) {
  ZEQ_TRACE("sound_play");
  if (!__zeq_sample_passes(sample)) return -1;
  if (__zeq_sound_device != SOUND_BLASTER) return -1;
  __zeq_voice v;
  v.sample = sample;
  v.step = (uint64_t{sample->rate} << 16) / SOUND_RATE;
  v.loop = loop != 0;
  set_voice_gains(v, volume, pan);
  vpc::disable();
  for (int n = 0; n < SOUND_VOICES; ++n) {
    if (__zeq_voices[n].sample) continue;
    __zeq_voices[n] = v;
    vpc::enable();
    return n;
  }
  vpc::enable();
  return -1;
}

void sound_stop(int voice) {
  ZEQ_TRACE("sound_stop");
  if (!__zeq_voice_passes(voice)) return;
  vpc::disable();
  __zeq_voices[voice].sample = nullptr;
  vpc::enable();
}

void sound_stop_all() {
  ZEQ_TRACE("sound_stop_all");
  stop_voices_of(nullptr);
}

int sound_voice_playing(int voice) {
  if (!__zeq_voice_passes(voice)) return 0;
  return __zeq_voices[voice].sample != nullptr ? 1 : 0;
}

// ---- The speaker --------------------------------------------------------------------------
void sound_tone(int frequency, uint32_t microseconds) {
  ZEQ_TRACE("sound_tone");
  if (microseconds > kLongestTone) microseconds = kLongestTone;
  const bool heard = __zeq_sound_device != SOUND_NONE && frequency >= 19 && frequency <= 20000;
  if (heard) {
    const uint32_t count = kPitHz / static_cast<uint32_t>(frequency);
    vpc::outportb(kPitCommand, kChannel2SquareWave);
    vpc::outportb(kPitChannel2, static_cast<uint8_t>(count));
    vpc::outportb(kPitChannel2, static_cast<uint8_t>(count >> 8));
    speaker(true);
  }
  for (uint64_t left = uint64_t{microseconds} * 1000; left > 0;) {
    const uint32_t step = left < kToneStepNs ? static_cast<uint32_t>(left) : kToneStepNs;
    vpc::spend(step);
    left -= step;
  }
  if (heard) speaker(false);
}

// ---- Validators ---------------------------------------------------------------------------
void zeq_check_sample(const sound_sample* sample) {
  ZEQ_TRACE("zeq_check_sample");
  if (!sample) {
    __zeq_diag("Sample is NULL");
    zeq_exit(__zeq_err_nullparm);
    return;
  }
  if (!sample->data || sample->frames == 0) {
    __zeq_diag("NULL sample data");
    zeq_exit(__zeq_err_nullparm);
  }
}

void zeq_check_voice(int voice) {
  ZEQ_TRACE("zeq_check_voice");
  if (voice < 0 || voice >= SOUND_VOICES) {
    __zeq_diagf("Voice number %d invalid", voice);
    zeq_exit("Invalid voice number");
  }
}
