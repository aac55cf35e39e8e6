// The mouse: the int 33h driver's reset, show, hide, status, position, ranges and
// event handler; in the linear mode the library draws the pointer itself from a
// callback that the driver calls on every movement.
#include "zeq/mouse_private.h"

#include <cstring>

#include "zeq/bblit.h"  // buff_stencil_buff_toNC: the arrow over the saved screen
#include "zeq/blit.h"   // screen_blit_buff_to: the pointer onto the screen, clipped
#include "zeq/misc_private.h"

// ---- Constants ---------------------------------------------------------------------
namespace {
constexpr int mouse_driver = 0x33;
constexpr int pointer_width = 10;
constexpr int pointer_height = 16;
constexpr uint16_t on_movement = 1;  // event mask of function 0Ch
}  // namespace

// The arrow, row by row: 255 is the outline, 15 the fill, 0 transparent.
#define O 255
#define F 15
const unsigned char __zeq_mouse_pic[160] = {
    O, O, 0, 0, 0, 0, 0, 0, 0, 0,
    O, F, O, 0, 0, 0, 0, 0, 0, 0,
    O, F, F, O, 0, 0, 0, 0, 0, 0,
    O, F, F, F, O, 0, 0, 0, 0, 0,
    O, F, F, F, F, O, 0, 0, 0, 0,
    O, F, F, F, F, F, O, 0, 0, 0,
    O, F, F, F, F, F, F, O, 0, 0,
    O, F, F, F, F, F, F, F, O, 0,
    O, F, F, F, F, F, F, F, F, O,
    O, F, F, F, F, F, O, O, O, 0,
    O, F, F, O, F, F, O, 0, 0, 0,
    O, F, O, 0, O, F, F, O, 0, 0,
    0, O, 0, 0, O, F, F, O, 0, 0,
    0, 0, 0, 0, 0, O, F, F, O, 0,
    0, 0, 0, 0, 0, O, F, F, O, 0,
    0, 0, 0, 0, 0, 0, O, O, 0, 0,
};
#undef O
#undef F

// ---- State ----------------------------------------------------------------------------
int __zeq_mouse_initted = 0;
int __zeq_mouse_visible = 0;
int already_executing = 0;
int __mouse_old_x = 0;
int __mouse_old_y = 0;
buffer_rec* __mouse_pic = nullptr;
buffer_rec* __mouse_back = nullptr;
buffer_rec* __mouse_draw = nullptr;
vpc::RealModeCallback __zeq_mouse_isr_info;
vpc::RealModeRegs __zeq_mouse_regs;

// ---- Internal helpers ----------------------------------------------------------------
namespace {
vpc::RealModeRegs driver(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  vpc::RealModeRegs r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  vpc::real_mode_int(mouse_driver, r);
  return r;
}

[[nodiscard]] bool screen_required() { return __zeq_screen_ready(); }

void wait_for_pointer() {
  while (already_executing) vpc::idle();
}

// Saves the screen under (x, y), stencils the arrow over the saved pixels and puts
// the result on the screen, clipped at its edges.
void draw_pointer(int x, int y) {
  const int w = x + pointer_width > 320 ? 320 - x : pointer_width;
  const int h = y + pointer_height > 200 ? 200 - y : pointer_height;
  const vpc::Selector screen = static_cast<vpc::Selector>(_zeq_sel);
  for (int row = 0; row < h && w > 0; ++row)
    vpc::copy_from_selector(screen, static_cast<uint32_t>((y + row) * 320 + x),
                           __mouse_back->buffer + row * pointer_width, static_cast<size_t>(w));
  std::memcpy(__mouse_draw->buffer, __mouse_back->buffer, pointer_width * pointer_height);
  buff_stencil_buff_toNC(__mouse_draw, 0, 0, __mouse_pic, 0, 0, pointer_width - 1, pointer_height - 1);
  screen_blit_buff_to(x, y, __mouse_draw, 0, 0, pointer_width - 1, pointer_height - 1);
}

// The pointer's three buffers. Should a custom exit function return from a failed
// creation, what was made goes back and the mouse stays uninitialised.
bool make_pointer_buffers() {
  buffer_rec** const buffers[] = {&__mouse_pic, &__mouse_back, &__mouse_draw};
  for (buffer_rec** b : buffers) {
    *b = buff_init(pointer_width, pointer_height);
    if (*b) continue;
    for (buffer_rec** made : buffers)
      if (*made) *made = buff_free(*made);
    return false;
  }
  return true;
}

void erase_pointer() {
  screen_blit_buff_to(__mouse_old_x, __mouse_old_y, __mouse_back, 0, 0, pointer_width - 1,
                      pointer_height - 1);
}
}  // namespace

