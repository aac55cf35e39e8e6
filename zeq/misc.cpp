// Video modes: the VBE 2.0 probe for a 320 x 200 x 8 linear-frame-buffer mode, the
// fall-back to VGA mode 13h, and the restore of the mode in force before.
#include "zeq/misc_private.h"

#include <cstdlib>  // malloc: the mode list
#include <cstring>

#include "vpc/machine.h"  // int 10h, the transfer buffer, mapping and descriptors
#include "zeq/jerror_private.h"

// ---- Constants ---------------------------------------------------------------------
namespace {
constexpr int video_bios = 0x10;
constexpr uint16_t vbe_ok = 0x004F;
constexpr int mode_list_room = 50;  // 49 modes and the end mark
constexpr uint16_t linear_attribute = 0x80;
constexpr uint16_t use_linear_frame_buffer = 0x4000;
}  // namespace

// ---- Screen state ---------------------------------------------------------------------
int __zeq_screen_initted = 0;
int __zeq_is_13h = 0;
int __zeq_is_linear = 0;
int __zeq_previous_mode = 3;
int _zeq_sel = 0;
uint32_t address = 0;
int* vesa_modes = nullptr;

// ---- The VBE information blocks ------------------------------------------------------
// Both blocks are little-endian, as the BIOS leaves them in the transfer buffer.
//
// Controller information (512 bytes): 0 signature, 4 chars ("VBE2" going in, "VESA"
// coming back); 4 version, 16 bits; 14 mode-list offset, 16 bits; 16 mode-list
// segment, 16 bits. The list is 16-bit mode numbers ending with FFFFh. Example: a
// block starting 56 45 53 41 00 02 ... with 40 01 00 C0 at 14 is VBE 2.0 with its
// list at C000:0140, linear address C0140h.
//
// Mode information (256 bytes): 0 attributes, 16 bits (bit 7: linear frame buffer);
// 18 width, 20 height, 16 bits each; 24 memory planes, 25 bits per pixel, 27 memory
// model, 8 bits each; 40 physical address of the frame buffer, 32 bits. Example:
// attributes 9Bh, 320 x 200, 1 plane, 8 bits, model 4 (packed pixel) at E0000000h is
// the mode this library looks for.
namespace {
struct vesainfo {
  char signature[4];
  uint16_t version;
  uint16_t video_modes_off;
  uint16_t video_modes_seg;
};

struct vesamodedata {
  uint16_t attributes;
  uint16_t pix_width;
  uint16_t pix_height;
  uint8_t mem_planes;
  uint8_t bpp;
  uint8_t mem_model;
  uint32_t phys_ptr;
};

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) { return read16(p) | static_cast<uint32_t>(read16(p + 2)) << 16; }

vesainfo decode_vesainfo(const uint8_t* block) {
  vesainfo info;
  std::memcpy(info.signature, block, 4);
  info.version = read16(block + 4);
  info.video_modes_off = read16(block + 14);
  info.video_modes_seg = read16(block + 16);
  return info;
}

vesamodedata decode_vesamodedata(const uint8_t* block) {
  vesamodedata mode;
  mode.attributes = read16(block + 0);
  mode.pix_width = read16(block + 18);
  mode.pix_height = read16(block + 20);
  mode.mem_planes = block[24];
  mode.bpp = block[25];
  mode.mem_model = block[27];
  mode.phys_ptr = read32(block + 40);
  return mode;
}

// ---- Internal helpers ----------------------------------------------------------------

// Real-mode segment and offset of the transfer buffer.
void point_at_transfer_buffer(vpc::RealModeRegs& r) {
  const uint32_t linear = vpc::transfer_buffer_address();
  r.es = static_cast<uint16_t>(linear / 16);
  r.di = static_cast<uint16_t>(linear % 16);
}

// What the VBE probe found: no VBE 2.0, VBE 2.0 with its mode list copied, or a mode list
// that could not be allocated (the exit function returned).
enum class vbe_probe { absent, present, refused };

