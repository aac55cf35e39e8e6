// The video BIOS, interrupt 10h, with the VESA BIOS Extensions the machine profile
// describes.
//
//   AH=00h  set mode AL (bit 7: keep the screen memory); 3 the colour text mode, 13h
//           320 x 200 x 256; the DAC gets the default palette
//   AH=0Fh  get mode: AL the mode, AH the columns, BH the page
//   AX=1010h, 1012h, 1015h, 1017h  set one DAC entry, set a block, read one, read a block
//   AX=4F00h  controller information into ES:DI: "VESA", the version, the OEM string,
//             the mode list (16-bit numbers ending FFFFh, in the video ROM) at 14 and 16
//   AX=4F01h  mode CX's information block (256 bytes) into ES:DI
//   AX=4F02h  set mode BX (bit 14: linear frame buffer, bit 15: keep the memory)
//   AX=4F03h  the mode in force in BX
//   AX=4F06h  scan-line length: BL=0 set CX pixels, 1 get, 2 set CX bytes, 3 get maximum;
//             BX bytes, CX pixels, DX lines on return
//   AX=4F07h  display start: BL=0 or 80h set CX pixel, DX line; BL=1 get them
//   AX=4F08h  DAC width: 6 bits only
// A VBE function answers AX=004Fh on success and 014Fh on failure; without VBE the
// card leaves AX as it was.
//
// BIOS data area (segment 40h), as a mode set of AH=00h leaves it:
//   449h  the mode            44Ah  columns (word)     44Ch  page size in bytes (word)
//   44Eh  page start (word)   450h  the cursor of each of 8 pages (col, row): 0, 0
//   460h  cursor type (end, start lines): 0607h in text modes
//   462h  the page: 0         463h  the CRT controller's port (word): 3D4h, 3B4h mono
//   465h  the CGA mode register's value (modes 0-7)    466h  the CGA palette (30h)
//   484h  rows - 1            485h  character height (word)
//   487h  60h: 256 KiB, bit 7 the mode set's keep-memory bit
//   488h  the feature switches: F9h     489h  51h: VGA, 400-line text, switching on
//   48Ah  the display combination index: 08h, a VGA with an analogue colour display
//
// Mode information block (the fields this card fills):
//   0 attributes  2 window A attributes  4 granularity (KiB)  6 window size (KiB)
//   8 window A segment  16 bytes per scan line  18 width  20 height  22 character cell
//   24 planes  25 bits per pixel  26 banks  27 memory model  29 image pages
//   31-38 colour masks (direct colour modes)  40 the frame buffer's physical address
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint16_t kRomSegment = kVideoRom >> 4;
constexpr uint16_t kOemOffset = 0x0100, kVendorOffset = 0x0120, kProductOffset = 0x0140,
                   kRevisionOffset = 0x0160, kModeListOffset = 0x0200;
constexpr uint32_t kTextMemory = 0xB8000;

VideoBios* const video = &pc.video;

void put_string(uint16_t offset, const char* text) {
  std::memcpy(conventional + kVideoRom + offset, text, std::strlen(text) + 1);
}

uint32_t bytes_per_pixel(const VbeMode& m) { return (m.bpp + 7u) / 8u; }

const VbeMode* find_mode(uint16_t number) {
  for (const VbeMode& m : video->profile.vbe_modes)
    if (m.number == number) return &m;
  return nullptr;
}

bool block_fits(const RealModeRegs& r, uint32_t size, uint32_t& linear) {
  linear = uint32_t{r.es} * 16 + r.di;
  return linear + size <= kConventionalSize;
}

// What the VGA BIOS's parameter table says of each of its modes.
struct BiosMode {
  uint8_t columns, rows, char_height;
  uint16_t page_size;
};
const BiosMode* bios_mode(int mode) {
  static const BiosMode kCga[8] = {{40, 25, 16, 0x0800}, {40, 25, 16, 0x0800}, {80, 25, 16, 0x1000},
                                   {80, 25, 16, 0x1000}, {40, 25, 8, 0x4000},  {40, 25, 8, 0x4000},
                                   {80, 25, 8, 0x4000},  {80, 25, 16, 0x1000}};
  static const BiosMode kEgaVga[7] = {{40, 25, 8, 0x2000},  {80, 25, 8, 0x4000},  {80, 25, 14, 0x8000},
                                      {80, 25, 14, 0x8000}, {80, 30, 16, 0xA000}, {80, 30, 16, 0xA000},
                                      {40, 25, 8, 0x2000}};
  if (mode >= 0 && mode <= 7) return &kCga[mode];
  if (mode >= 0x0D && mode <= 0x13) return &kEgaVga[mode - 0x0D];
  return nullptr;
}