// ---- Operations ---------------------------------------------------------------------------
int mouse_present() {
  if (!screen_required()) return 0;
  if (__zeq_mouse_initted) return 1;
  if (driver(0x00).ax != 0xFFFF) return 0;
  __zeq_mouse_visible = 0;
  __zeq_mouse_initted = 1;
  if (!__zeq_is_13h) {
    if (!make_pointer_buffers()) {
      __zeq_mouse_initted = 0;
      return 0;
    }
    std::memcpy(__mouse_pic->buffer, __zeq_mouse_pic, sizeof __zeq_mouse_pic);
    mouse_set_status(160, 100);
    driver(0x07, 0, 639);
    driver(0x08, 0, 199);
    __zeq_mouse_isr_info = {};
    __zeq_mouse_isr_info.handler = __zeq_display_mouse_handler;
    vpc::allocate_real_mode_callback(__zeq_mouse_isr_info, &__zeq_mouse_regs);
    vpc::RealModeRegs r;
    r.ax = 0x0C;
    r.cx = on_movement;
    r.es = __zeq_mouse_isr_info.rm_segment;
    r.dx = __zeq_mouse_isr_info.rm_offset;
    vpc::real_mode_int(mouse_driver, r);
  }
  mouse_show_pointer();
  return 1;
}

void mouse_show_pointer() {
  if (!screen_required() || !__zeq_mouse_initted || __zeq_mouse_visible) return;
  int buttons = 0;
  mouse_get_status(&__mouse_old_x, &__mouse_old_y, &buttons);
  if (__zeq_is_13h) {
    driver(0x01);
  } else {
    wait_for_pointer();
    already_executing = 1;
    draw_pointer(__mouse_old_x, __mouse_old_y);
    already_executing = 0;
  }
  __zeq_mouse_visible = 1;
}

void mouse_hide_pointer() {
  if (!screen_required() || !__zeq_mouse_initted || !__zeq_mouse_visible) return;
  if (__zeq_is_13h) {
    driver(0x02);
  } else {
    wait_for_pointer();
    already_executing = 1;
    erase_pointer();
    already_executing = 0;
  }
  __zeq_mouse_visible = 0;
}

void mouse_get_status(int* x_pos, int* y_pos, int* b_status) {
  if (!screen_required() || !__zeq_mouse_initted) return;
  const vpc::RealModeRegs r = driver(0x03);
  *x_pos = r.cx / 2;
  *y_pos = r.dx;
  *b_status = r.bx;
}

void mouse_set_status(int x, int y) {
  if (!screen_required() || !__zeq_mouse_initted) return;
  driver(0x04, static_cast<uint16_t>(2 * x), static_cast<uint16_t>(y));
}

void mouse_closedown() {
  if (!__zeq_mouse_initted) return;
  if (!screen_required()) return;
  mouse_hide_pointer();
  driver(0x00);
  if (!__zeq_is_13h) {
    __mouse_pic = buff_free(__mouse_pic);
    __mouse_back = buff_free(__mouse_back);
    __mouse_draw = buff_free(__mouse_draw);
    vpc::free_real_mode_callback(__zeq_mouse_isr_info);
  }
  __zeq_mouse_initted = 0;
}

// ---- The driver's callback on pointer movement (linear mode) ---------------------------------
void __zeq_display_mouse_handler(vpc::RealModeRegs& regs) {
  if (already_executing || !__zeq_mouse_visible) return;
  already_executing = 1;
  const int x = regs.cx / 2;
  const int y = regs.dx;
  erase_pointer();
  draw_pointer(x, y);
  __mouse_old_x = x;
  __mouse_old_y = y;
  already_executing = 0;
}
