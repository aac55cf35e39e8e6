// The VGA's DAC: 256 palette entries of red, green and blue, 6 bits each.
//
//   3C8h  write  the write index: the entry that the next data writes fill
//         read   the write index
//   3C7h  write  the read index: the entry that the next data reads give
//         read   the DAC state: 00h after a write index, 03h after a read index
//   3C9h  write  the next component (red, green, blue in turn; only the low 6 bits
//                are kept); after blue the write index moves to the next entry
//         read   the next component of the read entry, moving on the same way
//   3C6h  read/write  the pixel mask (kept, not applied)
#include <cstring>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

VgaDac& dac = pc.dac;

uint8_t read_write_index(Port) { return dac.write_index; }
void write_write_index(Port, uint8_t v) {
  dac.write_index = v;
  dac.write_component = 0;
  dac.state = 0x00;
}

uint8_t read_state(Port) { return dac.state; }
void write_read_index(Port, uint8_t v) {
  dac.read_index = v;
  dac.read_component = 0;
  dac.state = 0x03;
}

uint8_t read_data(Port) {
  uint8_t v = dac.entries[dac.read_index][dac.read_component];
  if (++dac.read_component == 3) {
    dac.read_component = 0;
    ++dac.read_index;
  }
  return v;
}

void write_data(Port, uint8_t v) {
  dac.entries[dac.write_index][dac.write_component] = v & 0x3F;
  if (++dac.write_component == 3) {
    dac.write_component = 0;
    ++dac.write_index;
  }
}

uint8_t read_mask(Port) { return dac.pixel_mask; }
void write_mask(Port, uint8_t v) { dac.pixel_mask = v; }

// The VGA BIOS's default 256-colour palette: the sixteen text colours, a grey ramp,
// nine runs of 24 hues round the colour wheel (three intensities, each at high,
// medium and low saturation), and eight black entries.
void default_palette(uint8_t out[256][3]) {
  static const uint8_t text[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  static const uint8_t levels[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                       {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                       {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Positions round the wheel from blue, as indices into a block's five levels.
  static const uint8_t wheel[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  std::memset(out, 0, 256 * 3);
  std::memcpy(out, text, sizeof text);
  for (int i = 0; i < 16; ++i) out[16 + i][0] = out[16 + i][1] = out[16 + i][2] = greys[i];
  for (int block = 0; block < 9; ++block)
    for (int i = 0; i < 24; ++i)
      for (int c = 0; c < 3; ++c) out[32 + block * 24 + i][c] = levels[block][wheel[i][c]];
}

}  // namespace

void dac_load_default_palette() {
  default_palette(dac.entries);
  dac.write_index = dac.read_index = 0;
  dac.write_component = dac.read_component = 0;
}

void dac_get(int index, uint8_t rgb6[3]) { std::memcpy(rgb6, dac.entries[index & 0xFF], 3); }

void vga_dac_connect() {
  dac_load_default_palette();
  bus_register(0x3C6, read_mask, write_mask);
  bus_register(0x3C7, read_state, write_read_index);
  bus_register(0x3C8, read_write_index, write_write_index);
  bus_register(0x3C9, read_data, write_data);
}

}  // namespace vpc
