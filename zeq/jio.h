/// \file
/// Elementary little-endian values read from and written to streams.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- One value of 1, 2 or 4 bytes, least significant byte first; always 1 --------------------
int32_t jio_read_elementary_type(FILE* fp, void* type, int32_t size);   ///< bytes past the end read as 255
int32_t jio_write_elementary_type(FILE* fp, const void* type, int32_t size);
