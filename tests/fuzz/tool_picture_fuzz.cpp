// Fuzz target: the tools' packed-picture reader, decode_picture. A file that decodes
// must encode and decode again to the same size, pixels and palette: the encoder and
// the decoder agree on every picture the decoder can produce.
#include <cstdlib>

#include "tools/qlx_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qlx::Bytes file(data, data + size);
  qlx::Picture picture;
  if (!qlx::decode_picture(file, picture).empty()) return 0;
  if (picture.width < 1 || picture.width > 4096 || picture.height < 1 || picture.height > 4096) std::abort();
  if (picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) std::abort();
  if (picture.palette.size() != 768) std::abort();
  // Headers may claim 4096 x 4096 from a few bytes; the round trip of such a picture
  // only costs time, so it is checked on pictures of up to a million pixels.
  if (picture.pixels.size() > (1u << 20)) return 0;
  qlx::Picture again;
  if (!qlx::decode_picture(qlx::encode_picture(picture), again).empty()) std::abort();
  if (again.width != picture.width || again.height != picture.height || again.pixels != picture.pixels ||
      again.palette != picture.palette)
    std::abort();
  return 0;
}
