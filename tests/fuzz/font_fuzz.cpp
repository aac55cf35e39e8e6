// Fuzz target: the font loader, LoadFont. The input becomes a file of its own; the
// loaded table must hold the file's first 4096 bytes and keep the rest unchanged.
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/szeqgrph.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_library();
  // A known pattern under the file shows which bytes the loader wrote.
  for (size_t i = 0; i < sizeof charset; ++i) charset[i] = static_cast<unsigned char>(i * 7 + 1);
  const std::string& path = fuzz_input_file(data, size);
  try {
    if (LoadFont(path.c_str()) != 0) std::abort();
  } catch (const FuzzExit&) {
    std::abort();  // the font loader has no fatal path
  }
  const size_t loaded = size < sizeof charset ? size : sizeof charset;
  if (std::memcmp(charset, data, loaded) != 0) std::abort();
  for (size_t i = loaded; i < sizeof charset; ++i)
    if (charset[i] != static_cast<unsigned char>(i * 7 + 1)) std::abort();
  return 0;
}
