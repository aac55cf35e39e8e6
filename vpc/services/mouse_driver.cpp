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
//   AX=09h  graphics pointer: BX, CX the hot spot (the pointer's pixel at its
//           position, from its top-left), ES:DX 16 words of screen mask, then 16 of
//           pointer mask, a row each, bit 15 the leftmost pixel
//   AX=0Bh  motion counters: CX, DX the mickeys since the last call
//   AX=0Ch  event handler: CX the event mask (bit 0 movement, bits 1-6 presses and
//           releases of left, right, middle), ES:DX its real-mode address
//   AX=11h  number of buttons: AX=FFFFh, BX=3 (as the Genius and Logitech drivers
//           define it; the wheel API that other drivers put here has no wheel to tell)
//   AX=24h  version and mouse: BX=0805h (8.05), CH=4 (PS/2), CL=0 (the PS/2 port's
//           interrupt, IRQ 12)
//
// The mouse interrupts on IRQ 12 when it moves or a button changes, and the driver's
// handler of it (on vector 74h, where a program leaves it) moves the pointer and calls
// the event handler of AX=0Ch with AX the events that happened, BX the buttons, CX and
// DX the position and SI, DI the mickey counts in its register record; the address is
// that of a real-mode callback, through which the program's handler is reached.
//
// In mode 13h the driver draws its pointer into video memory at A0000h while it is
// shown, as a PC's driver does, saving the 16 x 16 pixels under it (cut at the
// screen's edges) and putting them back when it hides or moves the pointer: restore
// the old place, save the new, draw there. A program that draws under the shown
// pointer gets the saved, stale pixels back. A show, a hide, a new position, range
// or shape redraws at once; the mouse's motion at the driver's interrupt, the next
// interrupt. A video mode set takes the pointer off
// the screen first and leaves it hidden (the show counter at -1).
// In other modes the driver draws nothing (it knows no VBE modes; a program there
// draws its own). A machine without a mouse driver leaves int 33h unanswered: the
// registers come back as they went in, so a reset's AX is not FFFFh.
#include <algorithm>
#include <cstdint>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

// The driver's default pointer: the standard arrow, 16 x 16, bit 15 of each word the
// leftmost pixel. A pixel under the pointer becomes (pixel AND screen) XOR pointer,
// each mask bit standing for 00h or FFh in the screen mask and 00h or 0Fh (the
// pointer's white) in the pointer mask: the arrow's outline comes out black (colour
// 0), its inside white (colour 15), the rest leaves the picture as it is. The hot
// spot is the arrow's tip at (0, 0).
constexpr uint16_t kArrowScreenMask[16] = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x00FF, 0x30FF, 0xF87F, 0xF87F, 0xFCFF,
};
constexpr uint16_t kArrowCursorMask[16] = {
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000,
};
constexpr uint8_t kPointerColour = 0x0F;
constexpr int kPointerSize = 16;
constexpr int kMouseIrq = 12;
constexpr int kMouseVector = 0x74;

MouseDriver& mouse = pc.mouse;
DrawnPointer& drawn = pc.mouse.drawn;  // the pointer as it is in video memory

void clamp() {
  mouse.x = std::clamp(mouse.x, mouse.min_x, mouse.max_x);
  mouse.y = std::clamp(mouse.y, mouse.min_y, mouse.max_y);
}

// The motion since the last AX=0Bh stops at what its 16-bit register can hold, so
// that a long run in one direction never reads as a turn the other way.
int saturated_sum(int count, int delta) {
  return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(count) + delta, INT16_MIN, INT16_MAX));
}

// A position moves by at most a range's width: however far the mouse goes, it
// ends at the edge.
int moved(int position, int delta, int low, int high) {
  return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(position) + delta, low, high));
}

// ---- The pointer in mode 13h ------------------------------------------------------

bool pointer_wanted() {
  return mouse.installed && mouse.shown == 0 && current_video_mode() == 0x13 && !linear_mode_on();
}
int pointer_left() { return mouse.x / 2 - mouse.hot_x; }  // 640 virtual columns on 320 pixels
int pointer_top() { return mouse.y - mouse.hot_y; }

