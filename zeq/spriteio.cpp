// The sprite file and the frames' run-length code streams: loading a file's frames into a
// system (appended after the frames it holds), saving a system's frames, and the encoder
// that builds every frame's code stream when the frame is defined.
#include "zeq/spriteio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zeq/data_file_private.h"
#include "zeq/jerror_private.h"
#include "zeq/jio.h"
#include "zeq/sprite_private.h"             // releasing the frames of a damaged file
#include "zeq/sprite_runs_cache_private.h"  // the decoded runs of a replaced stream are dropped

// ---- Constants ------------------------------------------------------------------------------------

static const int sprite_max_rows = 64;  // no frame has more rows
static const int rle_max_run = 15;      // a code's length field holds 1 to 15
static const uint8_t rle_opaque = 0x10;

// ---- The run-length encoder --------------------------------------------------------------------------
//
// The code stream holds, for each row from the top, a row header (the number of codes in the
// row) and then the codes, one byte each: bit 4 set for an opaque run, clear for a
// transparent one, bits 0 to 3 the run's length, 1 to 15. The runs cover the row from left to
// right; an opaque run's pixel values stay in the frame's data at the same place. Runs longer
// than 15 go out as codes of 15 and a last code with the rest.
//
// Example: the row 0 0 0 7 7 7 7 followed by 13 zeros is the header 3 and the codes 03 14 0D;
// forty non-zero pixels are 3, 1F 1F 1A.

// Walks one row as the encoder does: an opaque run of up to 15, then a transparent run of up
// to 15, until the row's end; calls emit(code) for each non-empty run. Gives the opaque pixels.
template <class Emit>
static int32_t rle_walk_row(const uint8_t* row, int width, Emit emit) {
  int32_t opaque = 0;
  int col = 0;
  while (col < width) {
    int n = 0;
    while (col < width && n < rle_max_run && row[col] != 0) ++col, ++n;
    if (n > 0) emit(static_cast<uint8_t>(rle_opaque + n));
    opaque += n;
    n = 0;
    while (col < width && n < rle_max_run && row[col] == 0) ++col, ++n;
    if (n > 0) emit(static_cast<uint8_t>(n));
  }
  return opaque;
}

void generate_rle(sprite_system* sys, sprite_data_rec* srec) {
  ZEQ_TRACE("generate_rle");
  if (!__zeq_require(sys && srec, __zeq_err_nullparm)) return;
  const int w = srec->width;
  const int h = srec->height;
  // First pass: the size of the stream and the frame's opaque pixels.
  size_t codes = 0;
  int32_t opaque = 0;
  for (int r = 0; r < h; ++r) opaque += rle_walk_row(srec->data + r * w, w, [&](uint8_t) { ++codes; });
  const size_t size = static_cast<size_t>(h) + codes;
  auto* stream = static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1));
  if (!__zeq_require(stream != nullptr, __zeq_err_malloc)) return;
  if (opaque > sys->biggest_rle) sys->biggest_rle = opaque;
  // Second pass: each row's header goes in front of its codes once they are counted.
  uint8_t* out = stream;
  for (int r = 0; r < h; ++r) {
    uint8_t* header = out++;
    rle_walk_row(srec->data + r * w, w, [&](uint8_t code) { *out++ = code; });
    *header = static_cast<uint8_t>(out - header - 1);
  }
  // A stream the record held is the caller's to release; its decoded runs go now.
  __zeq_drop_runs_of_stream(sys, srec->pattern);
  srec->pattern = stream;
}

// ---- The sprite file ----------------------------------------------------------------------------------------
//
// All values little-endian, no signature or padding:
//   2 bytes         frame count, 0 to 65535
//   per frame       1 byte width w, 1 byte height h (1 to 64),
//                   w x h pixel bytes row after row (0 is transparent),
//                   1 byte rectangle count n, then n x 4 bytes x1 y1 x2 y2 relative to the frame
// The file ends after the last frame.
//
// Example: one frame of 2 x 1 pixels, 7 and 0, with the rectangle (0, 0)-(2, 1) is the eleven
// bytes 01 00  02 01  07 00  01  00 00 02 01.
//
// A file that ends early, or a frame of no pixels or of more than 64 rows, is refused as a whole:
// the load gives SPRITE_LOAD_DAMAGED and the system keeps only the frames it had.

static uint8_t sprite_read_byte(FILE* fp) {
  uint8_t value = 0;
  jio_read_elementary_type(fp, &value, 1);
  return value;
}

// Reads one frame record into a new frame, or gives none when the record is damaged (the
// reason is printed as an informational line).
static sprite_data_rec* sprite_read_frame(FILE* fp, int32_t index) {
  const uint8_t width = sprite_read_byte(fp);
  const uint8_t height = sprite_read_byte(fp);
  if (std::feof(fp)) {
    __zeq_diagf("Frame %d: File Ends Early.", index);
    return nullptr;
  }
  if (width == 0 || height == 0 || height > sprite_max_rows) {
    __zeq_diagf("Frame %d: Bad Size %d x %d.", index, width, height);
    return nullptr;
  }
  auto* f = static_cast<sprite_data_rec*>(std::calloc(1, sizeof(sprite_data_rec)));
  const size_t pixels = static_cast<size_t>(width) * height;
  if (f) f->data = static_cast<uint8_t*>(std::malloc(pixels));
  const bool made = f && f->data;
  if (!made) std::free(f);
  if (!__zeq_require(made, __zeq_err_malloc)) return nullptr;
  f->width = width;
  f->height = height;
  const size_t got = std::fread(f->data, 1, pixels, fp);
  f->no_rects = sprite_read_byte(fp);
  if (got == pixels && !std::feof(fp) && f->no_rects != 0) {
    f->rect_coords = static_cast<uint8_t*>(std::malloc(4u * f->no_rects));
    const bool rects_made = f->rect_coords != nullptr;
    if (!rects_made) {
      std::free(f->data);
      std::free(f);
    }
    if (!__zeq_require(rects_made, __zeq_err_malloc)) return nullptr;
    for (int i = 0; i < 4 * f->no_rects; ++i) f->rect_coords[i] = sprite_read_byte(fp);
  }
  if (got != pixels || std::feof(fp)) {
    __zeq_diagf("Frame %d: File Ends Early.", index);
    std::free(f->rect_coords);
    std::free(f->data);
    std::free(f);
    return nullptr;
  }
  return f;
}

