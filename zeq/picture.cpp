// Packed pictures (GRAVENIX 6.0 files): the 300-byte block reader, the 12-bit pairs and the
// loader that takes the palette and decodes the pixels through the library's clipped points
// and horizontal lines. None of these is traced.
#include "zeq/picture.h"

#include <cstdio>
#include <cstdlib>  // exit: a picture of another version

#include "zeq/bline.h"    // runs of the picture
#include "zeq/bpoint.h"   // single pixels of the picture
#include "zeq/data_file_private.h"
#include "zeq/palette.h"  // screen_block_set_pal for the set-palette flag

// ---- The reader ----------------------------------------------------------------------------
// The file is read in blocks of 300 bytes, a multiple of 3, so that a group never
// straddles two blocks. (350, 300) stands for a full block that has been used up:
// the next request reads a fresh block. Every load ends in that state, so no load
// sees bytes left over from another file.
namespace {
constexpr int kBlockSize = 300;
constexpr int kUsedUp = 350;

unsigned char buffer[kBlockSize];
int buffpointer = kUsedUp;
int bytesread = kBlockSize;

void reset_reader() {
  buffpointer = kUsedUp;
  bytesread = kBlockSize;
}
}  // namespace

int pic_read_group(FILE* fp, int* a, int* b, int* c, int reset) {
  if (reset) {
    reset_reader();
    return 0;
  }
  if (buffpointer + 3 > bytesread) {
    // A short block means the file has already ended.
    if (bytesread != kBlockSize) {
      reset_reader();
      return 1;
    }
    bytesread = static_cast<int>(std::fread(buffer, 1, kBlockSize, fp));
    buffpointer = 0;
    if (bytesread < 3) {
      reset_reader();
      return 1;
    }
  }
  *a = buffer[buffpointer];
  *b = buffer[buffpointer + 1];
  *c = buffer[buffpointer + 2];
  buffpointer += 3;
  return 0;
}

// A 12-bit pair packs two numbers of 0 to 4095 into three bytes b0 b1 b2:
// first = b0 x 16 + (b1 >> 4), second = (b1 & 15) x 256 + b2.
// Example: 00 52 BC is the pair (5, 700).
int pic_read_pair(FILE* fp, int* first, int* second) {
  int b0, b1, b2;
  if (pic_read_group(fp, &b0, &b1, &b2, 0)) return 1;
  *first = b0 * 16 + (b1 >> 4);
  *second = (b1 & 15) * 256 + b2;
  return 0;
}