// Calls visit(pixel, index into the background) for each of the pointer's pixels on
// the screen, its top-left at (left, top).
template <typename Visit>
void each_pointer_pixel(int left, int top, Visit visit) {
  uint8_t* screen = conventional + kVgaWindow;
  for (int row = std::max(0, -top); row < kPointerSize && top + row < 200; ++row)
    for (int col = std::max(0, -left); col < kPointerSize && left + col < 320; ++col)
      visit(screen[(top + row) * 320 + left + col], row, col);
}

void restore_background() {
  if (!drawn.there) return;
  each_pointer_pixel(drawn.left, drawn.top,
                     [](uint8_t& pixel, int row, int col) { pixel = drawn.background[row * kPointerSize + col]; });
  drawn.there = false;
}

void save_and_draw() {
  drawn.there = true;
  drawn.left = pointer_left();
  drawn.top = pointer_top();
  each_pointer_pixel(drawn.left, drawn.top, [](uint8_t& pixel, int row, int col) {
    drawn.background[row * kPointerSize + col] = pixel;
    const uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
    if (!(mouse.screen_mask[row] & bit)) pixel = 0;
    if (mouse.cursor_mask[row] & bit) pixel ^= kPointerColour;
  });
}

// The pointer is on the screen, but no longer where the mouse is.
bool pointer_behind() { return drawn.there && (drawn.left != pointer_left() || drawn.top != pointer_top()); }

// The pointer in video memory as the driver's state says: restore the old place,
// save the new, draw there. A pointer already drawn where it belongs stays as it is.
void redraw_pointer() {
  const bool wanted = pointer_wanted();
  if (drawn.there && wanted && !pointer_behind()) return;
  restore_background();
  if (wanted) save_and_draw();
}

void define_pointer(const RealModeRegs& r) {
  restore_background();
  mouse.hot_x = static_cast<int16_t>(r.bx);
  mouse.hot_y = static_cast<int16_t>(r.cx);
  // The masks are read a byte at a time: a shape that reaches past the top of the first
  // MiB runs on from its start, as a real-mode address beyond it wraps.
  const uint32_t at = uint32_t{r.es} * 16 + r.dx;
  const auto word_at = [at](uint32_t offset) {
    return static_cast<uint16_t>(conventional[(at + offset) % kConventionalSize] |
                                 conventional[(at + offset + 1) % kConventionalSize] << 8);
  };
  for (uint32_t row = 0; row < kPointerSize; ++row) {
    mouse.screen_mask[row] = word_at(row * 2);
    mouse.cursor_mask[row] = word_at(32 + row * 2);
  }
  redraw_pointer();
}

// The driver's state as AX=00h leaves it; whether it is there, whether it was used and
// the pointer's place in video memory (taken off the screen first) outlive it.
void reset() {
  restore_background();
  const bool installed = mouse.installed, used = mouse.used;
  const DrawnPointer kept = drawn;
  mouse = MouseDriver{};
  mouse.installed = installed;
  mouse.used = used;
  drawn = kept;
  std::copy(std::begin(kArrowScreenMask), std::end(kArrowScreenMask), mouse.screen_mask);
  std::copy(std::begin(kArrowCursorMask), std::end(kArrowCursorMask), mouse.cursor_mask);
}

void set_range(int& low, int& high, uint16_t a, uint16_t b) {
  low = std::min<int16_t>(static_cast<int16_t>(a), static_cast<int16_t>(b));
  high = std::max<int16_t>(static_cast<int16_t>(a), static_cast<int16_t>(b));
  clamp();
}

}  // namespace

void mouse_driver_boot(const MachineProfile& profile) {
  mouse.installed = profile.mouse_driver;
  reset();
  // Once loaded, the driver takes its mouse's interrupt, IRQ 12 on the slave controller.
  if (!mouse.installed) return;
  dpmi_reflect(kMouseVector, mouse_driver_interrupt);
  bus_write(0xA1, static_cast<uint8_t>(bus_read(0xA1) & ~0x10));
}

bool mouse_driver_used() { return mouse.used; }

