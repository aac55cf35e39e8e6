// The BIOS's handler of the system timer, IRQ 0 on vector 08h.
//
// BIOS data area (segment 40h):
//   46Ch  the tick count: timer interrupts since midnight (dword), 1800B0h a day
//   470h  set to 1 when the count passes midnight and starts again from 0
//
// Each interrupt counts one tick, passes on to whatever stands on vector 1Ch (the user
// timer hook, empty at boot), and sends the end of interrupt. With the BIOS's reload
// of 65536 that is 18.2 ticks a second of the machine's time; a program that installs a
// handler of its own on vector 08h and chains to this one keeps the count as it is.
#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr int kUserTimerHook = 0x1C;

}  // namespace

void bios_timer_interrupt() {
  uint32_t ticks = peek32(kTickCount) + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    conventional[kMidnightFlag] = 1;
  }
  poke32(kTickCount, ticks);
  if (InterruptHandler hook = protected_mode_handler(kUserTimerHook)) hook();
  bus_write(0x20, 0x20);
}

}  // namespace vpc
