// Elementary values on streams: one, two or four bytes, least significant byte first, so that
// files read the same whatever machine wrote them.
#include "zeq/jio.h"

#include <cstdio>

#include "zeq/jerror_private.h"

int32_t jio_read_elementary_type(FILE* fp, void* type, int32_t size) {
  ZEQ_TRACE("jio_read_elementary_type");
  if (!__zeq_require(fp && type, __zeq_err_nullparm)) return 1;
  if (!__zeq_require(size == 1 || size == 2 || size == 4, __zeq_err_fileio)) return 1;
  // A byte past the end of the stream reads as 255; the end itself is not an error.
  uint32_t value = 0;
  for (int32_t i = 0; i < size; ++i) {
    const int c = std::fgetc(fp);
    value |= static_cast<uint32_t>(c == EOF ? 0xFF : c) << (8 * i);
  }
  if (size == 1) *static_cast<uint8_t*>(type) = static_cast<uint8_t>(value);
  if (size == 2) *static_cast<uint16_t*>(type) = static_cast<uint16_t>(value);
  if (size == 4) *static_cast<uint32_t*>(type) = value;
  // The error indicator stays set once set, so a bulk read's failure shows here too.
  if (!__zeq_require(!std::ferror(fp), __zeq_err_fileio)) return 1;
  return 1;
}

int32_t jio_write_elementary_type(FILE* fp, const void* type, int32_t size) {
  ZEQ_TRACE("jio_write_elementary_type");
  if (!__zeq_require(fp && type, __zeq_err_nullparm)) return 1;
  if (!__zeq_require(size == 1 || size == 2 || size == 4, __zeq_err_fileio)) return 1;
  uint32_t value = 0;
  if (size == 1) value = *static_cast<const uint8_t*>(type);
  else if (size == 2) value = *static_cast<const uint16_t*>(type);
  else value = *static_cast<const uint32_t*>(type);
  for (int32_t i = 0; i < size; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), fp);
  // The error indicator stays set once set, so a bulk write's failure shows here too.
  if (!__zeq_require(!std::ferror(fp), __zeq_err_fileio)) return 1;
  return 1;
}