void set_bios_fields(int mode, const BiosMode& m, bool clear) {
  static const uint8_t kCgaModeRegister[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  const bool text = mode <= 3 || mode == 7;
  conventional[0x449] = static_cast<uint8_t>(mode);
  poke16(0x44A, m.columns);
  poke16(0x44C, m.page_size);
  poke16(0x44E, 0);
  for (uint32_t page = 0; page < 8; ++page) poke16(0x450 + page * 2, 0);
  if (text) poke16(0x460, 0x0607);
  conventional[0x462] = 0;
  poke16(0x463, mode == 7 ? 0x3B4 : 0x3D4);
  if (mode <= 7) {
    conventional[0x465] = kCgaModeRegister[mode];
    conventional[0x466] = mode == 6 ? 0x3F : 0x30;
  }
  conventional[0x484] = static_cast<uint8_t>(m.rows - 1);
  poke16(0x485, m.char_height);
  conventional[0x487] = static_cast<uint8_t>(0x60 | (clear ? 0 : 0x80));
  conventional[0x488] = 0xF9;
  conventional[0x489] = 0x51;
  conventional[0x48A] = 0x08;
}

void set_bios_mode(int mode, bool clear) {
  const BiosMode* m = bios_mode(mode);
  if (m == nullptr) return;  // no such mode
  mouse_video_mode_set();
  bool text = mode <= 3 || mode == 7;
  video->mode = mode;
  video->vbe = nullptr;
  video->linear = false;
  video->scan_line_bytes = 320;
  video->start_x = video->start_y = 0;
  if (clear) {
    if (text) {
      for (uint32_t i = 0; i < 80 * 25; ++i) poke16(kTextMemory + i * 2, 0x0720);
    } else {
      clear_ram(conventional + kVgaWindow, 0x10000);
    }
  }
  set_bios_fields(mode, *m, clear);
  dac_load_default_palette();
}

void controller_info(RealModeRegs& r) {
  uint32_t at;
  bool vbe2_asked = r.es * 16u + r.di + 4 <= kConventionalSize &&
                    std::memcmp(conventional + r.es * 16u + r.di, "VBE2", 4) == 0;
  uint32_t size = vbe2_asked ? 512 : 256;
  if (!block_fits(r, size, at)) {
    r.ax = 0x014F;
    return;
  }
  uint8_t* b = conventional + at;
  std::memset(b, 0, size);
  std::memcpy(b, "VESA", 4);
  poke16(at + 4, video->profile.vbe_version);
  poke16(at + 6, kOemOffset);
  poke16(at + 8, kRomSegment);
  poke16(at + 14, kModeListOffset);
  poke16(at + 16, kRomSegment);
  poke16(at + 18, kFrameBufferSize / 0x10000);
  if (vbe2_asked && video->profile.vbe_version >= 0x0200) {
    poke16(at + 20, 0x0100);
    poke16(at + 22, kVendorOffset);
    poke16(at + 24, kRomSegment);
    poke16(at + 26, kProductOffset);
    poke16(at + 28, kRomSegment);
    poke16(at + 30, kRevisionOffset);
    poke16(at + 32, kRomSegment);
  }
  r.ax = 0x004F;
}

void mode_info(RealModeRegs& r) {
  uint32_t at;
  const VbeMode* m = find_mode(r.cx & 0x3FFF);
  if (m == nullptr || !block_fits(r, 256, at)) {
    r.ax = 0x014F;
    return;
  }
  std::memset(conventional + at, 0, 256);
  poke16(at + 0, m->attributes);
  conventional[at + 2] = 0x07;  // window A: exists, readable, writable
  poke16(at + 4, 64);
  poke16(at + 6, 64);
  poke16(at + 8, 0xA000);
  poke16(at + 16, static_cast<uint16_t>(m->width * bytes_per_pixel(*m)));
  poke16(at + 18, m->width);
  poke16(at + 20, m->height);
  conventional[at + 22] = 8;
  conventional[at + 23] = 16;
  conventional[at + 24] = m->planes;
  conventional[at + 25] = m->bpp;
  conventional[at + 26] = 1;
  conventional[at + 27] = m->memory_model;
  uint32_t frame = m->width * m->height * bytes_per_pixel(*m);
  conventional[at + 29] = static_cast<uint8_t>(frame ? kFrameBufferSize / frame - 1 : 0);
  conventional[at + 30] = 1;
  if (m->memory_model == 6 && m->bpp >= 15) {  // direct colour: 5:5:5 or 5:6:5
    int green = m->bpp == 15 ? 5 : 6;
    const uint8_t masks[8] = {5, static_cast<uint8_t>(5 + green), static_cast<uint8_t>(green), 5, 5, 0,
                              static_cast<uint8_t>(m->bpp == 15 ? 1 : 0), 15};
    std::memcpy(conventional + at + 31, masks, sizeof masks);
  }
  poke32(at + 40, video->profile.frame_buffer_physical);
  r.ax = 0x004F;
}

void set_vbe_mode(RealModeRegs& r) {
  uint16_t number = r.bx & 0x01FF;
  bool linear = r.bx & 0x4000;
  bool clear = !(r.bx & 0x8000);
  if (video->profile.vbe_mode_set_fails) {
    r.ax = 0x014F;
    return;
  }
  if (number < 0x100) {
    set_bios_mode(number, clear);
    r.ax = 0x004F;
    return;
  }
  const VbeMode* m = find_mode(number);
  if (m == nullptr || !(m->attributes & 0x01) || (linear && !(m->attributes & 0x80))) {
    r.ax = 0x014F;
    return;
  }
  mouse_video_mode_set();
  video->mode = number;
  video->vbe = m;
  video->linear = linear;
  video->scan_line_bytes = m->width * bytes_per_pixel(*m);
  video->start_x = video->start_y = 0;
  if (clear) {
    if (linear) clear_ram(frame_buffer, kFrameBufferSize);
    else clear_ram(conventional + kVgaWindow, 0x10000);
  }
  conventional[0x449] = static_cast<uint8_t>(number);
  dac_load_default_palette();
  r.ax = 0x004F;
}

void scan_line_length(RealModeRegs& r) {
  const VbeMode* m = video->vbe;
  if (m == nullptr) {
    r.ax = 0x014F;
    return;
  }
  uint32_t bpp = bytes_per_pixel(*m);
  uint32_t longest = std::min<uint32_t>(0xFFFF, kFrameBufferSize / m->height) / bpp * bpp;
  uint32_t bytes = video->scan_line_bytes;
  switch (r.bl()) {
    case 0: bytes = r.cx * bpp; break;
    case 1: break;
    case 2: bytes = (r.cx + bpp - 1) / bpp * bpp; break;
    case 3: bytes = longest; break;
    default: r.ax = 0x014F; return;
  }
  if (bytes < m->width * bpp || bytes > longest) {
    r.ax = 0x024F;  // the card cannot do it
    return;
  }
  if (r.bl() == 0 || r.bl() == 2) video->scan_line_bytes = bytes;
  r.bx = static_cast<uint16_t>(bytes);
  r.cx = static_cast<uint16_t>(bytes / bpp);
  r.dx = static_cast<uint16_t>(kFrameBufferSize / bytes);
  r.ax = 0x004F;
}

void display_start(RealModeRegs& r) {
  if (video->vbe == nullptr) {
    r.ax = 0x014F;
    return;
  }
  if (r.bl() == 0x00 || r.bl() == 0x80) {
    video->start_x = r.cx;
    video->start_y = r.dx;
  } else if (r.bl() == 0x01) {
    r.bx = 0;
    r.cx = static_cast<uint16_t>(video->start_x);
    r.dx = static_cast<uint16_t>(video->start_y);
  } else {
    r.ax = 0x014F;
    return;
  }
  r.ax = 0x004F;
}

void vbe(RealModeRegs& r) {
  switch (r.al()) {
    case 0x00: controller_info(r); break;
    case 0x01: mode_info(r); break;
    case 0x02: set_vbe_mode(r); break;
    case 0x03:
      r.bx = static_cast<uint16_t>(video->mode | (video->linear ? 0x4000 : 0));
      r.ax = 0x004F;
      break;
    case 0x06: scan_line_length(r); break;
    case 0x07: display_start(r); break;
    case 0x08:  // set or get: the width stays 6 bits, and BH says so
      r.set_bh(6);
      r.ax = 0x004F;
      break;
    default: break;  // not a function of this card: AL is not 4Fh
  }
}

void dac_function(RealModeRegs& r) {
  switch (r.al()) {
    case 0x10:
      bus_write(0x3C8, r.bl());
      bus_write(0x3C9, static_cast<uint8_t>(r.dx >> 8));
      bus_write(0x3C9, static_cast<uint8_t>(r.cx >> 8));
      bus_write(0x3C9, static_cast<uint8_t>(r.cx));
      break;
    case 0x12:
      bus_write(0x3C8, r.bl());
      for (uint32_t i = 0; i < uint32_t{r.cx} * 3; ++i)
        bus_write(0x3C9, conventional[(uint32_t{r.es} * 16 + r.dx + i) % kConventionalSize]);
      break;
    case 0x15: {
      uint8_t rgb[3];
      dac_get(r.bl(), rgb);
      r.dx = static_cast<uint16_t>((r.dx & 0x00FF) | (rgb[0] << 8));
      r.cx = static_cast<uint16_t>((rgb[1] << 8) | rgb[2]);
      break;
    }
    case 0x17:
      for (uint32_t i = 0; i < r.cx; ++i) {
        uint8_t rgb[3];
        dac_get(r.bx + i, rgb);
        for (int c = 0; c < 3; ++c)
          conventional[(uint32_t{r.es} * 16 + r.dx + i * 3 + c) % kConventionalSize] = rgb[c];
      }
      break;
    default: break;
  }
}

}  // namespace

