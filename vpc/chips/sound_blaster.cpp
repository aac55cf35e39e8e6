// The Sound Blaster 16 at 220h, IRQ 5, 8-bit DMA 1, 16-bit DMA 5: its DSP, which plays
// samples that the DMA controllers (dma.cpp) read from memory, and its mixer's volumes.
//
//   224h  write  the mixer's register index
//   225h  read, write  the mixer's register: 30h/31h master left/right, 32h/33h voice
//                (the DSP's output) left/right, each in bits 7-3, 31 = 0 dB, a step 2 dB
//                less, 0 silence; 22h and 04h the same, 4 bits a side (left in the high
//                nibble); 80h the IRQ (02h: 5), 81h the DMA channels (22h: 1 and 5), 82h
//                the interrupts waiting (bit 0 8-bit, bit 1 16-bit); 00h resets them
//                (master and voice 24: -14 dB)
//   226h  write  1 then 0 resets the DSP: it stops, and then answers AAh
//   22Ah  read   the DSP's next answer (the last one again when there is none)
//   22Ch  write  a command or its next parameter byte; read: bit 7 clear, ready for one
//   22Eh  read   bit 7 set while an answer waits; acknowledges the 8-bit interrupt
//   22Fh  read   the same; acknowledges the 16-bit interrupt
//
// The DSP's commands (version 4.05):
//   10h v        the DAC's level now (8-bit, unsigned)
//   14h lo hi    8-bit mono, single cycle, lo hi + 1 bytes through DMA 1
//   1Ch          8-bit mono, auto-initialised, blocks of the size 48h set
//   40h tc       the rate from the time constant: 1000000 / (256 - tc) frames a second
//   41h hi lo    the output rate in frames a second (5000 to 45000); 42h the input rate
//   48h lo hi    the auto-initialised block less one, in bytes
//   Bxh m lo hi  16-bit through DMA 5, Cxh m lo hi 8-bit through DMA 1: bit 1 of the
//                command auto-initialised (B6h, C6h) or single cycle (B0h, C0h), bit 3
//                set for input (not here); mode m bit 4 signed, bit 5 stereo; lo hi + 1
//                samples a block (both sides' samples, for stereo)
//   D0h D4h      pause, continue the 8-bit transfer; D5h D6h the 16-bit one
//   D1h D3h      speaker on, off (off, the DSP's output is silence); D8h: FFh on, 00h off
//   D9h DAh      the present 16-bit, 8-bit auto-initialised block is the last
//   E0h v        answers v inverted; E4h v stores v, E8h answers it; E1h answers 4, 5
//   F2h F3h      the 8-bit, the 16-bit interrupt at once
//
// Timing. A transfer plays frame after frame at its rate from the moment its command
// is complete: frame n of it at start + n / rate, read from the DMA channel at that
// time (one or two samples, of one or two bytes), played until the next. A block of N
// frames ends at start + N / rate: its interrupt comes then (the bit in 82h set, IRQ 5
// raised), and an auto-initialised transfer goes on with its next block at once, as
// the DMA channel, auto-initialised over the whole buffer, goes on from its start; so a
// program that plays a buffer of two halves fills each half at the interrupt after it
// has been played. A single-cycle transfer ends with its block, and falls silent.
// Frames read are kept with their times, so the mixer (audio.cpp) plays each at its
// own time whatever the rate: a frame of the mixer plays the card's frame that stands
// at its start.
//
// For example, 16-bit stereo at 44100 Hz, auto-initialised, blocks of 1024 frames:
// 41h AC 44 (44100), B6h 30h FF 07 (2048 samples - 1): IRQ 5 every 1024 / 44100 s =
// 23.22 ms, the program acknowledging each by reading 22Fh.
#include <algorithm>
#include <cstdio>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr Port kBase = 0x220;
constexpr int kIrq = 5;
constexpr int kDma8 = 1, kDma16 = 5;
constexpr uint64_t kNsPerSecond = 1000000000;
constexpr uint8_t kReset = 0xAA;
constexpr uint32_t kLowestRate = 5000, kHighestRate = 45000;
constexpr uint8_t kVolumeAtReset = 24 << 3;  // -14 dB
constexpr size_t kPointsKept = 4096;         // played points before the list is compacted

// A volume step (0 to 31) as a gain in 32768ths: 31 is 1, each step down 2 dB less.
constexpr int32_t kGain[32] = {0,    33,   41,   52,   65,   82,    104,   130,   164,   207,   260,
                               328,  413,  519,  654,  823,  1036,  1305,  1642,  2068,  2603,  3277,
                               4125, 5193, 6538, 8231, 10362, 13045, 16423, 20675, 26029, 32768};

