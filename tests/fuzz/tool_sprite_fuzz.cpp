// Fuzz target: the tools' sprite file reader, decode_sprite_file. A file that decodes
// must encode back to exactly the bytes the reader took from it (everything up to the
// last frame's rectangles; any bytes after them are not part of the file).
#include <cstdlib>
#include <cstring>

#include "tools/qlx_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qlx::Bytes file(data, data + size);
  std::vector<qlx::Frame> frames;
  if (!qlx::decode_sprite_file(file, frames).empty()) {
    if (!frames.empty()) std::abort();
    return 0;
  }
  qlx::Bytes again;
  if (!qlx::encode_sprite_file(frames, again).empty()) std::abort();
  if (again.size() > size || std::memcmp(again.data(), data, again.size()) != 0) std::abort();
  return 0;
}
