// The BIOS and driver services of the virtual PC, as the machine uses them: each
// service's state as one record (held in the machine's record, vpc/machine/pc.h), its
// entry for the real-mode interrupt that calls it, and its interrupt handlers, which
// stand on their vectors as a program's would until a program puts its own there.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "vpc/chips/chips.h"

namespace vpc {

// ---- The video BIOS, int 10h (video_bios.cpp) -----------------------------------------
struct VideoBios {
  MachineProfile profile;
  int mode = 3;                  // the BIOS or VBE mode number in force
  const VbeMode* vbe = nullptr;  // the VBE mode in force, if any (in profile.vbe_modes)
  bool linear = false;
  uint32_t scan_line_bytes = 320;
  uint32_t start_x = 0, start_y = 0;
  std::set<int> reported;        // unsupported functions already named on stderr
};
void video_bios_boot(const MachineProfile& profile);
void video_bios(RealModeRegs& regs);  // int 10h
const uint8_t* visible_screen_memory();
int current_video_mode();
bool linear_mode_on();

// ---- The system timer's BIOS handler, IRQ 0 (timer_bios.cpp) ----------------------------
void bios_timer_interrupt();  // the tick count at 46Ch, int 1Ch, the end of interrupt

// ---- The system BIOS, int 15h: the joystick (system_bios.cpp) ----------------------------
void system_bios(RealModeRegs& regs);  // int 15h

// ---- The keyboard BIOS, int 16h and IRQ 1 (keyboard_bios.cpp) ------------------------------
void bios_keyboard_boot(uint8_t lock_keys);  // 417h's lock bits (40h Caps, 20h Num, 10h Scroll)
void bios_keyboard_interrupt();  // the BIOS's IRQ 1 handler: keys into the buffer at 41Eh
void keyboard_bios(RealModeRegs& regs);  // int 16h

// ---- The mouse driver, int 33h and IRQ 12 (mouse_driver.cpp) -------------------------------
using PointerMask = uint16_t[16];
struct DrawnPointer {
  bool there = false;
  int left = 0, top = 0;
  uint8_t background[16 * 16];
};
struct MouseDriver {
  bool installed = true;
  bool used = false;  // a program has reset the driver since boot
  int x = 320, y = 100;
  int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
  int mickey_x = 0, mickey_y = 0;                   // since the last AX=0Bh, held at the ends of 16 bits
  uint16_t mickey_total_x = 0, mickey_total_y = 0;  // free-running, as SI and DI give them
  int vertical_remainder = 0;                       // mickeys short of a whole vertical unit
  unsigned buttons = 0;
  int shown = -1;  // the pointer shows while this is 0
  uint16_t event_mask = 0;
  uint16_t handler_segment = 0, handler_offset = 0;
  uint16_t pending = 0;  // events not yet given to the handler
  uint16_t screen_mask[16], cursor_mask[16];
  int hot_x = 0, hot_y = 0;
  DrawnPointer drawn;  // outlives a reset, which takes the pointer off the screen first
};
void mouse_driver_boot(const MachineProfile& profile);
void mouse_driver(RealModeRegs& regs);  // int 33h
void mouse_motion(int dx_mickeys, int dy_mickeys);  // the mouse moved: IRQ 12
void mouse_buttons(unsigned buttons);
void mouse_driver_interrupt();  // the driver's IRQ 12 handler: its pointer follows, the program's handler hears
void mouse_video_mode_set();    // before a mode set: the pointer comes off the screen and hides
bool mouse_driver_used();       // a program has reset the driver since boot

// ---- The DPMI host (dpmi.cpp) ------------------------------------------------------------
struct CallbackSlot {
  bool in_use = false;
  RealModeCallback callback;
  RealModeRegs* regs = nullptr;
};
struct DosBlock {
  uint16_t segment = 0, paragraphs = 0;
  Selector selector = 0;
};
struct Dpmi {
  static constexpr int kCallbacks = 16;  // as many as a DPMI 0.9 host guarantees
  InterruptVector vectors[256];
  CallbackSlot callbacks[kCallbacks];
  uint16_t next_callback_offset = 0;
  std::vector<LockedRegion> locked;
  std::vector<DosBlock> dos_blocks;  // in the order of their segments
  uint16_t dos_first = 0, dos_end = 0;  // DOS's free memory, in paragraphs
  std::vector<std::string> environment;  // NAME=value
};
// The BIOS's handlers on their vectors, every other vector empty; DOS's free memory
// and the program's environment as the profile has them.
void dpmi_boot(const MachineProfile& profile);
void dpmi_reflect(int vector, InterruptHandler handler);  // at boot: a BIOS's or a driver's handler
InterruptHandler protected_mode_handler(int number);
// The callback registered at a real-mode address, or nullptr.
const RealModeCallback* real_mode_callback_at(uint16_t segment, uint16_t offset, RealModeRegs** regs);

}  // namespace vpc