// ---- Pictures ----------------------------------------------------------------------------
// A GRAVENIX 6.0 picture, everything in 3-byte groups:
//   offset 0    9 bytes   "GRAVENIXV"
//   offset 9    3 bytes   "6.0"
//   offset 12   pair      width - 1, height - 1 (the height is not used)
//   offset 15   pair      not used
//   offset 18   768 bytes 256 palette entries of red, green, blue (0 to 255)
//   offset 786  pairs     the pixels, one element (A, B) a pair, to the end of the file
// An element with bit 11 of A set is two literal pixels, colours A & 255 and B & 255;
// otherwise it is a run of B pixels of colour A & 255. Pixels are laid in row order
// from the origin, and both kinds run on across row ends. One or two bytes after the
// last whole group are ignored.
// Example: after the palette, 00 52 BC 8F F0 03 is a run of 700 pixels of colour 5
// (two whole rows and 60 pixels of a 320-wide picture), then the pixels 255 and 3.
namespace {
// Reads one group and compares it with three expected characters; false when the
// data ends or the bytes differ.
bool read_group_matching(FILE* fp, const char* expected) {
  int b0, b1, b2;
  if (pic_read_group(fp, &b0, &b1, &b2, 0)) return false;
  return b0 == static_cast<unsigned char>(expected[0]) &&
         b1 == static_cast<unsigned char>(expected[1]) &&
         b2 == static_cast<unsigned char>(expected[2]);
}

// Lays the pixel data down from (ox, oy) until the data ends, or until nothing more
// can show: the position only moves right and down, so once the picture's columns
// all lie right of the clip rectangle, or its current row below it, the rest of the
// data is clipped away. Stopping there also keeps x and y from overflowing, which a
// long file of long runs in a narrow picture, or an origin near the largest int,
// would otherwise do. Every pixel goes through the library's clipped point and
// horizontal line.
//
// An unusable buffer is refused by the first point or line drawn into it, which ends the
// program; should the exit function return, the decoding stops there.
void decode_pixels(FILE* fp, int ox, int oy, int width, buffer_rec* buff) {
  const bool refused = !(buff && buff->buffer && buff->offset);
  auto past_clip = [buff](int x, int y) { return buff && (x > buff->cx2 || y > buff->cy2); };
  if (past_clip(ox, oy)) return;
  const int row_end = ox + width;
  int x = ox, y = oy;
  int a, b;
  while (!pic_read_pair(fp, &a, &b)) {
    if (a & 0x800) {
      buff_draw_point(buff, x, y, a & 255);
      if (refused) return;
      if (++x == row_end) x = ox, ++y;
      if (past_clip(ox, y)) return;
      buff_draw_point(buff, x, y, b & 255);
      if (++x == row_end) x = ox, ++y;
      if (past_clip(ox, y)) return;
      continue;
    }
    const int colour = a & 255;
    int n = b;
    while (x + n >= row_end) {
      buff_draw_h_line(buff, x, y, row_end - 1, colour);
      if (refused) return;
      n -= row_end - x;
      x = ox;
      ++y;
      if (past_clip(ox, y)) return;
    }
    for (int i = 0; i < n; ++i) {
      buff_draw_point(buff, x + i, y, colour);
      if (refused) return;
    }
    x += n;
  }
}
}  // namespace

int pic_load(const char* path, buffer_rec* buff, int x, int y, uint8_t* pal, int setpal, int decode) {
  FILE* fp = __zeq_open_data_file(path);
  if (!fp) {
    std::printf("Problem... File \"%s\" not found.\n", path);
    std::fflush(stdout);
    return PIC_LOAD_CANNOT_OPEN;
  }
  if (!read_group_matching(fp, "GRA") || !read_group_matching(fp, "VEN") ||
      !read_group_matching(fp, "IXV")) {
    std::printf("NOT A GRAVENIX FILE!\n");
    std::fflush(stdout);
    pic_read_group(nullptr, nullptr, nullptr, nullptr, 1);
    std::fclose(fp);
    return PIC_LOAD_NOT_A_PICTURE;
  }
  if (!read_group_matching(fp, "6.0")) {
    std::printf("Improper version");
    std::fflush(stdout);
    std::exit(3);
  }

  // A file that ends inside the two pairs or the palette keeps what was read of the
  // palette and decodes nothing.
  int width_less_one = 0, height_less_one = 0, unused_a, unused_b;
  bool ended = pic_read_pair(fp, &width_less_one, &height_less_one) != 0;
  if (!ended) ended = pic_read_pair(fp, &unused_a, &unused_b) != 0;
  for (int i = 0; i < 256 && !ended; ++i) {
    int r, g, b;
    ended = pic_read_group(fp, &r, &g, &b, 0) != 0;
    if (ended) break;
    pal[3 * i] = static_cast<unsigned char>(r);
    pal[3 * i + 1] = static_cast<unsigned char>(g);
    pal[3 * i + 2] = static_cast<unsigned char>(b);
  }
  if (setpal) screen_block_set_pal(pal);
  if (decode && !ended) decode_pixels(fp, x, y, width_less_one + 1, buff);

  pic_read_group(nullptr, nullptr, nullptr, nullptr, 1);
  std::fclose(fp);
  return PIC_LOAD_OK;
}
