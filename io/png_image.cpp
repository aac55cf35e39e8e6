// PNG files through libpng's classic interface, which passes palettes and pixel
// values through unchanged (no gamma or colour-space conversion). libpng reports
// errors by a longjmp back to the setjmp of the function that called it; those
// functions here keep only trivially destructible locals, so the jump skips no
// destructor, and everything that owns memory lives in their callers.
#include "io/png_image.h"

#include "io/safe_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace io {

namespace {

// A file larger than this in either direction, or in area, is refused before any
// pixel memory is taken: the pictures here are a screen or a few sprite sheets.
constexpr uint32_t kMaxSide = 16384;
// The limit is 16,777,216 pixels, so a picture 16384 wide may be at most 1024 high. At four bytes
// a pixel, decode takes no more than 64 MiB for the pixels.
constexpr uint64_t kMaxPixels = 16u * 1024 * 1024;

// Lives in the frame of the function that creates the png struct, so it outlives every libpng call
// that may write to it. Starts as an empty string.
struct ErrorState {
  char message[256] = {};
};

// libpng requires that an error handler does not return. This one copies the message first, cut to
// 255 characters, because the jump leaves the frames that may own it.
void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // a warning never stops a read or a write

// A cursor over bytes the caller keeps alive for the whole read. The position never passes the
// size, which the subtraction in read_from_memory relies on.
struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void read_from_memory(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  // Comparing with what is left, instead of adding count to the position, cannot overflow. libpng
  // wants exactly count bytes, so a short source has to be an error.
  if (count > source->size - source->position) png_error(png, "the data ends early");
  std::memcpy(out, source->data + source->position, count);
  source->position += count;
}

// ---- Reading ----

// Decodes from whatever source `png` was given. False on error, with the message in
// the error state.
bool decode(png_structp png, png_infop info, PngImage& image) {
  // Errors raised below, by libpng or by this function's own png_error calls, come back here. It
  // has to be set before the first call that can fail.
  if (setjmp(png_jmpbuf(png))) return false;
  // Set before png_read_info, which then refuses an oversized header itself.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
  // The side limits alone would let 16384 x 16384 through, which is 268,435,456 pixels.
  if (static_cast<uint64_t>(width) * height > kMaxPixels) png_error(png, "the picture is too large");

  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &entries, &count) || count < 1 || count > 256)
      png_error(png, "the palette is missing");
    image.indexed = true;
    // The table has its full 768 bytes however few entries the file gives, so even index 255, at
    // bytes 765 to 767, can be looked up in png_rgb_pixels without a range check.
    image.palette.assign(768, 0);
    for (int i = 0; i < count; ++i) {
      image.palette[i * 3 + 0] = entries[i].red;
      image.palette[i * 3 + 1] = entries[i].green;
      image.palette[i * 3 + 2] = entries[i].blue;
    }
    image.palette_entries = count;
    if (bit_depth < 8) png_set_packing(png);  // one index a byte, values kept
  } else {
    // These requests bring every other colour type to 8-bit RGB or RGBA. Sixteen-bit samples keep
    // their high byte, and low-depth greys are scaled to the full range: a 2-bit 2 becomes 170.
    if (bit_depth == 16) png_set_strip_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(png);
  }
  // Gives 7 for an interlaced file and 1 otherwise. Like the transformations above, it must be
  // requested before png_read_update_info, which fixes the row layout the checks below look at.
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  int channels = png_get_channels(png, info);
  if (image.indexed ? channels != 1 : channels != 3 && channels != 4)
    png_error(png, "unexpected pixel layout");
  size_t row_bytes = static_cast<size_t>(width) * channels;
  // png_read_row is given no buffer length, so this equality is what keeps each row inside its
  // share of the pixels.
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row size");

  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.channels = channels;
  // One buffer serves all the passes, since each later pass adds its pixels to those already in
  // the row.
  image.pixels.assign(row_bytes * height, 0);
  // Interlaced files are read as their passes, each over the whole picture.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, image.pixels.data() + y * row_bytes, nullptr);
  // Reads on to the end of the file's chunks, so an error after the last row still fails the whole
  // read.
  png_read_end(png, nullptr);
  return true;
}

// Reads through `png`'s source into `image`; an empty string on success.
std::string read_with(png_structp png, png_infop info, ErrorState& errors, PngImage& image) {
  image = PngImage{};
  bool ok = false;
  try {
    // The vectors in decode can throw, but from its own frame and not from inside a libpng call,
    // so the exception passes through no C code.
    ok = decode(png, info, image);
  } catch (const std::bad_alloc&) {
    std::snprintf(errors.message, sizeof errors.message, "out of memory");
  }
  // A failure midway may have left the size, palette or some rows filled in; the caller gets an
  // empty picture instead.
  if (!ok) image = PngImage{};
  return ok ? std::string() : std::string(errors.message);
}

// ---- Writing ----

