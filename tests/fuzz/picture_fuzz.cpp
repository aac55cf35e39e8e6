// Fuzz target: the title picture loader, LoadPicSuperPacked, decoding into a
// 320 x 200 buffer. The loader takes a file name, so each input is written to a
// file of its own first. A wrong version ends the process with status 3 by design
// (the loader's contract), so such inputs are not handed to it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/szeqgrph.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_library();
  if (size >= 9 && std::memcmp(data, "GRAVENIXV", 9) == 0 && (size < 12 || std::memcmp(data + 9, "6.0", 3) != 0))
    return 0;
  static buffer_rec* target = noscreen_buff_init(320, 200);
  static unsigned char palette[768];
  // The origin varies with the input's length so that clipping on every side is reached.
  static const int kOrigins[4][2] = {{0, 0}, {5, 3}, {-7, -2}, {300, 190}};
  const int* origin = kOrigins[size % 4];
  const std::string& path = fuzz_input_file(data, size);
  try {
    const int result = LoadPicSuperPacked(origin[0], origin[1], 0, 1, path.c_str(), target, palette);
    if (result != 0 && result != 2) std::abort();
  } catch (const FuzzExit&) {
    std::abort();  // with the palette not set, the loader has no fatal path
  }
  // The reader must be back in its reset state: the next stream's first bytes come first.
  static uint8_t probe[3] = {0x12, 0x34, 0x56};
  FILE* next = fmemopen(probe, sizeof probe, "rb");
  int a = 0, b = 0, c = 0;
  if (get_next_3_bytes(&a, &b, &c, next, 0) != 0 || a != 0x12 || b != 0x34 || c != 0x56) std::abort();
  std::fclose(next);
  get_next_3_bytes(&a, &b, &c, nullptr, 1);
  return 0;
}
