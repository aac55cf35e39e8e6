// The mouse driver, interrupt 33h. Positions are in the driver's virtual screen of
// 640 x 200 (two horizontal units per pixel of the 320-wide modes); the host reports
// movement in mickeys, 8 mickeys to 8 units horizontally and 16 to 8 vertically, as
// a Microsoft driver's default ratios are.
//
//   AX=00h  reset: AX=FFFFh (a mouse is there), BX=3 buttons; pointer hidden at the
//           centre, ranges the whole virtual screen, no event handler
//   AX=01h  show the pointer          AX=02h  hide it (show and hide nest)
//   AX=03h  status: BX buttons (bit 0 left, 1 right, 2 middle), CX x, DX y
//   AX=04h  set the position CX, DX (clamped to the ranges)
//   AX=07h  horizontal range CX to DX  AX=08h  vertical range CX to DX
//   AX=0Bh  motion counters: CX, DX the mickeys since the last call
//   AX=0Ch  event handler: CX the event mask (bit 0 movement, bits 1-6 presses and
//           releases of left, right, middle), ES:DX its real-mode address
//
// The handler runs at interrupt time, at a pump point with interrupts enabled, with
// AX the events that happened, BX the buttons, CX and DX the position and SI, DI
// the mickey counts in its register record; the address is that of a real-mode
// callback, through which the program's handler is reached.
#include <algorithm>

#include "platform/vpc.h"

namespace pc::vpc {

namespace {

struct MouseState {
  int x = 320, y = 100;
  int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
  int mickey_x = 0, mickey_y = 0;  // since the last AX=0Bh
  int mickey_total_x = 0, mickey_total_y = 0;
  int vertical_remainder = 0;      // mickeys short of a whole vertical unit
  unsigned buttons = 0;
  int shown = -1;                  // the pointer shows while this is 0
  uint16_t event_mask = 0;
  uint16_t handler_segment = 0, handler_offset = 0;
  uint16_t pending = 0;            // events not yet given to the handler
};
MouseState mouse;

void clamp() {
  mouse.x = std::clamp(mouse.x, mouse.min_x, mouse.max_x);
  mouse.y = std::clamp(mouse.y, mouse.min_y, mouse.max_y);
}

void reset() {
  mouse = MouseState{};
}

void set_range(int& low, int& high, uint16_t a, uint16_t b) {
  low = std::min<int16_t>(static_cast<int16_t>(a), static_cast<int16_t>(b));
  high = std::max<int16_t>(static_cast<int16_t>(a), static_cast<int16_t>(b));
  clamp();
}

}  // namespace

void mouse_driver_boot() { reset(); }

void mouse_driver(RealModeRegs& r) {
  switch (r.ax) {
    case 0x00:
      reset();
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case 0x01: mouse.shown = std::min(mouse.shown + 1, 0); break;
    case 0x02: --mouse.shown; break;
    case 0x03:
      r.bx = static_cast<uint16_t>(mouse.buttons);
      r.cx = static_cast<uint16_t>(mouse.x);
      r.dx = static_cast<uint16_t>(mouse.y);
      break;
    case 0x04:
      mouse.x = static_cast<int16_t>(r.cx);
      mouse.y = static_cast<int16_t>(r.dx);
      clamp();
      break;
    case 0x07: set_range(mouse.min_x, mouse.max_x, r.cx, r.dx); break;
    case 0x08: set_range(mouse.min_y, mouse.max_y, r.cx, r.dx); break;
    case 0x0B:
      r.cx = static_cast<uint16_t>(mouse.mickey_x);
      r.dx = static_cast<uint16_t>(mouse.mickey_y);
      mouse.mickey_x = mouse.mickey_y = 0;
      break;
    case 0x0C:
      mouse.event_mask = r.cx;
      mouse.handler_segment = r.es;
      mouse.handler_offset = r.dx;
      mouse.pending = 0;
      break;
    default: break;
  }
}

void mouse_motion(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  mouse.mickey_x += dx;
  mouse.mickey_y += dy;
  mouse.mickey_total_x += dx;
  mouse.mickey_total_y += dy;
  mouse.x += dx;
  mouse.vertical_remainder += dy;
  mouse.y += mouse.vertical_remainder / 2;
  mouse.vertical_remainder %= 2;
  clamp();
  mouse.pending |= 0x01;
  request_attention();
}

void mouse_buttons(unsigned buttons) {
  buttons &= 7;
  for (int b = 0; b < 3; ++b) {
    unsigned bit = 1u << b;
    if ((buttons & bit) && !(mouse.buttons & bit)) mouse.pending |= static_cast<uint16_t>(2u << (b * 2));
    if (!(buttons & bit) && (mouse.buttons & bit)) mouse.pending |= static_cast<uint16_t>(4u << (b * 2));
  }
  mouse.buttons = buttons;
  request_attention();
}

bool mouse_event_waiting() {
  return (mouse.pending & mouse.event_mask) != 0 &&
         real_mode_callback_at(mouse.handler_segment, mouse.handler_offset, nullptr) != nullptr;
}

void mouse_deliver_event() {
  RealModeRegs* regs = nullptr;
  const RealModeCallback* cb = real_mode_callback_at(mouse.handler_segment, mouse.handler_offset, &regs);
  uint16_t events = mouse.pending & mouse.event_mask;
  mouse.pending = 0;
  RealModeRegs driver;
  driver.ax = events;
  driver.bx = static_cast<uint16_t>(mouse.buttons);
  driver.cx = static_cast<uint16_t>(mouse.x);
  driver.dx = static_cast<uint16_t>(mouse.y);
  driver.si = static_cast<uint16_t>(mouse.mickey_total_x);
  driver.di = static_cast<uint16_t>(mouse.mickey_total_y);
  RealModeRegs& record = regs ? *regs : driver;
  record = driver;
  RealModeCallbackHandler handler = cb->handler;
  handler(record);
}

}  // namespace pc::vpc
