// The system BIOS's interrupt 15h, of which this PC answers the joystick support.
//
//   AH=84h DX=0  the buttons: AL bits 4-7 as port 201h gives them (button 1 to 4, 0
//                while pressed), bits 0-3 clear
//   AH=84h DX=1  the axes: AX X1, BX Y1, CX X2, DX Y2, each the time its one-shot ran
//                as the AT BIOS counts it: channel 0's count stepping by two (mode 3)
//                over the time, divided by 16, that is the 8254's clocks over 8: 3 at
//                one end of an axis, 85 at its centre, 167 at the other; 0 for an axis
//                whose one-shot did not end within the BIOS's time-out of 511 counts
//                (3.4 ms: no potentiometer there)
//   CF (flags bit 0) clear when answered; set for DX=1 when no axis ended (no joystick
//   plugged in: every count 0); set with AH=86h (function not supported) on a PC
//   without a game port, for another DX, and for every other function (named once on
//   stderr)
//
// Function 84h DX=1 fires the one-shots and waits with interrupts disabled until the
// last ends or the time-out passes, as the BIOS's loop on the port does: the call takes
// that long of the machine's time, plus the ten microseconds of any BIOS call.
//
// For example, with the joystick centred and button 2 pressed: DX=0 gives AL=D0h;
// DX=1 gives AX=BX=CX=DX=85 after 574 us.
#include <algorithm>
#include <cstdio>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint16_t kCarry = 0x0001;
constexpr uint8_t kNotSupported = 0x86;
constexpr uint64_t kPitHz = 1193182;
constexpr uint64_t kClocksPerCount = 8;
constexpr uint64_t kTimeOutCounts = 511;
constexpr uint64_t kNsPerSecond = 1000000000;

uint16_t counts_of(uint64_t ns) { return static_cast<uint16_t>(ns * kPitHz / kNsPerSecond / kClocksPerCount); }

void set_carry(RealModeRegs& regs, bool on) {
  regs.flags = static_cast<uint16_t>(on ? regs.flags | kCarry : regs.flags & ~kCarry);
}

void not_supported(RealModeRegs& regs) {
  regs.set_ah(kNotSupported);
  set_carry(regs, true);
}

void joystick(RealModeRegs& regs) {
  GamePort& port = pc.game_port;
  if (!port.present) {
    not_supported(regs);
    return;
  }
  port.read = true;
  const uint8_t buttons = static_cast<uint8_t>(0xF0 & ~(port.stick.plugged ? port.stick.buttons << 4 : 0));
  if (regs.dx == 0) {
    regs.ax = buttons;
    set_carry(regs, false);
    return;
  }
  if (regs.dx != 1) {
    not_supported(regs);
    return;
  }
  const uint64_t fired = pc.clock.now;
  const uint64_t time_out = fired + (kTimeOutCounts * kClocksPerCount * kNsPerSecond + kPitHz - 1) / kPitHz;
  game_port_fire();
  uint16_t counts[JoystickState::kAxes];
  uint64_t last = fired;
  bool any = false;
  for (int axis = 0; axis < JoystickState::kAxes; ++axis) {
    const uint64_t end = port.ends[axis];
    counts[axis] = end <= time_out ? counts_of(end - fired) : 0;
    any = any || end <= time_out;
    last = std::max(last, std::min(end, time_out));
  }
  spend_time(last - fired);
  regs.ax = counts[0];
  regs.bx = counts[1];
  regs.cx = counts[2];
  regs.dx = counts[3];
  set_carry(regs, !any);
}

}  // namespace

void system_bios(RealModeRegs& regs) {
  if (regs.ah() == 0x84) {
    joystick(regs);
    return;
  }
  static bool reported[256];
  if (!reported[regs.ah()])
    std::fprintf(stderr, "vpc: int 15h function %02Xh is not supported here\n", regs.ah());
  reported[regs.ah()] = true;
  not_supported(regs);
}

}  // namespace vpc