void video_bios_boot(const MachineProfile& profile) {
  video->profile = profile;
  conventional[kVideoRom] = 0x55;
  conventional[kVideoRom + 1] = 0xAA;
  put_string(kOemOffset, "VPC VGA");
  put_string(kVendorOffset, "VPC");
  put_string(kProductOffset, "Virtual VGA");
  put_string(kRevisionOffset, "1.0");
  uint32_t at = kVideoRom + kModeListOffset;
  for (const VbeMode& m : profile.vbe_modes) {
    if (at + 4 > kVideoRom + 0x8000) break;
    poke16(at, m.number);
    at += 2;
  }
  poke16(at, 0xFFFF);
  set_bios_mode(3, true);
}

void video_bios(RealModeRegs& r) {
  if (r.ah() == 0x4F) {
    if (video->profile.vbe_present) vbe(r);
    return;
  }
  switch (r.ah()) {
    case 0x00: set_bios_mode(r.al() & 0x7F, !(r.al() & 0x80)); break;
    case 0x0F:
      r.set_al(conventional[0x449]);
      r.set_ah(conventional[0x44A]);
      r.set_bh(0);
      break;
    case 0x10: dac_function(r); break;
    default:
      if (video->reported.insert(r.ah()).second)
        std::fprintf(stderr, "vpc: int 10h function %02Xh is not supported\n", r.ah());
      break;
  }
}

const uint8_t* visible_screen_memory() {
  if (!video->linear) return conventional + kVgaWindow;
  uint64_t start = uint64_t{video->start_y} * video->scan_line_bytes +
                   uint64_t{video->start_x} * (video->vbe ? bytes_per_pixel(*video->vbe) : 1);
  if (start + kScreenBytes > kFrameBufferSize) start = 0;
  return frame_buffer + start;
}

int current_video_mode() { return video->mode; }
bool linear_mode_on() { return video->linear; }

}  // namespace vpc