SoundBlaster& sb = pc.sound_blaster;

// ---- The interrupt ------------------------------------------------------------------------
void raise_interrupt(bool sixteen) {
  const bool line_was_up = sb.irq8 || sb.irq16;
  (sixteen ? sb.irq16 : sb.irq8) = true;
  if (!line_was_up) irq_request(kIrq);
}

void acknowledge(bool sixteen) {
  (sixteen ? sb.irq16 : sb.irq8) = false;
  if (!sb.irq8 && !sb.irq16) irq_withdraw(kIrq);
}

// ---- The transfer's time ----------------------------------------------------------------------
// The time from which frame n of the present timing plays, rounded up to the nanosecond.
uint64_t time_of_frame(uint64_t n) {
  return sb.start + n / sb.rate * kNsPerSecond + (n % sb.rate * kNsPerSecond + sb.rate - 1) / sb.rate;
}

// Frames of the present timing whose time has come by `t`.
uint64_t frames_due(uint64_t t) {
  if (t < sb.start) return 0;
  const uint64_t d = t - sb.start;
  return d / kNsPerSecond * sb.rate + d % kNsPerSecond * sb.rate / kNsPerSecond + 1;
}

void play_from(uint64_t at, int16_t left, int16_t right) { sb.points.push_back({at, left, right}); }

// The timer for the interrupt at the next block end.
void schedule_interrupt() { schedule(Timer::sound_blaster, time_of_frame(sb.irq_frame)); }

// A new timing from now on, frame 0 being the next to read: after a pause or a new rate.
void retime() {
  sb.block_end -= sb.fetched;
  sb.irq_frame -= sb.fetched;
  sb.fetched = 0;
  sb.start = pc.clock.now;
  if (sb.playing && !sb.paused) schedule_interrupt();
}

int16_t scaled(int32_t sample, int master, int voice) {
  return static_cast<int16_t>(sample * kGain[sb.mixer[master] >> 3] / 32768 * kGain[sb.mixer[voice] >> 3] / 32768);
}

// The next frame from the DMA channel, with the mixer's volumes and the speaker.
void read_frame() {
  const int samples = sb.stereo ? 2 : 1;
  uint8_t bytes[4] = {};
  const size_t got = dma_read(sb.words ? kDma16 : kDma8, bytes, static_cast<size_t>(samples));
  int32_t value[2] = {0, 0};
  for (int s = 0; s < samples && static_cast<size_t>(s) < got; ++s) {
    if (sb.words) {
      const uint16_t raw = static_cast<uint16_t>(bytes[2 * s] | bytes[2 * s + 1] << 8);
      value[s] = sb.is_signed ? static_cast<int16_t>(raw) : raw - 32768;
    } else {
      value[s] = sb.is_signed ? static_cast<int8_t>(bytes[s]) * 256 : (bytes[s] - 128) * 256;
    }
  }
  if (!sb.stereo) value[1] = value[0];
  const bool heard = sb.speaker;
  play_from(time_of_frame(sb.fetched), heard ? scaled(value[0], 0x30, 0x32) : 0,
            heard ? scaled(value[1], 0x31, 0x33) : 0);
  ++sb.fetched;
}

void stop(uint64_t at) {
  sb.playing = false;
  play_from(at, 0, 0);
}

// ---- The transfers ------------------------------------------------------------------------------
void start_transfer(bool words, bool stereo, bool is_signed, bool auto_init, uint32_t samples) {
  audio_catch_up();
  sb.playing = true;
  sb.paused = false;
  sb.words = words;
  sb.stereo = stereo;
  sb.is_signed = is_signed;
  sb.auto_init = auto_init;
  sb.last_block = false;
  sb.block_frames = stereo ? (samples + 1) / 2 : samples;
  sb.start = pc.clock.now;
  sb.fetched = 0;
  sb.block_end = sb.block_frames;
  sb.irq_frame = sb.block_frames;
  schedule_interrupt();
}

void pause(bool sixteen) {
  audio_catch_up();
  if (!sb.playing || sb.paused || sb.words != sixteen) return;
  sb.paused = true;
  cancel(Timer::sound_blaster);
  play_from(pc.clock.now, 0, 0);
}

void go_on(bool sixteen) {
  if (!sb.playing || !sb.paused || sb.words != sixteen) return;
  audio_catch_up();
  sb.paused = false;
  retime();
}

