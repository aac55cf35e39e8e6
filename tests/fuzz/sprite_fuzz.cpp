// Fuzz target: the sprite file reader, sprite_load_fp, into a system of 64 frames
// (the game's size). A file that loads must write back, through sprite_save_fp,
// as exactly the bytes the reader took from it; one that does not load must leave
// the system empty.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzz_support.h"
#include "zeq/sprite.h"
#include "zeq/spriteio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_library();
  static uint8_t empty_file[1];
  FILE* fp = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fmemopen(empty_file, 1, "rb");
  if (!fp) return 0;
  if (!size) std::fgetc(fp);
  sprite_system* sys = nullptr;
  try {
    sys = sprite_init(2, 64);
    const uint8_t result = sprite_load_fp(fp, sys);
    if (result == SPRITE_LOAD_OK) {
      for (int32_t i = 0; i < sys->number_loaded; ++i) {
        const sprite_data_rec* f = sys->sprite_data[i];
        if (!f || f->height > 64 || !f->pattern) std::abort();
      }
      const long consumed = std::ftell(fp);
      char* written = nullptr;
      size_t written_size = 0;
      FILE* out = open_memstream(&written, &written_size);
      if (!out) std::abort();
      if (sprite_save_fp(out, sys) != 1) std::abort();
      std::fclose(out);
      if (static_cast<long>(written_size) != consumed || std::memcmp(written, data, written_size) != 0)
        std::abort();
      std::free(written);
    } else if (sys->number_loaded != 0) {
      std::abort();
    }
  } catch (const FuzzExit&) {
    // Only a stream error or exhausted memory ends a load, and fmemopen gives neither
    // here; the trace and the system are still released below.
  }
  fuzz_reset_library();
  if (sys) sprite_free(sys);
  std::fclose(fp);
  return 0;
}
