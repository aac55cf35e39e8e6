// The DPMI host's services besides memory: memory locking, protected-mode interrupt
// vectors with their interrupt-return wrappers, real-mode callbacks through which a
// real-mode driver calls into the program, and the console's input buffer.
//
// At boot a hardware interrupt's vector holds what the host reflects it to: the BIOS's
// handler of the timer (vector 08h) and of the keyboard (09h), the mouse driver's of
// its mouse (74h, IRQ 12), where the machine has one. A program that puts a handler of
// its own on a vector reads the one it replaces first, to chain to it or to put it
// back. Every other vector holds nothing.
#include <stdio_ext.h>  // __fpurge: drop what stdin's FILE buffer holds
#include <termios.h>    // tcflush: drop what the terminal holds
#include <unistd.h>     // isatty

#include <cstdio>
#include <vector>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint16_t kCallbackSegment = 0xD000;

Dpmi* const dpmi = &pc.dpmi;

}  // namespace

void dpmi_boot() {
  dpmi_reflect(0x08, bios_timer_interrupt);
  dpmi_reflect(0x09, bios_keyboard_interrupt);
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