void set_rate(uint32_t rate) {
  audio_catch_up();
  sb.rate = rate == 0 ? 1 : rate;
  if (sb.playing && !sb.paused) retime();
}

void reply(uint8_t byte) {
  if (sb.reply_count == static_cast<int>(sizeof sb.replies)) return;
  sb.replies[(sb.reply_head + sb.reply_count++) % sizeof sb.replies] = byte;
}

// ---- The DSP's commands -----------------------------------------------------------------------
int parameters_of(uint8_t command) {
  if (command >= 0xB0 && command <= 0xCF) return 3;
  switch (command) {
    case 0x10: case 0x40: case 0xE0: case 0xE4: return 1;
    case 0x14: case 0x41: case 0x42: case 0x48: return 2;
    default: return 0;
  }
}

void run(uint8_t command) {
  const uint8_t* p = sb.params;
  const uint32_t little = static_cast<uint32_t>(p[0] | p[1] << 8) + 1;
  if (command >= 0xB0 && command <= 0xCF) {
    if (command & 0x08) return;  // recording: this card only plays
    const uint32_t length = static_cast<uint32_t>(p[1] | p[2] << 8) + 1;
    start_transfer(command < 0xC0, p[0] & 0x20, p[0] & 0x10, command & 0x02, length);
    return;
  }
  switch (command) {
    case 0x10:
      if (sb.playing) break;
      audio_catch_up();
      play_from(pc.clock.now, sb.speaker ? scaled((p[0] - 128) * 256, 0x30, 0x32) : 0,
                sb.speaker ? scaled((p[0] - 128) * 256, 0x31, 0x33) : 0);
      break;
    case 0x14: start_transfer(false, false, false, false, little); break;
    case 0x1C: start_transfer(false, false, false, true, uint32_t{sb.block_bytes} + 1); break;
    case 0x40: set_rate(1000000 / (256 - p[0])); break;
    case 0x41: set_rate(std::clamp<uint32_t>(static_cast<uint32_t>(p[0] << 8 | p[1]), kLowestRate, kHighestRate)); break;
    case 0x42: break;  // the input rate
    case 0x48: sb.block_bytes = static_cast<uint16_t>(little - 1); break;
    case 0xD0: pause(false); break;
    case 0xD4: go_on(false); break;
    case 0xD5: pause(true); break;
    case 0xD6: go_on(true); break;
    case 0xD1: audio_catch_up(); sb.speaker = true; break;
    case 0xD3: audio_catch_up(); sb.speaker = false; break;
    case 0xD8: reply(sb.speaker ? 0xFF : 0x00); break;
    case 0xD9:
    case 0xDA:
      if (sb.playing && sb.words == (command == 0xD9)) {
        audio_catch_up();
        sb.last_block = true;
      }
      break;
    case 0xE0: reply(static_cast<uint8_t>(~p[0])); break;
    case 0xE1: reply(4); reply(5); break;
    case 0xE4: sb.test = p[0]; break;
    case 0xE8: reply(sb.test); break;
    case 0xF2: raise_interrupt(false); break;
    case 0xF3: raise_interrupt(true); break;
    default:
      if (!sb.unknown_reported[command])
        std::fprintf(stderr, "vpc: the Sound Blaster's DSP has no command %02Xh here; it is ignored\n", command);
      sb.unknown_reported[command] = true;
      break;
  }
}

// ---- The ports ---------------------------------------------------------------------------------
void reset_mixer() {
  for (uint8_t r = 0x30; r <= 0x33; ++r) sb.mixer[r] = kVolumeAtReset;
}

void write_reset(Port, uint8_t value) {
  if (value & 1) {
    audio_catch_up();
    if (sb.playing) stop(pc.clock.now);
    sb.paused = false;
    cancel(Timer::sound_blaster);
    sb.irq8 = sb.irq16 = false;
    irq_withdraw(kIrq);
    sb.reply_count = 0;
    sb.wanted = 0;
    sb.speaker = false;
    sb.resetting = true;
  } else if (sb.resetting) {
    sb.resetting = false;
    reply(kReset);
  }
}

uint8_t read_data(Port) {
  if (sb.reply_count > 0) {
    sb.last_reply = sb.replies[sb.reply_head];
    sb.reply_head = (sb.reply_head + 1) % static_cast<int>(sizeof sb.replies);
    --sb.reply_count;
  }
  return sb.last_reply;
}

