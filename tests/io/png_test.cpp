// PNG writing and reading: exact round trips, every colour type in, and clear
// errors on damaged files.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "io/png_image.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty scratch directory, made before it and removed after it, even when an
// ASSERT ends the test early. Tests can therefore reuse file names without seeing each other's
// files.
class PngFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("hosts_png_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Binary mode and stream-buffer iterators keep every byte, including line ends and blanks that
  // formatted reading would change or skip. A file that cannot be opened gives an empty vector.
  static std::vector<uint8_t> bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Opening truncates the file, so a shorter case written to the same name keeps no tail of the
  // one before.
  static void put_bytes(const std::string& file, const std::vector<uint8_t>& data) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }

  fs::path dir_;
};

// A picture in any format, made with libpng's simplified writer (a second encoder,
// so the reader is not only checked against its own writer).
std::vector<uint8_t> encode_with_simplified_api(int width, int height, uint32_t format,
                                                const std::vector<uint8_t>& pixels,
                                                const std::vector<uint8_t>& colormap = {}) {
  // libpng needs the structure zeroed and its version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  // Three bytes an entry, so a colour map must be RGB: 9 bytes are 3 entries. Without a map this
  // is 0.
  image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 3);
  png_alloc_size_t size = 0;
  // With a null buffer the call only works out the size, which the second call then needs as its
  // capacity. The row stride of 0 means tightly packed rows.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                                        colormap.empty() ? nullptr : colormap.data()));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                                        colormap.empty() ? nullptr : colormap.data()));
  out.resize(size);
  return out;
}

TEST_F(PngFiles, RgbRoundTripIsExact) {
  std::vector<uint8_t> rgb(320 * 200 * 3);
  // A row is 960 bytes, so row y starts with 65 * y modulo 256 and no two of the 200 rows are
  // alike. A lost, repeated or swapped row would therefore show.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 960);
  ASSERT_EQ(io::write_png_rgb(path("a.png"), 320, 200, rgb.data()), "");
  // No file with the .tmp suffix may remain beside the finished picture.
  EXPECT_FALSE(fs::exists(path("a.png.tmp")));

  io::PngImage image;
  ASSERT_EQ(io::read_png(path("a.png"), image), "");
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_FALSE(image.indexed);
  EXPECT_EQ(image.channels, 3);
  EXPECT_EQ(image.pixels, rgb);
  // An image that already has three channels must come through the conversion unchanged.
  EXPECT_EQ(io::png_rgb_pixels(image), rgb);
}

TEST_F(PngFiles, IndexedRoundTripKeepsIndicesAndAllPaletteEntries) {
  std::vector<uint8_t> pixels(17 * 5), palette(768);
  // The 85 indices run from 255 down to 3 without a repeat, so they reach the top of the palette,
  // and the odd width would expose any padding left in the rows.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(255 - i * 3);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 11);
  ASSERT_EQ(io::write_png_indexed(path("i.png"), 17, 5, pixels.data(), palette.data()), "");

  io::PngImage image;
  ASSERT_EQ(io::read_png(path("i.png"), image), "");
  EXPECT_TRUE(image.indexed);
  EXPECT_EQ(image.channels, 1);
  EXPECT_EQ(image.width, 17);
  EXPECT_EQ(image.height, 5);
  // All 256 entries must survive although the picture uses only 85 of them.
  EXPECT_EQ(image.palette_entries, 256);
  EXPECT_EQ(image.pixels, pixels);
  EXPECT_EQ(image.palette, palette);
  std::vector<uint8_t> rgb = io::png_rgb_pixels(image);
  EXPECT_EQ(rgb[0], palette[pixels[0] * 3]);
  // Blue of pixel 9: its index is 255 - 27 = 228, so the colour comes from palette byte 228 * 3 +
  // 2 = 686.
  EXPECT_EQ(rgb[3 * 9 + 2], palette[pixels[9] * 3 + 2]);
}

TEST_F(PngFiles, SmallPaletteAtLowBitDepthGivesByteIndicesAndPaddedPalette) {
  // Three colours: the simplified writer stores them at 2 bits a pixel.
  std::vector<uint8_t> colormap = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  std::vector<uint8_t> pixels = {0, 1, 2, 1, 0, 2, 2, 2, 1, 0, 0, 1};
  std::vector<uint8_t> file = encode_with_simplified_api(4, 3, PNG_FORMAT_RGB_COLORMAP, pixels, colormap);
  io::PngImage image;
  ASSERT_EQ(io::read_png_from_memory(file.data(), file.size(), image), "");
  EXPECT_TRUE(image.indexed);
  EXPECT_EQ(image.palette_entries, 3);
  // The reader unpacks the 2-bit indices to one byte each, so callers need not know the file's bit
  // depth.
  EXPECT_EQ(image.pixels, pixels);
  // The palette has room for 256 colours whatever the file holds, with zeros after the real ones;
  // palette_entries tells how many are real.
  ASSERT_EQ(image.palette.size(), 768u);
  EXPECT_EQ(std::vector<uint8_t>(image.palette.begin(), image.palette.begin() + 9), colormap);
  EXPECT_EQ(image.palette[9], 0);
}

