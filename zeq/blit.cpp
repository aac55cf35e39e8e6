// Screen output: copies of image buffers to the screen, whole or as rectangles with
// and without clipping, the screen fill, the retrace wait and the page operations.
// The screen is 320 x 200 bytes with rows 320 bytes apart in both modes: conventional
// memory from A0000h in mode 13h, the mapped frame buffer from offset 0 of the
// screen selector in the linear mode.
#include "zeq/blit.h"

#include <cstdint>
#include <utility>

#include "vpc/machine.h"  // the copies into screen memory, port 3DAh, idle
#include "zeq/bblit_private.h"  // the clipping of a copy's rectangle
#include "zeq/jerror_private.h"
#include "zeq/misc_private.h"

// ---- Constants ---------------------------------------------------------------------
namespace {
constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr uint32_t screen_bytes = screen_width * screen_height;
constexpr uint32_t vga_memory = 0xA0000;
constexpr uint16_t input_status_1 = 0x3DA;
constexpr uint8_t vertical_retrace = 0x08;

// ---- Internal helpers ----------------------------------------------------------------
void write_screen(uint32_t offset, const uint8_t* source, uint32_t count) {
  if (__zeq_is_13h)
    vpc::dos_put(source, count, vga_memory + offset);
  else
    vpc::copy_to_selector(static_cast<vpc::Selector>(_zeq_sel), offset, source, count);
}

void copy_rows(int x, int y, const buffer_rec* sbuff, int x1, int y1, int w, int h) {
  if (w <= 0 || h <= 0) return;
  const uint8_t* source = sbuff->offset[y1] + x1;
  uint32_t destination = static_cast<uint32_t>(y * screen_width + x);
  for (int row = 0; row < h; ++row) {
    write_screen(destination, source, static_cast<uint32_t>(w));
    source += sbuff->width;
    destination += screen_width;
  }
}
}  // namespace

// ---- Copies to the screen -----------------------------------------------------------------
// The whole screen is one block copy of the buffer's first 64000 bytes, so a buffer of any
// other size is refused: a smaller one would be read past its end. It is an unusable
// argument, reported as such.
void screen_blit_fs_buffer(const buffer_rec* buff) {
  ZEQ_TRACE("screen_blit_fs_buffer");
  if (!__zeq_screen_ready() || !__zeq_buffer_passes(buff)) return;
  if (!__zeq_require(buff->width == screen_width && buff->height == screen_height, __zeq_err_nullparm)) return;
  write_screen(0, buff->buffer, screen_bytes);
}

void screen_blit_buff_toNC(int x, int y, const buffer_rec* sbuff, int x1, int y1, int x2, int y2) {
  ZEQ_TRACE("screen_blit_buff_toNC");
  if (!__zeq_screen_ready() || !__zeq_buffer_passes(sbuff)) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  copy_rows(x, y, sbuff, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

// The rectangle is clipped to the source's clip rectangle and then to the screen.
void screen_blit_buff_to(int x, int y, const buffer_rec* sbuff, int x1, int y1, int x2, int y2) {
  ZEQ_TRACE("screen_blit_buff_to");
  if (!__zeq_screen_ready() || !__zeq_buffer_passes(sbuff)) return;
  __zeq_copy_area a;
  if (!__zeq_clip_copy(sbuff, x, y, x1, y1, x2, y2, 0, 0, screen_width - 1, screen_height - 1, a)) return;
  // Everything is inside the screen and the source now, so it fits an int again.
  copy_rows(static_cast<int>(a.x), static_cast<int>(a.y), sbuff, static_cast<int>(a.x1), static_cast<int>(a.y1),
            static_cast<int>(a.length), static_cast<int>(a.rows));
}

// ---- Fill and retrace ---------------------------------------------------------------------
void screen_fill(int color) {
  ZEQ_TRACE("screen_fill");
  if (!__zeq_screen_ready()) return;
  const uint32_t byte = static_cast<uint32_t>(color) & 0xFF;
  const uint32_t word = byte * 0x01010101u;
  const vpc::Selector selector = static_cast<vpc::Selector>(_zeq_sel);
  const uint32_t start = __zeq_is_13h ? vga_memory : 0;
  for (uint32_t offset = 0; offset < screen_bytes; offset += 4)
    vpc::far_poke32(selector, start + offset, word);
}

void screen_clear() {
  ZEQ_TRACE("screen_clear");
  if (!__zeq_screen_ready()) return;
  screen_fill(0);
}

void screen_wait_vsync() {
  ZEQ_TRACE("screen_wait_vsync");
  if (!__zeq_screen_ready()) return;
  while (vpc::inportb(input_status_1) & vertical_retrace) vpc::idle();
  while (!(vpc::inportb(input_status_1) & vertical_retrace)) vpc::idle();
}

// ---- Pages: there is one ------------------------------------------------------------------
// Before the set-up they end the program like the others; what they give never varies.
int screen_get_page() {
  ZEQ_TRACE("screen_get_page");
  if (!__zeq_screen_ready()) return 1;
  return 1;
}

void screen_show_page(int) {
  ZEQ_TRACE("screen_show_page");
  if (!__zeq_screen_ready()) return;
}

void screen_set_page(int) {
  ZEQ_TRACE("screen_set_page");
  if (!__zeq_screen_ready()) return;
}

buffer_rec* screen_buff_init() {
  ZEQ_TRACE("screen_buff_init");
  if (!__zeq_screen_ready()) return nullptr;
  return nullptr;
}