// The encoder writes into memory; the file is then written in one piece, safely.
void write_to_memory(png_structp png, png_bytep data, size_t count) {
  // Called from inside libpng, through whose C frames an exception must not pass. The catch
  // therefore only notes the failure, and png_error jumps once the handler has been left.
  auto* sink = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    sink->insert(sink->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

// Has to be given although it does nothing: with a null flush function libpng falls back on its
// own, which would take the vector for a FILE.
void flush_memory(png_structp) {}

bool encode(png_structp png, png_infop info, std::vector<uint8_t>* sink, int width, int height, bool indexed,
            const uint8_t* pixels, const uint8_t* palette) {
  // After an error the sink may hold the first part of a file, so its bytes count only when this
  // returns true.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, sink, write_to_memory, flush_memory);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    png_color entries[256];
    for (int i = 0; i < 256; ++i)
      entries[i] = {palette[i * 3 + 0], palette[i * 3 + 1], palette[i * 3 + 2]};
    // All 256 entries are written, so any byte value in the pixels is a valid index.
    png_set_PLTE(png, info, entries, 256);
  }
  png_write_info(png, info);
  size_t row_bytes = static_cast<size_t>(width) * (indexed ? 1 : 3);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * row_bytes));
  png_write_end(png, nullptr);
  return true;
}

// The picture as a PNG file's bytes in `encoded`: "" or libpng's message.
std::string encode_file(int width, int height, bool indexed, const uint8_t* pixels, const uint8_t* palette,
                        std::vector<uint8_t>& encoded) {
  // Zero and negative sizes are refused first, so the casts to unsigned see only positive values.
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kMaxSide ||
      static_cast<uint32_t>(height) > kMaxSide)
    return "cannot write a picture of " + std::to_string(width) + " x " + std::to_string(height);
  if (!pixels || (indexed && !palette)) return "no pixels to write";
  encoded.clear();
  ErrorState errors;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info && encode(png, info, &encoded, width, height, indexed, pixels, palette);
  if (!info) std::snprintf(errors.message, sizeof errors.message, "out of memory");
  // Reached after success and failure alike, because encode turns libpng's jump into a plain
  // false. Either struct may be null here if its creation failed.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return ok ? std::string() : std::string(errors.message);
}

std::string write_file(const std::string& path, int width, int height, bool indexed,
                       const uint8_t* pixels, const uint8_t* palette) {
  std::vector<uint8_t> encoded;
  // The target is not touched until encoding has succeeded. encode_file knows no path, so it is
  // added here, while write_file_safely names the path in its own messages.
  if (std::string e = encode_file(width, height, indexed, pixels, palette, encoded); !e.empty()) return path + ": " + e;
  return write_file_safely(path, encoded.data(), encoded.size());
}

}  // namespace

std::string write_png_rgb(const std::string& path, int width, int height, const uint8_t* rgb) {
  return write_file(path, width, height, false, rgb, nullptr);
}

std::string encode_png_rgb(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& file) {
  return encode_file(width, height, false, rgb, nullptr, file);
}

// begins_with in io/safe_file.cpp compares these 8 bytes with the start of the existing file, so a
// shorter file is never replaced. The header's extern declaration gives this const its external
// linkage.
const Replaceable kPngPicture = {std::string_view("\x89PNG\r\n\x1a\n", 8), "a PNG picture"};

std::string write_png_indexed(const std::string& path, int width, int height,
                              const uint8_t* pixels, const uint8_t* palette) {
  return write_file(path, width, height, true, pixels, palette);
}

std::string read_png(const std::string& path, PngImage& image) {
  image = PngImage{};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return path + ": cannot open: " + std::strerror(errno);
  uint8_t signature[8] = {};
  // A file of fewer than 8 bytes is reported the same way as one with another signature.
  if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(file);
    return path + ": not a PNG file";
  }
  ErrorState errors;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Stands only if one of the two structs could not be made; otherwise read_with replaces it, with
  // an empty string on success.
  std::string message = "out of memory";
  if (info) {
    png_init_io(png, file);
    // The signature has already been consumed from the file; without this libpng would look for it
    // again in the bytes that follow.
    png_set_sig_bytes(png, 8);
    message = read_with(png, info, errors, image);
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(file);
  return message.empty() ? message : path + ": " + message;
}

std::string read_png_from_memory(const uint8_t* data, size_t size, PngImage& image) {
  image = PngImage{};
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return "not a PNG file";
  ErrorState errors;
  // Starts at 8, past the signature checked above, to agree with png_set_sig_bytes below.
  MemorySource source{data, size, 8};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::string message = "out of memory";
  if (info) {
    png_set_read_fn(png, &source, read_from_memory);
    png_set_sig_bytes(png, 8);
    message = read_with(png, info, errors, image);
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  return message;
}

std::vector<uint8_t> png_rgb_pixels(const PngImage& image) {
  // An empty image gives a count of 0 and so an empty result.
  size_t count = static_cast<size_t>(image.width) * image.height;
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) {
    // Index 5 reads the palette from byte 15; pixel 2 of an RGBA picture starts at byte 8. Alpha
    // is skipped, not blended, so a transparent pixel shows its stored colour.
    const uint8_t* source = image.indexed ? &image.palette[image.pixels[i] * 3u] : &image.pixels[i * image.channels];
    std::memcpy(&rgb[i * 3], source, 3);
  }
  return rgb;
}

}  // namespace io