void mouse_driver(RealModeRegs& r) {
  if (!mouse.installed) return;
  switch (r.ax) {
    case 0x00:
      reset();
      mouse.used = true;
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case 0x01:
      mouse.shown = std::min(mouse.shown + 1, 0);
      redraw_pointer();
      break;
    case 0x02:
      --mouse.shown;
      redraw_pointer();
      break;
    case 0x03:
      r.bx = static_cast<uint16_t>(mouse.buttons);
      r.cx = static_cast<uint16_t>(mouse.x);
      r.dx = static_cast<uint16_t>(mouse.y);
      break;
    case 0x04:
      mouse.x = static_cast<int16_t>(r.cx);
      mouse.y = static_cast<int16_t>(r.dx);
      clamp();
      redraw_pointer();
      break;
    case 0x07:
      set_range(mouse.min_x, mouse.max_x, r.cx, r.dx);
      redraw_pointer();
      break;
    case 0x08:
      set_range(mouse.min_y, mouse.max_y, r.cx, r.dx);
      redraw_pointer();
      break;
    case 0x09: define_pointer(r); break;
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
    case 0x11:
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case 0x24:
      r.bx = 0x0805;
      r.cx = 0x0400;
      break;
    default: break;
  }
}

void mouse_video_mode_set() {
  restore_background();
  mouse.shown = -1;
}

void mouse_motion(int dx, int dy) {
  if (!mouse.installed || (dx == 0 && dy == 0)) return;
  mouse.mickey_x = saturated_sum(mouse.mickey_x, dx);
  mouse.mickey_y = saturated_sum(mouse.mickey_y, dy);
  // The totals wrap as the registers do: a program reads their differences.
  mouse.mickey_total_x = static_cast<uint16_t>(mouse.mickey_total_x + static_cast<unsigned>(dx));
  mouse.mickey_total_y = static_cast<uint16_t>(mouse.mickey_total_y + static_cast<unsigned>(dy));
  mouse.x = moved(mouse.x, dx, mouse.min_x, mouse.max_x);
  // Two mickeys to a vertical unit; the odd one waits for the next move.
  int64_t vertical = static_cast<int64_t>(mouse.vertical_remainder) + dy;
  mouse.y = moved(mouse.y, static_cast<int>(vertical / 2), mouse.min_y, mouse.max_y);
  mouse.vertical_remainder = static_cast<int>(vertical % 2);
  mouse.pending |= 0x01;
  irq_request(kMouseIrq);
}

void mouse_buttons(unsigned buttons) {
  if (!mouse.installed) return;
  buttons &= 7;
  for (int b = 0; b < 3; ++b) {
    unsigned bit = 1u << b;
    if ((buttons & bit) && !(mouse.buttons & bit)) mouse.pending |= static_cast<uint16_t>(2u << (b * 2));
    if (!(buttons & bit) && (mouse.buttons & bit)) mouse.pending |= static_cast<uint16_t>(4u << (b * 2));
  }
  mouse.buttons = buttons;
  irq_request(kMouseIrq);
}

namespace {
bool handler_event_waiting() {
  return (mouse.pending & mouse.event_mask) != 0 &&
         real_mode_callback_at(mouse.handler_segment, mouse.handler_offset, nullptr) != nullptr;
}

// The mouse's movement reaches the pointer, and the program's handler hears of the
// events it asked for.
void serve_the_mouse() {
  if (pointer_behind()) redraw_pointer();
  if (!handler_event_waiting()) return;
  RealModeRegs* regs = nullptr;
  const RealModeCallback* cb = real_mode_callback_at(mouse.handler_segment, mouse.handler_offset, &regs);
  uint16_t events = mouse.pending & mouse.event_mask;
  mouse.pending = 0;
  RealModeRegs driver;
  driver.ax = events;
  driver.bx = static_cast<uint16_t>(mouse.buttons);
  driver.cx = static_cast<uint16_t>(mouse.x);
  driver.dx = static_cast<uint16_t>(mouse.y);
  driver.si = mouse.mickey_total_x;
  driver.di = mouse.mickey_total_y;
  RealModeRegs& record = regs ? *regs : driver;
  record = driver;
  RealModeCallbackHandler handler = cb->handler;
  handler(record);
}
}  // namespace

// The driver's IRQ 12 handler: the mouse served, the end of interrupt to both controllers.
void mouse_driver_interrupt() {
  serve_the_mouse();
  bus_write(0xA0, 0x20);
  bus_write(0x20, 0x20);
}

}  // namespace vpc
