/** \file
 * Elementary values of 1, 2 or 4 bytes, little-endian, read from and written to streams:
 * what the sprite file is made of.
 *
 * \code
 * uint16_t count = 3;
 * jio_write_elementary_type(fp, &count, 2);  // the bytes 03 00
 * \endcode
 *
 * Both operations are traced and end the program with "File I/O Failure." when the
 * stream's error indicator is set after their work, which also catches a failed bulk read
 * or write before them on the same stream.
 */
#ifndef ZEQ_JIO_H
#define ZEQ_JIO_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Reads one value, least significant byte first.
 *
 * \param fp the stream, open for binary reading
 * \param type where the value goes: a uint8_t, uint16_t or uint32_t as size says
 * \param size 1, 2 or 4 (bytes)
 * \return 1, always
 *
 * At the end of the stream each missing byte reads as 255, without an error.
 *
 * \fatal "NULL Parameter." for a missing stream or value; "File I/O Failure." for any
 * other size or a stream error.
 * \traced
 */
int32_t jio_read_elementary_type(FILE* fp, void* type, int32_t size);

/** Writes one value, least significant byte first.
 *
 * \param fp the stream, open for binary writing
 * \param type the value: a uint8_t, uint16_t or uint32_t as size says
 * \param size 1, 2 or 4 (bytes)
 * \return 1, always
 *
 * \fatal "NULL Parameter." for a missing stream or value; "File I/O Failure." for any
 * other size or a stream error.
 * \traced
 */
int32_t jio_write_elementary_type(FILE* fp, const void* type, int32_t size);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_JIO_H */