TEST_F(PngFiles, GreyAndAlphaFilesReadAsRgbOrRgba) {
  std::vector<uint8_t> grey = {0, 128, 255, 7};
  std::vector<uint8_t> file = encode_with_simplified_api(2, 2, PNG_FORMAT_GRAY, grey);
  io::PngImage image;
  ASSERT_EQ(io::read_png_from_memory(file.data(), file.size(), image), "");
  EXPECT_EQ(image.channels, 3);
  // Each grey value is repeated for red, green and blue, so callers have no separate grey layout
  // to handle.
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255, 7, 7, 7}));

  std::vector<uint8_t> rgba = {1, 2, 3, 255, 4, 5, 6, 0};
  file = encode_with_simplified_api(2, 1, PNG_FORMAT_RGBA, rgba);
  // Reads into the image used above: the old channel count and pixels must be replaced, not added
  // to.
  ASSERT_EQ(io::read_png_from_memory(file.data(), file.size(), image), "");
  EXPECT_FALSE(image.indexed);
  EXPECT_EQ(image.channels, 4);
  EXPECT_EQ(image.pixels[0], 1);
  // Bytes 3 and 7 are the alpha values of the two pixels, opaque and fully transparent; they are
  // kept, not blended away.
  EXPECT_EQ(image.pixels[3], 255);
  EXPECT_EQ(image.pixels[7], 0);
}

TEST_F(PngFiles, DamagedFilesGiveMessagesAndAnEmptyImage) {
  std::vector<uint8_t> rgb(8 * 8 * 3, 99);
  ASSERT_EQ(io::write_png_rgb(path("good.png"), 8, 8, rgb.data()), "");
  std::vector<uint8_t> good = bytes_of(path("good.png"));

  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> bad_crc = good;
  // The header's check sum fills bytes 29 to 32, so this damages the stored sum while the fields
  // it covers stay intact.
  bad_crc[30] ^= 0x55;  // inside the header chunk
  // Header chunks with a correct check sum, so that the sizes themselves are refused.
  auto with_header_size = [&](uint32_t width, uint32_t height) {
    std::vector<uint8_t> file = good;
    for (int i = 0; i < 4; ++i) {
      // PNG stores sizes with the high byte first, width at byte 16 and height at byte 20: 16000
      // becomes 00 00 3E 80.
      file[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
      file[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The sum covers the chunk's type and its 13 data bytes, 17 in all from byte 12, but not the
    // length before them. Without a fresh sum the file would fail as damaged, and the size check
    // would go untested.
    uLong crc = crc32(0, file.data() + 12, 17);
    for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return file;
  };
  // Each side alone is a legal PNG size; it is the product, 256 million pixels or 768 million
  // bytes as RGB, that must be refused.
  std::vector<uint8_t> huge = with_header_size(16000, 16000);  // refused before any pixel memory is taken
  std::vector<uint8_t> zero_area = with_header_size(0, 8);
  const struct {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"truncated", truncated},
      {"bad crc", bad_crc},
      {"huge", huge},
      {"zero area", zero_area},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_bytes(path("bad.png"), c.data);
    io::PngImage image;
    std::string message = io::read_png(path("bad.png"), image);
    EXPECT_NE(message, "");
    // The message has to name the file, whichever way the read fails.
    EXPECT_NE(message.find("bad.png"), std::string::npos) << message;
    if (std::string(c.name) == "huge") {
      EXPECT_NE(message.find("too large"), std::string::npos) << message;
    }
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.width, 0);
    // The memory reader must refuse the same bytes. In the "empty" case data() may be null, with a
    // size of 0.
    EXPECT_NE(io::read_png_from_memory(c.data.data(), c.data.size(), image), "");
  }
  io::PngImage image;
  EXPECT_NE(io::read_png(path("missing.png"), image).find("cannot open"), std::string::npos);
}

// Screenshots compared across versions stay byte-identical: the file is what libpng's
// classic writer makes of the picture, straight to a file, with its default settings.
std::vector<uint8_t> classic_writer_bytes(const std::string& file, int width, int height, const uint8_t* rgb) {
  FILE* fp = std::fopen(file.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, fp);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers; reading back before this could miss the end of the
  // file.
  std::fclose(fp);
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PngFiles, ScreenshotBytesAreThoseOfTheClassicWriterStraightToAFile) {
  std::vector<uint8_t> rgb(320 * 200 * 3);
  // Column, row and channel are mixed by exclusive or. For i = 967 that is column 2, row 1,
  // channel 1: 2 ^ 1 ^ 85 = 86.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i / 3 % 320) ^ (i / 960) ^ (i % 3 * 85));
  ASSERT_EQ(io::write_png_rgb(path("shot.png"), 320, 200, rgb.data()), "");
  // The reference is made on the spot rather than stored, so both files come from the same libpng
  // and zlib, and an update of either does not break the comparison by itself.
  EXPECT_EQ(bytes_of(path("shot.png")), classic_writer_bytes(path("classic.png"), 320, 200, rgb.data()));
}

TEST_F(PngFiles, WriteFailuresAreReportedAndLeaveNoFile) {
  std::vector<uint8_t> rgb(4 * 3);
  EXPECT_NE(io::write_png_rgb(path("no/such/dir/x.png"), 2, 2, rgb.data()).find("cannot create"),
            std::string::npos);
  EXPECT_NE(io::write_png_rgb(path("z.png"), 0, 2, rgb.data()), "");
  // A null palette must come back as an error message, not be read.
  EXPECT_NE(io::write_png_indexed(path("z.png"), 2, 2, rgb.data(), nullptr), "");
  // Both refused writes used this name, so one check covers the zero width and the null palette.
  EXPECT_FALSE(fs::exists(path("z.png")));
}

}  // namespace
