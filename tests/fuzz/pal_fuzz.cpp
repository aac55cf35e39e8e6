// Fuzz target: the palette file reader, pal_load_fp, on a stream over the input.
// A palette comes back exactly when 768 bytes were there, holding those bytes, and
// the stream then stands just after them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzz_support.h"
#include "zeq/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_library();
  // fmemopen refuses a buffer of size 0; one spare byte stands in for the empty file.
  static uint8_t empty_file[1];
  FILE* fp = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fmemopen(empty_file, 1, "rb");
  if (!fp) return 0;
  if (!size) std::fgetc(fp);
  try {
    uint8_t* pal = pal_load_fp(fp);
    if ((pal != nullptr) != (size >= 768)) std::abort();
    if (pal) {
      if (std::memcmp(pal, data, 768) != 0 || std::ftell(fp) != 768) std::abort();
      std::free(pal);
    }
  } catch (const FuzzExit&) {
    // pal_load_fp ends the program only when memory runs out; either is allowed.
  }
  std::fclose(fp);
  return 0;
}