void write_command(Port, uint8_t value) {
  if (sb.resetting) return;
  if (sb.wanted > 0) {
    sb.params[sb.have++] = value;
    if (--sb.wanted == 0) run(sb.command);
    return;
  }
  sb.command = value;
  sb.have = 0;
  sb.wanted = parameters_of(value);
  if (sb.wanted == 0) run(value);
}

uint8_t read_write_status(Port) { return 0x7F; }  // bit 7 clear: ready for a byte

uint8_t read_status(Port port) {
  acknowledge(port == kBase + 0xF);
  return static_cast<uint8_t>(0x7F | (sb.reply_count > 0 ? 0x80 : 0));
}

void write_mixer_index(Port, uint8_t value) { sb.mixer_index = value; }

uint8_t read_mixer(Port) {
  const uint8_t* m = sb.mixer;
  switch (sb.mixer_index) {
    case 0x22: return static_cast<uint8_t>((m[0x30] & 0xF0) | m[0x31] >> 4);
    case 0x04: return static_cast<uint8_t>((m[0x32] & 0xF0) | m[0x33] >> 4);
    case 0x80: return 0x02;
    case 0x81: return 0x22;
    case 0x82: return static_cast<uint8_t>((sb.irq8 ? 1 : 0) | (sb.irq16 ? 2 : 0));
    default: return m[sb.mixer_index];
  }
}

void write_mixer(Port, uint8_t value) {
  audio_catch_up();  // the new volume from now on
  uint8_t* m = sb.mixer;
  switch (sb.mixer_index) {
    case 0x00: reset_mixer(); break;
    case 0x22:
      m[0x30] = static_cast<uint8_t>((value & 0xF0) | 0x08);
      m[0x31] = static_cast<uint8_t>(value << 4 | 0x08);
      break;
    case 0x04:
      m[0x32] = static_cast<uint8_t>((value & 0xF0) | 0x08);
      m[0x33] = static_cast<uint8_t>(value << 4 | 0x08);
      break;
    case 0x80: case 0x81: case 0x82: break;  // set by its jumpers, as the BLASTER setting says
    default: m[sb.mixer_index] = value; break;
  }
}

// Frame k of the mixer starts at k / 44100 s, rounded up to the nanosecond.
uint64_t mixer_frame_time(uint64_t k) {
  return k / kAudioRate * kNsPerSecond + (k % kAudioRate * kNsPerSecond + kAudioRate - 1) / kAudioRate;
}

}  // namespace

void sound_blaster_catch_up() {
  if (!sb.playing || sb.paused) return;
  const uint64_t due = frames_due(pc.clock.now);
  while (sb.fetched < due) {
    if (sb.fetched == sb.block_end) {
      if (!sb.auto_init || sb.last_block) {
        stop(time_of_frame(sb.fetched));
        return;
      }
      sb.block_end += sb.block_frames;
    }
    read_frame();
  }
}

void sound_blaster_block_end() {
  sound_blaster_catch_up();
  raise_interrupt(sb.words);
  if (sb.playing && !sb.paused) {
    sb.irq_frame += sb.block_frames;
    schedule_interrupt();
  }
}

void sound_blaster_mix(uint64_t first, size_t count, int32_t* mix) {
  if (!mix) {  // passed by: only where the card stands by the last frame matters
    const uint64_t last = mixer_frame_time(first + count - 1);
    while (sb.point_head < sb.points.size() && sb.points[sb.point_head].at <= last) sb.playing_now = sb.points[sb.point_head++];
    count = 0;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint64_t at = mixer_frame_time(first + i);
    while (sb.point_head < sb.points.size() && sb.points[sb.point_head].at <= at) sb.playing_now = sb.points[sb.point_head++];
    if (mix) {
      mix[2 * i] += sb.playing_now.left;
      mix[2 * i + 1] += sb.playing_now.right;
    }
  }
  if (sb.point_head >= kPointsKept) {
    sb.points.erase(sb.points.begin(), sb.points.begin() + static_cast<std::ptrdiff_t>(sb.point_head));
    sb.point_head = 0;
  }
}

void sound_blaster_connect() {
  reset_mixer();
  bus_register(kBase + 0x4, nullptr, write_mixer_index);
  bus_register(kBase + 0x5, read_mixer, write_mixer);
  bus_register(kBase + 0x6, nullptr, write_reset);
  bus_register(kBase + 0xA, read_data, nullptr);
  bus_register(kBase + 0xC, read_write_status, write_command);
  bus_register(kBase + 0xE, read_status, nullptr);
  bus_register(kBase + 0xF, read_status, nullptr);
}

}  // namespace vpc