vbe_probe vbe2_present() {
  uint8_t block[512] = {};
  std::memcpy(block, "VBE2", 4);
  const uint32_t transfer = vpc::transfer_buffer_address();
  vpc::dos_put(block, sizeof block, transfer);
  vpc::RealModeRegs r;
  r.ax = 0x4F00;
  point_at_transfer_buffer(r);
  vpc::real_mode_int(video_bios, r);
  vpc::dos_get(transfer, sizeof block, block);
  const vesainfo info = decode_vesainfo(block);
  if (r.ax != vbe_ok || info.version <= 0x1FF || std::memcmp(info.signature, "VESA", 4) != 0)
    return vbe_probe::absent;

  __zeq_diag("Found VESA 2.0 interface...");
  if (!vesa_modes) vesa_modes = static_cast<int*>(std::malloc(mode_list_room * sizeof(int)));
  if (!__zeq_require(vesa_modes != nullptr, __zeq_err_nullparm)) return vbe_probe::refused;
  // A longer list than there is room for keeps its first 49 modes.
  const vpc::Selector low = vpc::first_megabyte_selector();
  const uint32_t list = info.video_modes_seg * 16u + info.video_modes_off;
  int n = 0;
  for (; n < mode_list_room - 1; ++n) {
    const uint16_t mode = vpc::far_peek16(low, list + 2u * n);
    if (mode == 0xFFFF) break;
    vesa_modes[n] = mode;
  }
  vesa_modes[n] = -1;
  return vbe_probe::present;
}

bool mode_is_usable(const vpc::RealModeRegs& r, const vesamodedata& m) {
  return r.ax == vbe_ok && m.pix_width == 320 && m.pix_height == 200 &&
         (m.attributes & linear_attribute) && m.mem_model == 4 && m.bpp == 8 &&
         m.mem_planes == 1;
}

bool set_linear_mode(int mode) {
  uint8_t block[256];
  vpc::RealModeRegs r;
  r.ax = 0x4F01;
  r.cx = static_cast<uint16_t>(mode);
  point_at_transfer_buffer(r);
  vpc::real_mode_int(video_bios, r);
  vpc::dos_get(vpc::transfer_buffer_address(), sizeof block, block);
  const vesamodedata m = decode_vesamodedata(block);
  if (!mode_is_usable(r, m)) return false;

  uint32_t linear = 0;
  if (!vpc::map_physical_address(m.phys_ptr, uint32_t{m.pix_width} * m.pix_height, linear))
    return false;
  address = linear;

  r = {};
  r.ax = 0x4F02;
  r.bx = static_cast<uint16_t>(mode | use_linear_frame_buffer);
  vpc::real_mode_int(video_bios, r);
  if (r.al() != 0x4F || r.ah() != 0) return false;  // the mapping stays

  vpc::Selector selector = 0;
  vpc::allocate_descriptor(selector);
  vpc::set_segment_base(selector, address);
  vpc::set_segment_limit(selector, 0xFFFF);
  _zeq_sel = selector;

  r = {};
  r.ax = 0x4F06;  // logical scan line of 320 pixels
  r.set_bl(0);
  r.cx = 320;
  vpc::real_mode_int(video_bios, r);
  r = {};
  r.ax = 0x4F07;  // display start at pixel 0 of line 0
  vpc::real_mode_int(video_bios, r);
  return true;
}
}  // namespace

// ---- Entering and leaving the mode ------------------------------------------------------
int screen_set_video_mode() {
  ZEQ_TRACE("screen_set_video_mode");
  if (__zeq_screen_initted == 1) return 1;
  if (vpc::transfer_buffer_size() <= 511) {
    __zeq_diag("Transfer buffer too small");
    return 0;
  }
  __zeq_setup_signals();
  // After a restore the flags of the earlier mode are still set; the probe decides anew.
  __zeq_is_13h = 0;
  __zeq_is_linear = 0;

  vpc::RealModeRegs r;
  r.set_ah(0x0F);
  vpc::real_mode_int(video_bios, r);
  __zeq_previous_mode = r.al();

  const vbe_probe vbe = vbe2_present();
  if (vbe == vbe_probe::refused) return 0;
  if (vbe == vbe_probe::present) {
    for (const int* mode = vesa_modes; *mode != -1; ++mode) {
      if (set_linear_mode(*mode)) {
        __zeq_screen_initted = 1;
        __zeq_is_linear = 1;
        __zeq_diag("Set Linear mode OK");
        return 1;
      }
    }
    __zeq_diag("Set Linear mode failed");
  }

  _zeq_sel = vpc::first_megabyte_selector();
  __zeq_diag("Using Mode 13h...");
  r = {};
  r.ax = 0x0013;
  vpc::real_mode_int(video_bios, r);
  __zeq_screen_initted = 1;
  __zeq_is_13h = 1;
  return 1;
}

void screen_restore_video_mode() {
  ZEQ_TRACE("screen_restore_video_mode");
  if (__zeq_screen_initted == 0) return;
  vpc::RealModeRegs r;
  r.set_ah(0x00);
  r.set_al(static_cast<uint8_t>(__zeq_previous_mode));
  vpc::real_mode_int(video_bios, r);
  __zeq_screen_initted = 0;
}

int screen_close_requested() { return vpc::close_requested() ? 1 : 0; }
