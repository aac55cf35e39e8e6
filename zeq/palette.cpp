// Palettes: writing the VGA DAC, the three timed fades, reading palette files,
// tinted and grey palettes, the closest colour to an RGB value and remap tables
// between two palettes.
#include "zeq/palette.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vpc/machine.h"
#include "zeq/def_pal.h"
#include "zeq/jerror_private.h"
#include "zeq/misc_private.h"  // __zeq_screen_ready
#include "zeq/uclock.h"  // times the fade steps

// ---- Constants -------------------------------------------------------------------------
namespace {

constexpr size_t kPaletteBytes = 768;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kIoDelay = 0x80;  // reading it takes about a microsecond

// Weights of the tints and grey, in 65536ths; they add up to about one half.
constexpr uint32_t kRedWeight = 19595;
constexpr uint32_t kGreenWeight = 3850;
constexpr uint32_t kBlueWeight = 9437;

// ---- Internal helpers -----------------------------------------------------------------------
// The argument test of every operation here that takes a palette, a name or a stream.
[[nodiscard]] bool present(const void* argument) {
  return __zeq_require(argument != nullptr, __zeq_err_nullparm);
}

// A block of the heap, or none (the exit function returned).
uint8_t* allocate(size_t bytes) {
  auto* block = static_cast<uint8_t*>(std::malloc(bytes));
  if (!__zeq_require(block != nullptr, __zeq_err_malloc)) return nullptr;
  return block;
}

// The clock reports a missing screen itself; when the exit function returns, the
// fade ends there, since a clock that always reads 0 would hold a step for ever.
[[nodiscard]] bool start_clock() {
  uclock_init();
  return __zeq_screen_initted != 0;
}

// The step wait measures the time elapsed since the step began, modulo 2^32, so a
// clock that wraps or jumps back (the tick count's reset at midnight) ends the wait
// at once instead of holding it until the clock comes round again.
void wait_since(uint32_t start, uint32_t wait) {
  while (uclock_read() - start < wait) vpc::idle();
}

uint8_t scaled(uint8_t component, uint32_t step) {
  return static_cast<uint8_t>((component * step) >> 6);
}

// A fade's steps from `first` to `last`, both included, counting up or down: the DAC is set
// to the palette make(entry byte, step) gives, and each step lasts `wait` microseconds at least.
template <class Make>
void fade_steps(uint32_t first, uint32_t last, uint32_t wait, Make make) {
  uint8_t working[kPaletteBytes];
  for (uint32_t step = first;; step = first < last ? step + 1 : step - 1) {
    const uint32_t start = uclock_read();
    for (size_t j = 0; j < kPaletteBytes; ++j) working[j] = make(j, step);
    screen_block_set_pal(working);
    wait_since(start, wait);
    if (step == last) return;
  }
}

uint8_t weighted_sum(const uint8_t* entry) {
  return static_cast<uint8_t>((kRedWeight * entry[0] + kGreenWeight * entry[1] + kBlueWeight * entry[2]) >> 16);
}

// Each entry becomes (L x red, L x green, L x blue) for its weighted sum L.
void tint(uint8_t* pal, uint8_t red, uint8_t green, uint8_t blue) {
  for (size_t at = 0; at < kPaletteBytes; at += 3) {
    const uint8_t level = weighted_sum(pal + at);
    pal[at] = level * red;
    pal[at + 1] = level * green;
    pal[at + 2] = level * blue;
  }
}

int distance(int a, int b) { return a > b ? a - b : b - a; }

}  // namespace

// ---- Making and copying palettes -----------------------------------------------------------
uint8_t* pal_init() {
  ZEQ_TRACE("pal_init");
  return allocate(kPaletteBytes);
}

uint8_t* pal_get_default() {
  uint8_t* pal = pal_init();
  if (pal) std::memcpy(pal, __zeq_pal, kPaletteBytes);
  return pal;
}

void pal_copy(const uint8_t* pal1, uint8_t* pal2) {
  ZEQ_TRACE("pal_copy");
  if (!present(pal1) || !present(pal2)) return;
  std::memmove(pal2, pal1, kPaletteBytes);
}

// ---- Palette files ---------------------------------------------------------------------------
uint8_t* pal_load(const char* fname) {
  ZEQ_TRACE("pal_load");
  if (!present(fname)) return nullptr;
  FILE* fp = std::fopen(fname, "rb");
  if (!fp) {
    __zeq_diagf("%s File Open Error.", fname);
    return nullptr;
  }
  uint8_t* pal = pal_load_fp(fp);
  std::fclose(fp);
  return pal;
}

// A palette file is the palette exactly as it is in memory: 256 entries of red,
// green and blue, one byte each on the 0 to 255 scale, 768 bytes with no header or
// trailer. Whatever follows the 768th byte is left unread. For example a file that
// starts 00 00 00 FF 00 00 makes colour 0 black and colour 1 bright red (the DAC is
// given 63, 0, 0 for it). A file shorter than 768 bytes is no palette.
uint8_t* pal_load_fp(FILE* fp) {
  ZEQ_TRACE("pal_load_fp");
  if (!present(fp)) return nullptr;
  uint8_t* pal = allocate(kPaletteBytes);
  if (!pal) return nullptr;
  const size_t read = std::fread(pal, 1, kPaletteBytes, fp);
  if (read == kPaletteBytes) return pal;
  __zeq_diagf("File IO Read %d bytes.", static_cast<int>(read));
  std::free(pal);
  return nullptr;
}

