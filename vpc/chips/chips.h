// The chips of the virtual PC, as the machine and the services use them: each chip's
// state as one record (held in the machine's record, vpc/machine/pc.h) and the few
// calls that reach a chip other than through its ports. Each chip's file opens with
// its ports.
#pragma once

#include "vpc/machine/core.h"

namespace vpc {

// ---- The 8259 interrupt controllers, master and slave (pic.cpp) -----------------------
struct Pic8259 {
  uint8_t request = 0;     // IRR
  uint8_t in_service = 0;  // ISR
  uint8_t mask = 0;        // IMR
  uint8_t vector_base = 0; // ICW2: the vector of IRQ 0 of this controller
  bool read_in_service = false;
  bool auto_eoi = false;   // ICW4 bit 1
  int init_words_left = 0; // ICW2, ICW3, ICW4 still to come
  bool expects_icw4 = false;
};
struct Pics {
  Pic8259 master, slave;
};
void pic_connect();
// An interrupt the controllers would give the processor now: the highest-priority
// request not masked and not held back by one of equal or higher priority in service.
// Taking it moves it from requested to in service and gives its vector.
bool pic_interrupt_pending();
bool pic_take(int& vector);
void pic_set_request(int irq, bool on);  // the interrupt lines' requests (irq_request)

// ---- The 8254 interval timer (pit.cpp) --------------------------------------------------
struct PitChannel {
  int access = 3;
  int mode = 3;
  uint32_t reload = 65536;
  uint64_t anchor = 0;  // the input clock at which the present reload took effect
  bool low_written = false;
  uint8_t low_byte = 0;
  bool latched = false;
  uint16_t latch = 0;
  bool high_next = false;  // the next read of a low-then-high count gives the high byte
  bool status_latched = false;
  uint8_t status = 0;
  bool null_count = false;  // a control word since the count was last loaded
  bool gate = true;         // channels 0 and 1 always; channel 2 from port 61h bit 0
  uint64_t held_at = 0;     // the input clock at which a low gate stopped the count
};
struct Pit {
  PitChannel channels[3];
  uint64_t next_edge_clock = 0;  // the input clock of channel 0's next rising edge
};
void pit_connect();
void pit_output_edge();  // the timer's due: channel 0's output rises, IRQ 0
// A channel's output as a wave: high for `high` of every `period` input clocks from the
// clock `anchor`, or, when `steady`, held at `level` (a low gate, a count not loaded).
struct PitWave {
  bool steady = false;
  bool level = true;
  uint64_t anchor = 0;
  uint32_t period = 65536, high = 32768;
};
PitWave pit_wave(int index);
bool pit_output_now(int index);
// Channel 2's gate (port 61h bit 0): low stops its count and holds its output high; the
// rising edge starts its count again from the reload value.
void pit_set_gate(int index, bool high);

// ---- Port 61h, the system control port (system_port.cpp) ---------------------------------
struct SystemPort {
  uint8_t written = 0x01;  // bits 0-3 as last written: the BIOS leaves the gate on, the speaker off
};
void system_port_connect();

// ---- The PC speaker (pc_speaker.cpp) -----------------------------------------------------
struct PcSpeaker {
  bool data = false;         // port 61h bit 1: the speaker follows timer 2's output
  uint64_t at = 0;           // speaker units accounted for
  uint64_t high_in_frame = 0;  // of the frame in progress, the units the cone was out
  int32_t last_input = 0;    // the DC blocker: its last input and its output (x 256)
  int32_t blocked = 0;
};
void speaker_will_change();      // before timer 2 or port 61h changes: what played so far is kept
void speaker_set_data(bool on);  // port 61h bit 1
// Mixes frames [first, first + count) into `mix` (left, right pairs), or only passes
// them by when `mix` is null.
void speaker_mix(uint64_t first, size_t count, int32_t* mix);

// ---- The two 8237 DMA controllers (dma.cpp) ---------------------------------------------
struct DmaChannel {
  uint16_t base_address = 0, base_count = 0;  // as last written
  uint16_t address = 0, count = 0;            // where it is
  uint8_t mode = 0;
  bool masked = true;
  bool terminal = false;  // reached its terminal count since the status was last read
};
struct DmaController {
  DmaChannel channels[4];
  bool flip_flop = false;  // the next address or count byte is the high one
};
struct Dma {
  DmaController controllers[2];  // channels 0-3 (bytes), 4-7 (words)
  uint8_t pages[8] = {};
};
void dma_connect();
// A device's channel (0-7) moves up to `units` bytes (words on 4-7) from memory into
// `into`: fewer when it is masked or masks itself at its terminal count.
size_t dma_read(int channel, uint8_t* into, size_t units);

// ---- The Sound Blaster 16 (sound_blaster.cpp) -----------------------------------------------
struct SoundBlasterPoint {
  uint64_t at;  // the machine's time from which the card plays this frame
  int16_t left, right;
};
struct SoundBlaster {
  // The DSP
  bool resetting = false;
  uint8_t replies[64];
  int reply_head = 0, reply_count = 0;
  uint8_t last_reply = 0xFF;
  uint8_t command = 0;
  int wanted = 0;          // parameter bytes the command still waits for
  uint8_t params[3];
  int have = 0;
  bool speaker = false;    // D1h on, D3h off
  uint32_t rate = 11025;   // frames a second (41h; 40h's time constant)
  uint16_t block_bytes = 0x7FF;  // 48h: the 8-bit auto-initialised block, less one
  uint8_t test = 0;        // E4h, read back by E8h
  // The transfer playing
  bool playing = false, paused = false;
  bool words = false, stereo = false, is_signed = false, auto_init = false, last_block = false;
  uint32_t block_frames = 1;
  uint64_t start = 0;      // the machine's time of frame 0 of the present timing
  uint64_t fetched = 0;    // frames read since then
  uint64_t block_end = 0;  // the frame the present block ends before
  uint64_t irq_frame = 0;  // the block end whose interrupt comes next
  bool irq8 = false, irq16 = false;  // the interrupts not yet acknowledged
  // The mixer
  uint8_t mixer_index = 0;
  uint8_t mixer[256];
  // What it plays, from their times on; the present frame first
  std::vector<SoundBlasterPoint> points;
  size_t point_head = 0;
  SoundBlasterPoint playing_now{0, 0, 0};
  bool unknown_reported[256] = {};
};
void sound_blaster_connect();
void sound_blaster_catch_up();  // the frames due by now read from the DMA
void sound_blaster_block_end(); // the timer's due: a block has ended, IRQ 5
void sound_blaster_mix(uint64_t first, size_t count, int32_t* mix);  // as speaker_mix

// ---- The 8042 keyboard controller (keyboard_controller.cpp) ------------------------------
struct KeyboardController {
  static constexpr int kFifoSize = 4096;
  uint8_t fifo[kFifoSize];
  int head = 0, count = 0;
  uint8_t output = 0;
  bool output_full = false;
  bool enabled = true;
  bool overflow_reported = false;
};
void keyboard_controller_connect();
void keyboard_queue_byte(uint8_t byte);  // a byte from the keyboard, at the machine's time now

// ---- The VGA's DAC and its input status register (vga_dac.cpp, vga_status.cpp) -----------
struct VgaDac {
  uint8_t entries[256][3];
  uint8_t write_index = 0, write_component = 0;
  uint8_t read_index = 0, read_component = 0;
  uint8_t state = 0;
  uint8_t pixel_mask = 0xFF;
};
void vga_dac_connect();
void dac_load_default_palette();
void dac_get(int index, uint8_t rgb6[3]);
void vga_status_connect();
uint64_t vga_next_retrace_edge(uint64_t now_ns);  // when the retrace bit next changes, after now

// ---- Port 80h (delay_port.cpp) ---------------------------------------------------------
void delay_port_connect();

// ---- The game port, 201h (game_port.cpp) -----------------------------------------------
struct GamePort {
  bool present = true;
  JoystickState stick;                        // as the host last gave it
  uint64_t one_shot_ns[JoystickState::kAxes] = {};  // how long each axis's one-shot runs
  uint64_t ends[JoystickState::kAxes] = {};   // when each one-shot ends: 0 never fired, kNever runs on
  bool read = false;                          // a program has read the port (or asked the BIOS)
};
void game_port_connect(const MachineProfile& profile);  // nothing answers 201h without one
void game_port_fire();                                   // as a write of 201h: the one-shots start
uint64_t game_port_next_end(uint64_t now_ns);            // the next one-shot's end after now, or kNever
void game_port_joystick(const JoystickState& stick);     // the host's joystick, at its mark

}  // namespace vpc
