// The DPMI host's services besides memory: memory locking, protected-mode interrupt
// vectors with their interrupt-return wrappers, real-mode callbacks through which a
// real-mode driver calls into the program, and the console's input buffer.
//
// At boot a hardware interrupt's vector holds what the host reflects it to: the BIOS's
// handler of the timer (vector 08h) and of the keyboard (09h), the mouse driver's of
// its mouse (74h, IRQ 12), where the machine has one. A program that puts a handler of
// its own on a vector reads the one it replaces first, to chain to it or to put it
// back. Every other vector holds nothing.
//
// DOS memory (int 31h 0100h, 0101h): the conventional memory above the transfer buffer,
// from 2000h:0000h (or the buffer's end, when it is larger) up to 9FFFh:000Fh, in blocks
// of whole paragraphs, each the first free room that holds it, with a selector of its
// own whose base is the block and whose limit its last byte. The environment holds what
// a PC's AUTOEXEC.BAT would set for the machine's devices: BLASTER where it has a Sound
// Blaster 16.
#include <stdio_ext.h>  // __fpurge: drop what stdin's FILE buffer holds
#include <termios.h>    // tcflush: drop what the terminal holds
#include <unistd.h>     // isatty

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint16_t kCallbackSegment = 0xD000;
constexpr uint16_t kDosMemoryFirst = 0x2000;  // the segment of DOS's free memory
constexpr uint16_t kDosMemoryEnd = 0xA000;

Dpmi* const dpmi = &pc.dpmi;

}  // namespace

void dpmi_boot(const MachineProfile& profile) {
  dpmi_reflect(0x08, bios_timer_interrupt);
  dpmi_reflect(0x09, bios_keyboard_interrupt);
  const uint32_t buffer_end = (kTransferBuffer + pc.memory.transfer_buffer_size + 15) / 16;
  dpmi->dos_first = static_cast<uint16_t>(std::max<uint32_t>(kDosMemoryFirst, buffer_end));
  dpmi->dos_end = kDosMemoryEnd;
  if (profile.sound_blaster) dpmi->environment.push_back("BLASTER=A220 I5 D1 H5 T6");
}

void dpmi_reflect(int vector, InterruptHandler handler) {
  dpmi->vectors[vector].handler = handler;
  dpmi->vectors[vector].wrapped = true;
}

InterruptHandler protected_mode_handler(int number) { return dpmi->vectors[number & 0xFF].handler; }

const RealModeCallback* real_mode_callback_at(uint16_t segment, uint16_t offset, RealModeRegs** regs) {
  for (const CallbackSlot& s : dpmi->callbacks)
    if (s.in_use && s.callback.rm_segment == segment && s.callback.rm_offset == offset) {
      if (regs) *regs = s.regs;
      return &s.callback;
    }
  return nullptr;
}

// ---- The program's calls ---------------------------------------------------------------

int lock_linear_region(uintptr_t address, size_t size) {
  ensure_booted();
  dpmi->locked.push_back({address, size});
  pump();
  return 0;
}

bool get_protected_mode_vector(int number, InterruptVector& vector) {
  ensure_booted();
  pump();
  if (number < 0 || number > 255) return false;
  vector = dpmi->vectors[number];
  return true;
}

bool allocate_iret_wrapper(InterruptVector& vector) {
  ensure_booted();
  pump();
  if (vector.handler == nullptr) return false;
  vector.wrapped = true;
  return true;
}

bool set_protected_mode_vector(int number, const InterruptVector& vector) {
  ensure_booted();
  if (number < 0 || number > 255) {
    pump();
    return false;
  }
  dpmi->vectors[number] = vector;
  request_attention();  // a new handler may take what waits for it
  pump();
  return true;
}

void free_iret_wrapper(InterruptVector& vector) {
  ensure_booted();
  vector.wrapped = false;
  pump();
}

bool allocate_real_mode_callback(RealModeCallback& callback, RealModeRegs* regs) {
  ensure_booted();
  pump();
  if (callback.handler == nullptr) return false;
  for (CallbackSlot& s : dpmi->callbacks) {
    if (s.in_use) continue;
    dpmi->next_callback_offset = static_cast<uint16_t>(dpmi->next_callback_offset + 0x10);
    callback.rm_segment = kCallbackSegment;
    callback.rm_offset = dpmi->next_callback_offset;
    s = CallbackSlot{true, callback, regs};
    return true;
  }
  return false;
}

void free_real_mode_callback(RealModeCallback& callback) {
  ensure_booted();
  for (CallbackSlot& s : dpmi->callbacks)
    if (s.in_use && s.callback.rm_segment == callback.rm_segment && s.callback.rm_offset == callback.rm_offset)
      s = CallbackSlot{};
  pump();
}

bool allocate_dos_memory(uint16_t paragraphs, uint16_t& segment, Selector& selector) {
  ensure_booted();
  pump();
  if (paragraphs == 0) return false;
  uint32_t at = dpmi->dos_first;
  auto next = dpmi->dos_blocks.begin();
  for (;; ++next) {
    const uint32_t room_end = next == dpmi->dos_blocks.end() ? dpmi->dos_end : next->segment;
    if (at + paragraphs <= room_end) break;
    if (next == dpmi->dos_blocks.end()) return false;
    at = uint32_t{next->segment} + next->paragraphs;
  }
  Selector made = 0;
  if (!allocate_descriptor(made) || !set_segment_base(made, at * 16) ||
      !set_segment_limit(made, uint32_t{paragraphs} * 16 - 1))
    return false;
  dpmi->dos_blocks.insert(next, DosBlock{static_cast<uint16_t>(at), paragraphs, made});
  segment = static_cast<uint16_t>(at);
  selector = made;
  return true;
}

bool free_dos_memory(Selector selector) {
  ensure_booted();
  pump();
  for (auto block = dpmi->dos_blocks.begin(); block != dpmi->dos_blocks.end(); ++block) {
    if (block->selector != selector) continue;
    set_segment_limit(selector, 0);
    dpmi->dos_blocks.erase(block);
    return true;
  }
  return false;
}

const char* dos_environment(const char* name) {
  ensure_booted();
  pump();
  if (!name) return nullptr;
  const std::string prefix = std::string(name) + "=";
  for (const std::string& variable : dpmi->environment)
    if (variable.compare(0, prefix.size(), prefix) == 0) return variable.c_str() + prefix.size();
  return nullptr;
}

void flush_standard_input() {
  ensure_booted();
  if (isatty(STDIN_FILENO)) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    __fpurge(stdin);
  }
  pump();
}

const std::vector<LockedRegion>& locked_regions() {
  ensure_booted();
  return dpmi->locked;
}

}  // namespace vpc