// ---- Writing the DAC ----------------------------------------------------------------------
void screen_put_pal(int col, int red, int green, int blue) {
  ZEQ_TRACE("screen_put_pal");
  if (!__zeq_screen_ready()) return;
  vpc::outportb(kDacWriteIndex, static_cast<uint8_t>(col));
  vpc::inportb(kIoDelay);
  vpc::outportb(kDacData, static_cast<uint8_t>(red) >> 2);
  vpc::inportb(kIoDelay);
  vpc::outportb(kDacData, static_cast<uint8_t>(green) >> 2);
  vpc::inportb(kIoDelay);
  vpc::outportb(kDacData, static_cast<uint8_t>(blue) >> 2);
}

void screen_block_set_pal(const uint8_t* pal) {
  ZEQ_TRACE("screen_block_set_pal");
  if (!__zeq_screen_ready()) return;
  if (!__zeq_palette_passes(pal)) return;
  vpc::outportb(kDacWriteIndex, 0);
  vpc::inportb(kIoDelay);
  for (size_t at = 0; at < kPaletteBytes; ++at) vpc::outportb(kDacData, pal[at] >> 2);
}

void screen_blank_pal() {
  ZEQ_TRACE("screen_blank_pal");
  const uint8_t black[kPaletteBytes] = {};
  screen_block_set_pal(black);
}

// ---- Fades ------------------------------------------------------------------------------------
void screen_fade_in_pal(const uint8_t* pal, uint32_t delaytime) {
  ZEQ_TRACE("screen_fade_in_pal");
  if (!present(pal)) return;
  if (!start_clock()) return;
  fade_steps(1, 63, delaytime >> 6, [pal](size_t j, uint32_t step) { return scaled(pal[j], step); });
  screen_block_set_pal(pal);
}

void screen_fade_to_pal(const uint8_t* pal1, const uint8_t* pal2, uint32_t delaytime) {
  ZEQ_TRACE("screen_fade_to_pal");
  if (!present(pal1) || !present(pal2)) return;
  if (!start_clock()) return;
  screen_block_set_pal(pal1);
  fade_steps(1, 63, delaytime >> 6, [pal1, pal2](size_t j, uint32_t step) {
    const uint8_t from = pal1[j], to = pal2[j];
    return to < from ? static_cast<uint8_t>(from - (((from - to) * step) >> 6))
                     : static_cast<uint8_t>(from + (((to - from) * step) >> 6));
  });
  screen_block_set_pal(pal2);
}

void screen_fade_out_pal(const uint8_t* pal, uint32_t delaytime) {
  ZEQ_TRACE("Entering screen_fade_out_pal");
  if (!present(pal)) return;
  if (!start_clock()) return;
  fade_steps(64, 1, delaytime >> 6, [pal](size_t j, uint32_t step) { return scaled(pal[j], step); });
  screen_blank_pal();
}

// ---- Deriving palettes --------------------------------------------------------------------
void pal_to_grey(uint8_t* pal) {
  ZEQ_TRACE("pal_to_grey");
  if (!present(pal)) return;
  tint(pal, 1, 1, 1);
}

void pal_to_red(uint8_t* pal) {
  ZEQ_TRACE("pal_to_red");
  if (!present(pal)) return;
  tint(pal, 1, 0, 0);
}

void pal_to_green(uint8_t* pal) {
  ZEQ_TRACE("pal_to_green");
  if (!present(pal)) return;
  tint(pal, 0, 1, 0);
}

void pal_to_blue(uint8_t* pal) {
  ZEQ_TRACE("pal_to_blue");
  if (!present(pal)) return;
  tint(pal, 0, 0, 1);
}

// ---- Matching colours ---------------------------------------------------------------------
// The distance is the largest component difference. Entries are met from 255 down
// and only a strictly closer one replaces the kept one, so ties go to the highest
// index; entry 0 is never a candidate. An entry is dropped at its first component
// that is already as far as the best, and an exact match ends the search.
uint8_t pal_closest_color_rgb(const uint8_t* pal, int r, int g, int b) {
  ZEQ_TRACE("pal_closest_color_rgb");
  if (!present(pal)) return 0;
  r &= 0xFF;
  g &= 0xFF;
  b &= 0xFF;
  int best_distance = 256;
  uint8_t best = 255;
  for (int n = 255; n >= 1; --n) {
    const uint8_t* entry = pal + 3 * n;
    int d = distance(entry[0], r);
    if (d >= best_distance) continue;
    const int dg = distance(entry[1], g);
    if (dg >= best_distance) continue;
    const int db = distance(entry[2], b);
    if (db >= best_distance) continue;
    d = d > dg ? d : dg;
    best_distance = d > db ? d : db;
    best = static_cast<uint8_t>(n);
    if (best_distance == 0) break;
  }
  return best;
}

uint8_t* pal_create_remap_index(const uint8_t* pal1, const uint8_t* pal2) {
  if (!present(pal1) || !present(pal2)) return nullptr;
  uint8_t* remap = allocate(256);
  if (!remap) return nullptr;
  remap[0] = 0;
  for (int i = 255; i >= 1; --i) {
    remap[i] = pal_closest_color_rgb(pal1, pal2[3 * i], pal2[3 * i + 1], pal2[3 * i + 2]);
  }
  return remap;
}
