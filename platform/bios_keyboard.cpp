// The keyboard BIOS, interrupt 16h. The library's own handler owns the keyboard, so
// the BIOS buffer stays empty; the shift flags are the BIOS data area's.
//
//   AH=00h, 10h  read a key: the buffer is empty, AX=0
//   AH=01h, 11h  key available? ZF (flags bit 6) set: none
//   AH=02h       shift flags from 417h in AL (bit 6: Caps Lock on)
//   AH=12h       extended shift flags: AL from 417h, AH from 418h
#include "platform/vpc.h"

namespace pc::vpc {

void keyboard_bios(RealModeRegs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10: r.ax = 0; break;
    case 0x01:
    case 0x11: r.flags |= 0x40; break;
    case 0x02: r.set_al(conventional[kShiftFlags]); break;
    case 0x12:
      r.set_al(conventional[kShiftFlags]);
      r.set_ah(conventional[kShiftFlags + 1]);
      break;
    default: break;
  }
}

}  // namespace pc::vpc