uint8_t sprite_load(const char* filename, sprite_system* sys) {
  ZEQ_TRACE("sprite_load");
  if (!__zeq_require(filename != nullptr, __zeq_err_nullparm) || !__zeq_sprite_system_passes(sys))
    return SPRITE_LOAD_CANNOT_OPEN;
  // A directory would set the stream's error indicator at the first read, which would end the
  // program with "File I/O Failure.": it is no sprite file, so it cannot be opened.
  FILE* fp = __zeq_open_data_file(filename);
  if (!fp) {
    __zeq_diagf("%s: File IO Error.", filename);
    return SPRITE_LOAD_CANNOT_OPEN;
  }
  const uint8_t result = sprite_load_fp(fp, sys);
  std::fclose(fp);
  return result;
}

uint8_t sprite_load_fp(FILE* spritefile, sprite_system* sys) {
  ZEQ_TRACE("sprite_load_fp");
  if (!__zeq_require(spritefile != nullptr, __zeq_err_nullparm) || !__zeq_sprite_system_passes(sys))
    return SPRITE_LOAD_DAMAGED;
  uint16_t count = 0;
  jio_read_elementary_type(spritefile, &count, 2);
  __zeq_diagf("%d Sprites In File.", count);
  if (std::feof(spritefile)) {
    __zeq_diag("File Ends Early.");
    return SPRITE_LOAD_DAMAGED;
  }
  const int32_t first = sys->number_loaded;
  if (first + static_cast<int32_t>(count) > sys->no_frames) {
    __zeq_diagf("Too Many Frames (%d).", count);
    return SPRITE_LOAD_TOO_MANY;
  }
  __zeq_diagf("%d Frames Available.", sys->no_frames);
  // No frame joins the system before every record has been read, so that a damaged file leaves
  // the system as it was: the new frames wait in the free entries after the defined ones, and
  // the largest frame known before the load comes back if one is refused.
  // A frame whose codes could not be made (the exit function returned) is refused the same way.
  const int32_t biggest_before = sys->biggest_rle;
  const auto refuse = [&](int32_t made) {
    for (int32_t k = first; k < first + made; ++k) __zeq_release_frame(sys, k);
    sys->biggest_rle = biggest_before;
    return SPRITE_LOAD_DAMAGED;
  };
  for (int32_t i = 0; i < count; ++i) {
    sprite_data_rec* f = sprite_read_frame(spritefile, i);
    if (!f) return refuse(i);
    __zeq_drop_runs(sys, first + i);  // a frame number that gets a record keeps no earlier runs
    sys->sprite_data[first + i] = f;
    generate_rle(sys, f);
    if (!f->pattern) return refuse(i + 1);
  }
  sys->number_loaded += count;
  // A frame the system held damaged before the load is refused here: the load is undone.
  for (int32_t i = 0; i < sys->number_loaded; ++i) {
    if (__zeq_frame_passes(sys, i)) continue;
    sys->number_loaded -= count;
    return refuse(count);
  }
  sprite_optimise_mem(sys);
  return SPRITE_LOAD_OK;
}

int32_t sprite_save(const char* filename, const sprite_system* sys) {
  ZEQ_TRACE("sprite_save");
  if (!__zeq_require(filename != nullptr, __zeq_err_nullparm) || !__zeq_sprite_system_passes(sys)) return 0;
  FILE* fp = std::fopen(filename, "wb");
  if (!fp) {
    __zeq_diagf("%s: File IO Error.", filename);
    return 0;
  }
  int32_t result = sprite_save_fp(fp, sys);
  // The last bytes reach the file only when it is closed: a failure there leaves it incomplete.
  if (std::fclose(fp) != 0) result = 0;
  return result;
}

int32_t sprite_save_fp(FILE* sfile, const sprite_system* sys) {
  ZEQ_TRACE("sprite_save_fp");
  if (!__zeq_require(sfile != nullptr, __zeq_err_nullparm) || !__zeq_sprite_system_passes(sys)) return 0;
  // The count field holds 16 bits: a larger system cannot be written faithfully.
  if (sys->number_loaded > 0xFFFF) {
    __zeq_diagf("Too Many Frames (%d).", sys->number_loaded);
    return 0;
  }
  const auto count = static_cast<uint16_t>(sys->number_loaded);
  jio_write_elementary_type(sfile, &count, 2);
  __zeq_diagf("%d Sprites to write.", count);
  for (int32_t i = 0; i < sys->number_loaded; ++i) {
    const sprite_data_rec* f = sys->sprite_data ? sys->sprite_data[i] : nullptr;
    if (!f) return 0;
    jio_write_elementary_type(sfile, &f->width, 1);
    jio_write_elementary_type(sfile, &f->height, 1);
    std::fwrite(f->data, 1, static_cast<size_t>(f->width) * f->height, sfile);
    jio_write_elementary_type(sfile, &f->no_rects, 1);
    for (int k = 0; k < 4 * f->no_rects; ++k) jio_write_elementary_type(sfile, &f->rect_coords[k], 1);
  }
  return 1;
}
