// The data-file tools: the packed-picture encoder against the game's loader, the
// sprite file against the library's loader, PSF fonts (both kinds, compressed or not)
// and the glyph text, damaged and random inputs, the command lines' messages and
// statuses, and the four data files the build makes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "game/szeqgrph.h"
#include "io/png_image.h"
#include "tools/qlx_formats.h"
#include "zeq/bmisc.h"
#include "zeq/def_pal.h"
#include "zeq/sprite.h"
#include "zeq/spriteio.h"

namespace {

using qlx::Bytes;

// Gives a test its own directory: the constructor makes it, the destructor removes it with all it
// holds. It is held by value and not copied, because the destructor of a copy would delete the
// directory while the first object still uses it.
struct scratch {
  std::string dir;
  scratch() {
    // mkdtemp replaces the six X characters in place with a unique suffix, so the pattern has to
    // be a writable string and not a literal.
    std::string pattern = ::testing::TempDir() + "toolsXXXXXX";
    dir = mkdtemp(pattern.data());
  }
  ~scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Returns the full path, so that a call can stand directly inside a command line being built.
  // write_file answers with an empty string on success; the check is an EXPECT because an ASSERT
  // cannot be used in a function that returns a value.
  std::string write(const std::string& name, const Bytes& bytes) const {
    EXPECT_EQ(qlx::write_file(path(name), bytes), "");
    return path(name);
  }
};

// The generators passed in are seeded with constants, so a failing input comes back the same on
// the next run. Adding or moving a draw changes all the data drawn after it from the same
// generator.
Bytes random_bytes(std::mt19937& rng, size_t n) {
  Bytes out(n);
  for (uint8_t& b : out) b = uint8_t(rng());
  return out;
}

// ---- Pictures ---------------------------------------------------------------------------------
qlx::Picture random_picture(std::mt19937& rng, int w, int h) {
  qlx::Picture p;
  p.width = w;
  p.height = h;
  // Only the pixels need sizing: a new Picture already has room for its palette, which is filled
  // below as it stands.
  p.pixels.resize(size_t(w) * h);
  // Long runs, short runs and noise, so that every kind of element turns up.
  for (size_t i = 0; i < p.pixels.size();) {
    const int kind = rng() % 3;
    // Kind 0 gives 1 to 5000 equal pixels, so some runs pass the 4095 that one packed element can
    // hold; kind 1 gives 1 to 4 equal pixels, and kind 2 a single random one.
    const size_t len = kind == 0 ? 1 + rng() % 5000 : kind == 1 ? 1 + rng() % 4 : 1;
    const uint8_t c = uint8_t(rng());
    // The second condition cuts the last stretch off at the end of the picture, so a 1 x 1 picture
    // takes one pixel even when the length drawn is 5000.
    for (size_t k = 0; k < len && i < p.pixels.size(); ++k) p.pixels[i++] = kind == 2 ? uint8_t(rng()) : c;
  }
  for (uint8_t& b : p.palette) b = uint8_t(rng());
  return p;
}

TEST(PictureConverter, EncodedPictureLoadsBackWithTheSamePixelsAndPalette) {
  std::mt19937 rng(5);
  scratch s;
  // Besides a full 320 x 200 screen, the sizes cover a single pixel, an odd width and height, and
  // a picture of one row.
  for (auto [w, h] : {std::pair{320, 200}, std::pair{1, 1}, std::pair{7, 3}, std::pair{300, 1}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const qlx::Picture p = random_picture(rng, w, h);
    const std::string path = s.write("p.qlx", qlx::encode_picture(p));
    // The game's loader writes into a buffer and 768 palette bytes that the caller supplies. The
    // buffer has exactly the picture's size, so its rows lie end to end and compare directly with
    // p.pixels.
    buffer_rec* b = noscreen_buff_init(w, h);
    Bytes pal(768);
    ASSERT_EQ(LoadPicSuperPacked(0, 0, 0, 1, path.c_str(), b, pal.data()), 0);
    EXPECT_EQ(Bytes(b->buffer, b->buffer + w * h), p.pixels);
    EXPECT_EQ(pal, p.palette);
    buff_free(b);
    // The same file also goes through the tools' own decoder, so the encoder is held to two
    // separate readers.
    qlx::Picture back;
    Bytes file;
    ASSERT_EQ(qlx::read_file(path, file), "");
    ASSERT_EQ(qlx::decode_picture(file, back), "");
    EXPECT_EQ(back.pixels, p.pixels);
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
  }
}

TEST(PictureConverter, RunsCrossRowEndsAndShortStretchesGoAsLiteralPairs) {
  qlx::Picture p;
  p.width = 2;
  p.height = 3;
  p.pixels = {7, 7, 7, 1, 2, 9};
  const Bytes file = qlx::encode_picture(p);
  // The first 786 bytes are 12 of name and version, 6 that begin with the size, and 768 of
  // palette. The 9 after them are three packed elements of 3 bytes each.
  ASSERT_EQ(file.size(), 786u + 9);
  // The bytes 00 10 02 read as two 12-bit numbers, 001 and 002: the width 2 and the height 3, each
  // less one.
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 18), (Bytes{0x00, 0x10, 0x02, 0, 0, 0}));
  // A run of three 7s over the row end, then the pairs (1, 2) and (9 alone as a run of one).
  EXPECT_EQ(Bytes(file.begin() + 786, file.end()), (Bytes{0x00, 0x70, 0x03, 0x80, 0x10, 0x02, 0x00, 0x90, 0x01}));
  // A run longer than 4095 is split.
  p.width = 5000;
  p.height = 1;
  p.pixels.assign(5000, 4);
  const Bytes long_run = qlx::encode_picture(p);
  // The lengths are FFF, which is 4095, and 389, which is 905; together they make the 5000 pixels.
  EXPECT_EQ(Bytes(long_run.begin() + 786, long_run.end()), (Bytes{0x00, 0x4F, 0xFF, 0x00, 0x43, 0x89}));
}

TEST(PictureConverter, DamagedFilesGiveAMessageNeverACrash) {
  std::mt19937 rng(11);
  const Bytes good = qlx::encode_picture(random_picture(rng, 30, 20));
  qlx::Picture p;
  // Tries each shorter length of a good file, from nothing at all up to one byte less than the
  // whole.
  for (size_t length = 0; length < good.size(); ++length) {
    const std::string e = qlx::decode_picture(Bytes(good.begin(), good.begin() + length), p);
    // Only the 786 bytes before the packed pixels have to be complete: at 785 the decoder gives a
    // message, while from 786 on it accepts a picture whose pixel data stops early.
    EXPECT_EQ(e.empty(), length >= 786) << length;
    // Cut anywhere in its header, even inside the name or the version, it says so.
    if (length > 0 && length < 786) {
      EXPECT_NE(e.find("cut short"), std::string::npos) << length << ": " << e;
    }
  }
  Bytes other_version = good;
  // Index 11 is the last of the 12 bytes GRAVENIXV6.0, so this changes only the final digit of the
  // version.
  other_version[11] = '1';
  EXPECT_EQ(qlx::decode_picture(other_version, p), "a GRAVENIX picture of a version other than 6.0");
  // Another version that ends before its third byte is that, not a file cut short.
  EXPECT_EQ(qlx::decode_picture({'G', 'R', 'A', 'V', 'E', 'N', 'I', 'X', 'V', 1, 0xFD}, p),
            "a GRAVENIX picture of a version other than 6.0");
  for (int trial = 0; trial < 50; ++trial) {
    Bytes file = random_bytes(rng, rng() % 2000);
    // Odd trials begin with the genuine name and version, so that the random bytes get past that
    // check and reach the code behind it. The minimum keeps the copy inside a file shorter than 12
    // bytes.
    if (trial % 2) std::copy(good.begin(), good.begin() + std::min<size_t>(12, file.size()), file.begin());
    const std::string e = qlx::decode_picture(file, p);
    // Random bytes may happen to form an acceptable file. Then the pixel count must still agree
    // with the size the file claims, because users of the picture index by it.
    if (e.empty()) {
      EXPECT_EQ(p.pixels.size(), size_t(p.width) * p.height);
    }
  }
}

// ---- Sprite files -----------------------------------------------------------------------------
TEST(SpriteConverter, WritesTheFileByteForByte) {
  qlx::Frame f;
  f.width = 2;
  f.height = 1;
  f.pixels = {7, 0};
  f.rects = {{0, 0, 2, 1}};
  Bytes file;
  ASSERT_EQ(qlx::encode_sprite_file({f}, file), "");
  // In order: the frame count in two bytes, low byte first; the width 2 and height 1; the pixels 7
  // and 0; the number of rectangles in one byte; and the rectangle's four numbers. That is 2 + 2 +
  // 2 + 1 + 4 = 11 bytes.
  EXPECT_EQ(file, (Bytes{0x01, 0x00, 0x02, 0x01, 0x07, 0x00, 0x01, 0x00, 0x00, 0x02, 0x01}));
  std::vector<qlx::Frame> back;
  ASSERT_EQ(qlx::decode_sprite_file(file, back), "");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].pixels, f.pixels);
  EXPECT_EQ(back[0].rects.size(), 1u);
  // Unlike a packed picture, which may stop early in its pixels, a sprite file is refused at each
  // shorter length.
  for (size_t length = 0; length < file.size(); ++length)
    EXPECT_NE(qlx::decode_sprite_file(Bytes(file.begin(), file.begin() + length), back), "") << length;
  // Cut inside its second frame, a file gives none of its frames, not the first alone.
  Bytes two;
  ASSERT_EQ(qlx::encode_sprite_file({f, f}, two), "");
  EXPECT_NE(qlx::decode_sprite_file(Bytes(two.begin(), two.end() - 1), back), "");
  EXPECT_TRUE(back.empty());
}

TEST(SpriteConverter, RefusesFramesTheGameCannotLoad) {
  Bytes file;
  qlx::Frame tall;
  tall.width = 1;
  tall.height = 65;
  tall.pixels.assign(65, 1);
  EXPECT_NE(qlx::encode_sprite_file({tall}, file), "");
  std::vector<qlx::Frame> back;
  // Reads as one frame, 1 wide and 65 high: the height the encoder has just refused, now met on
  // the decoding side.
  EXPECT_NE(qlx::decode_sprite_file({1, 0, 1, 65}, back), "");
  // One frame of width 0 and height 1 with no rectangles. No pixel bytes are due for it, so the
  // file is complete and the width itself is what has to be refused.
  EXPECT_NE(qlx::decode_sprite_file({1, 0, 0, 1, 0}, back), "");
}

// ---- Fonts ------------------------------------------------------------------------------------
Bytes gzip(const Bytes& in) {
  // Zeroing the whole stream also clears its allocator pointers, which makes zlib use its own
  // allocation functions; deflateInit2 reads them.
  z_stream s{};
  // Window bits of 15 ask for the largest window, and the added 16 make zlib write a gzip header
  // and trailer in place of its own.
  deflateInit2(&s, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflate is called just once, with Z_FINISH, so the output needs room for the whole result at
  // the start. Data that does not compress grows only slightly, and 1024 spare bytes cover that
  // for the small fonts used here.
  Bytes out(in.size() + 1024);
  s.next_in = const_cast<uint8_t*>(in.data());
  s.avail_in = uInt(in.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  // total_out is the number of bytes actually produced; cutting to it drops the unused room, which
  // would otherwise follow the gzip data as trailing zeros.
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Glyph g of the test fonts has every row equal to g + 1, so a glyph shows where it went.
Bytes psf1_font(bool table) {
  // A PSF1 header: two magic bytes, a mode byte in which 0x02 announces a Unicode table, and the
  // glyph height of 8 rows. The mode has to agree with whether the table is appended below.
  Bytes f = {0x36, 0x04, uint8_t(table ? 0x02 : 0x00), 8};
  // The row value is cut to a byte, so glyphs 0 to 254 hold 1 to 255 and glyph 255 wraps round to
  // 0, a blank glyph.
  for (int g = 0; g < 256; ++g) f.insert(f.end(), 8, uint8_t(g + 1));
  if (table)
    for (int g = 0; g < 256; ++g) {
      // Glyph g stands for U+(255 - g); glyph 0 also for a two-character sequence.
      const int cp = 255 - g;
      // Table entries are 16-bit numbers, low byte first.
      f.insert(f.end(), {uint8_t(cp), uint8_t(cp >> 8)});
      // FFFE opens a sequence, here U+0041 followed by U+0301. A reader that took its first
      // character for a plain entry would claim code 65 for glyph 0.
      if (g == 0) f.insert(f.end(), {0xFE, 0xFF, 0x41, 0x00, 0x01, 0x03});
      // FFFF closes the list of this glyph; without it the characters of the next glyph would be
      // counted to this one.
      f.insert(f.end(), {0xFF, 0xFF});
    }
  return f;
}

// Builds a PSF2 font of the asked size in which, as in the PSF1 one, glyph g has its bytes equal
// to g + 1. It takes sizes the converter should refuse as well, such as a width of 9.
Bytes psf2_font(int width, int height, int glyphs) {
  auto le = [](Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  // Rows are padded to whole bytes: a width of 6 takes one byte and a width of 9 takes two.
  const int row_bytes = (width + 7) / 8;
  Bytes f = {0x72, 0xB5, 0x4A, 0x86};
  // The fields after the magic are version, header size, flags (1 for a Unicode table), glyph
  // count, bytes per glyph, height and width. With the four magic bytes these seven 32-bit numbers
  // make up the 32 bytes stated as the header size.
  for (uint32_t v : {0u, 32u, 1u, uint32_t(glyphs), uint32_t(row_bytes * height), uint32_t(height), uint32_t(width)}) le(f, v);
  for (int g = 0; g < glyphs; ++g) f.insert(f.end(), size_t(row_bytes * height), uint8_t(g + 1));
  // Glyph 0 is "é" (UTF-8 C3 A9), glyph 1 is "A" and, after a sequence, nothing more;
  // glyph 2 is U+263A, which has no code.
  const Bytes table[] = {{0xC3, 0xA9, 0xFF}, {0x41, 0xFE, 0x42, 0xCC, 0x81, 0xFF}, {0xE2, 0x98, 0xBA, 0xFF}};
  for (int g = 0; g < glyphs; ++g) {
    // Glyphs past the third repeat its entry, so the table still has one list per glyph however
    // many are asked for. In this format FE opens a sequence and FF ends the glyph's list.
    const Bytes& t = table[std::min(g, 2)];
    f.insert(f.end(), t.begin(), t.end());
  }
  return f;
}

TEST(FontBuilder, Psf1GlyphsGoToTheCodesOfItsUnicodeTable) {
  Bytes font;
  std::string note;
  ASSERT_EQ(qlx::font_from_psf(psf1_font(true), font, note), "");
  // A built font holds 16 bytes per character code, one per row, so row r of code c is at 16 * c +
  // r.
  EXPECT_EQ(font[16 * 255], 1);     // glyph 0 is U+00FF
  EXPECT_EQ(font[16 * 65 + 7], 191);  // glyph 190 is U+0041; the sequence A + U+0301 is not
  EXPECT_EQ(font[16 * 65 + 8], 0);  // rows past the glyph's height stay empty
  ASSERT_EQ(qlx::font_from_psf(psf1_font(false), font, note), "");
  EXPECT_EQ(font[16 * 65], 66);     // without a table glyph c is code c
}

TEST(FontBuilder, Psf2CompressedOrNotMapsThroughUtf8) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    Bytes psf = psf2_font(6, 10, 3), raw, font;
    if (compressed) psf = gzip(psf);
    ASSERT_EQ(qlx::gunzip_if_compressed(psf, raw), "");
    std::string note;
    ASSERT_EQ(qlx::font_from_psf(raw, font, note), "");
    // The UTF-8 bytes C3 A9 decode to E9h, so glyph 0, filled with 1, must land at that code.
    EXPECT_EQ(font[16 * 0xE9], 1);
    // Row 9 is the last of the ten, and it is kept although the note below speaks of the top 8
    // rows.
    EXPECT_EQ(font[16 * 'A' + 9], 2);
    // B occurs in the table only as the start of a sequence, so no glyph may be stored under its
    // code.
    EXPECT_EQ(font[16 * 'B'], 0);
    EXPECT_NE(note.find("top 8 rows"), std::string::npos);
  }
}

TEST(FontBuilder, RefusesWideDamagedAndRandomFonts) {
  Bytes font;
  std::string note;
  EXPECT_NE(qlx::font_from_psf(psf2_font(9, 16, 3), font, note).find("9 pixels wide"), std::string::npos);
  // Both fonts end in their Unicode table, so even a font that lacks only the table's last byte
  // has to be refused.
  for (const Bytes& whole : {psf1_font(true), psf2_font(8, 8, 3)})
    for (size_t length = 0; length < whole.size(); ++length)
      EXPECT_NE(qlx::font_from_psf(Bytes(whole.begin(), whole.begin() + length), font, note), "") << length;
  std::mt19937 rng(3);
  const Bytes packed = gzip(psf1_font(true));
  Bytes raw;
  for (size_t length = 0; length < packed.size(); length += 7)
    qlx::gunzip_if_compressed(Bytes(packed.begin(), packed.begin() + length), raw);  // no crash
  for (int trial = 0; trial < 200; ++trial) {
    Bytes junk = random_bytes(rng, rng() % 600);
    // Odd trials get the PSF1 magic, so that the reader goes on to interpret a random mode, height
    // and body. The size test keeps the two writes inside the data and leaves room for a whole
    // 4-byte header.
    if (junk.size() >= 4 && trial % 2) junk[0] = 0x36, junk[1] = 0x04;
    qlx::font_from_psf(junk, font, note);  // a message or a font, never a crash
    // Refused or accepted, the font comes back at its full size, so a caller can index it by any
    // code.
    EXPECT_EQ(font.size(), qlx::kFontSize);
  }
}

TEST(FontBuilder, GlyphTextReadsBackWhatItWrites) {
  std::mt19937 rng(8);
  Bytes font(qlx::kFontSize, 0);
  // Only codes 32 to 126 and their top 8 rows get data, which is what the text form carries. The
  // comparison of the whole font below then also shows that the other codes and rows come back as
  // zero.
  for (int c = 32; c < 127; ++c)
    for (int r = 0; r < 8; ++r) font[16 * c + r] = uint8_t(rng());
  Bytes back;
  ASSERT_EQ(qlx::font_from_glyph_text(qlx::glyph_text_from_font(font, 32, 126), back), "");
  EXPECT_EQ(back, font);
}

TEST(FontBuilder, GlyphTextCodesAreDecimalWithLeadingZerosOrHexadecimal) {
  const std::pair<const char*, int> cases[] = {{"65", 65}, {"0101", 101}, {"0x41", 65}, {"0X7f", 127}, {"000", 0}};
  for (auto [code, expected] : cases) {
    Bytes font;
    // The x after the code is a free label, and the single row of eight # characters is the byte
    // FFh in row 0 of that character.
    ASSERT_EQ(qlx::font_from_glyph_text(std::string("char ") + code + " x\n########\n", font), "") << code;
    // The position of the first FFh shows which code was understood. For 0101 it must be 16 * 101
    // = 1616; a reading as octal would give 65 and the position 1040.
    EXPECT_EQ(std::find(font.begin(), font.end(), 0xFF) - font.begin(), 16 * expected) << code;
  }
}

TEST(FontBuilder, GlyphTextErrorsNameTheLine) {
  // The codes fail in different ways: too large in either notation, negative, a prefix without
  // digits, and letters after a digit. In the last case 0x41 and 65 are the same character, so the
  // duplicate has to be found by value and not by spelling.
  const std::pair<const char*, const char*> cases[] = {
      {"char 300\n", "line 1: \"char\" takes a character code of 0 to 255"},
      {"char 0x100\n", "line 1: \"char\" takes a character code of 0 to 255"},
      {"char -1\n", "line 1: \"char\" takes a character code of 0 to 255"},
      {"char 0x\n", "line 1: \"char\" takes a character code of 0 to 255"},
      {"char 6e1\n", "line 1: \"char\" takes a character code of 0 to 255"},
      {"; note\n########\n", "line 2: a glyph row before any \"char\" line"},
      {"char 65\n##..##\n", "line 2: a glyph row is 8 characters of '.' and '#'"},
      {"char 0x41 A\n........\nchar 65\n", "line 3: character 65 is defined twice"},
  };
  Bytes font;
  for (auto [text, message] : cases) EXPECT_EQ(qlx::font_from_glyph_text(text, font), message) << text;
}

TEST(FontBuilder, InstalledConsoleFontGivesTheProjectsGlyphs) {
  const std::string psf_path = "/usr/share/consolefonts/Lat15-VGA8.psf.gz";
  Bytes packed, raw, from_psf, text, from_text;
  // The font belongs to the system and may be absent, in which case the test is skipped and does
  // not fail.
  if (!qlx::read_file(psf_path, packed).empty()) GTEST_SKIP() << "no console font installed";
  ASSERT_EQ(qlx::gunzip_if_compressed(packed, raw), "");
  std::string note;
  ASSERT_EQ(qlx::font_from_psf(raw, from_psf, note), "");
  ASSERT_EQ(qlx::read_file(std::string(PDS_SOURCE_DIR) + "/assets/font/glyphs.txt", text), "");
  ASSERT_EQ(qlx::font_from_glyph_text(std::string(text.begin(), text.end()), from_text), "");
  // Compares codes 32 to 126, all 16 rows of each: bytes 512 up to, but not including, 2032.
  EXPECT_TRUE(std::equal(from_text.begin() + 16 * 32, from_text.begin() + 16 * 127, from_psf.begin() + 16 * 32));
  // Code E9h is the e with an acute accent, found through the Unicode table: an e
  // below, an accent above.
  EXPECT_TRUE(std::equal(from_psf.begin() + 16 * 0xE9 + 2, from_psf.begin() + 16 * 0xE9 + 8, from_psf.begin() + 16 * 'e' + 2));
  // Row 0 is used by the accent and blank in the plain letter, so the equal rows above cannot come
  // from both codes holding the same glyph.
  EXPECT_NE(from_psf[16 * 0xE9], 0);
  EXPECT_EQ(from_psf[16 * 'e'], 0);
}

// ---- The command lines ------------------------------------------------------------------------
struct command_result {
  int status;
  std::string output;
};

// The argument string begins with the tool's name, which is joined to the tools directory. The
// line goes through the shell, so spaces separate arguments, and 2>&1 brings the messages into the
// same pipe as the normal output.
command_result run_tool(const std::string& args) {
  const std::string command = std::string(PDS_TOOLS_DIR) + "/" + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  command_result r{-1, {}};
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) r.output.append(chunk, n);
  // The pipe has been read to its end before this call. Closing it earlier could stop a tool that
  // is still writing; pclose also waits for the process to finish.
  const int status = pclose(p);
  // pclose returns a wait status that has to be unpacked. A tool ended by a signal becomes -1,
  // which matches none of the statuses 0, 1 and 2 that the tests expect.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(ToolCommands, UsageAndBadInputsGiveAMessageAndAFailingStatus) {
  scratch s;
  const std::string empty = s.write("empty", {});
  const std::string junk = s.write("junk.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  // The complete 12-byte name and version and one byte more: recognised as a picture, but ending
  // inside the header. Its 13 bytes are also the size quoted when it is given as a palette.
  const std::string cut = s.write("cut.qlx", Bytes{'G', 'R', 'A', 'V', 'E', 'N', 'I', 'X', 'V', '6', '.', '0', 0});
  const std::string out = s.path("out");
  struct tool_case {
    std::string args;
    int status;
    std::string said;
  };
  // A command line that lacks its arguments exits with 2 and shows the usage; one that is well
  // formed but meets a bad file exits with 1 and names the trouble.
  const tool_case cases[] = {
      {"qlxpic", 2, "usage: qlxpic"},
      {"qlxpic encode " + s.path("none.png") + " " + out, 1, "none.png"},
      {"qlxpic encode " + junk + " " + out, 1, "junk.png"},
      {"qlxpic decode " + empty + " " + out, 1, "not a GRAVENIX picture"},
      {"qlxpic decode " + cut + " " + out, 1, "ends inside the header"},
      {"qlxsprite encode", 2, "usage: qlxsprite"},
      {"qlxsprite decode " + empty + " " + empty + " " + out, 1, "ends inside the frame count"},
      {"qlxsprite encode " + out + " " + junk, 1, "junk.png"},
      {"qlxsprite decode " + std::string(PDS_RUN_DIR) + "/kelpo.qlx " + cut + " " + out, 1, "a palette file holds 768 bytes; this one 13"},
      {"qlxsprite encode --palette " + empty + " " + out + " " + junk, 1, "a palette file holds 768 bytes; this one 0"},
      {"qlxfont", 2, "usage: qlxfont"},
      {"qlxfont psf " + empty + " " + out, 1, "not a PSF console font"},
      {"qlxfont text " + s.path("none.txt") + " " + out, 1, "none.txt: cannot open"},
      {"qlxfont psf " + cut + " " + s.path("no/such/dir/f.fnt"), 1, "not a PSF"},
      {"qlxpic decode " + s.write("cut10.qlx", Bytes{'G', 'R', 'A', 'V', 'E', 'N', 'I', 'X', 'V', '6'}) + " " + out, 1,
       "cut10.qlx: the file is cut short"},
  };
  // The expected text is searched for anywhere in the output, so a tool may put a path or other
  // words around it.
  for (const tool_case& c : cases) {
    SCOPED_TRACE(c.args);
    const command_result r = run_tool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  }
}

// Easy slips on a command line: each is refused with a message and a failing status,
// and leaves every file as it was.
TEST(ToolCommands, AnOutputThatIsAnInputOrAPaletteOfTheWrongSizeIsRefused) {
  scratch s;
  const Bytes palette(768, 9);
  const Bytes frame_pixels = {1, 2, 3, 4};
  for (const char* name : {"f0.png", "f1.png"})
    ASSERT_EQ(io::write_png_indexed(s.path(name), 2, 2, frame_pixels.data(), palette.data()), "");
  std::vector<uint8_t> noise(64 * 64 * 3);
  std::mt19937 rng(3);
  for (uint8_t& b : noise) b = uint8_t(rng());
  // Stands in for a PNG given where a palette belongs. Its compressed size is not fixed, so the
  // expected message below takes the size from the file itself.
  ASSERT_EQ(io::write_png_rgb(s.path("noisy.png"), 64, 64, noise.data()), "");
  s.write("long.pal", Bytes(769, 1));
  s.write("glyphs.txt", Bytes{'c', 'h', 'a', 'r', ' ', '6', '5', '\n'});
  // A hard link gives one file two unrelated names. Writing to the second would destroy the first,
  // and comparing path strings cannot reveal it.
  ASSERT_EQ(link(s.path("glyphs.txt").c_str(), s.path("other-name.txt").c_str()), 0);
  ASSERT_EQ(run_tool("qlxpic encode " + s.path("f0.png") + " " + s.path("p.qlx")).status, 0);

  const std::string kelpo = std::string(PDS_RUN_DIR) + "/kelpo.qlx";
  struct slip {
    std::string args;
    std::string said;
  };
  // The overlap of output and input comes in several shapes: the same path twice, a name that does
  // not exist as a file, a path spelled with /./ in it, and the hard link made above.
  const slip slips[] = {
      {"qlxsprite encode " + s.path("f0.png") + " " + s.path("f1.png"), "was the output's name forgotten"},
      {"qlxsprite encode " + s.path("f0") + " " + s.path("f1.png") + " " + s.path("f0"), "is also an input"},
      {"qlxsprite decode " + kelpo + " " + s.path("noisy.png") + " " + s.path("k"),
       "a palette file holds 768 bytes; this one " + std::to_string(std::filesystem::file_size(s.path("noisy.png")))},
      {"qlxsprite encode --palette " + s.path("long.pal") + " " + s.path("s.qlx") + " " + s.path("f1.png"),
       "a palette file holds 768 bytes; this one 769"},
      {"qlxpic encode " + s.path("f0.png") + " " + s.path("f0.png"), "is also an input"},
      {"qlxpic decode " + s.path("p.qlx") + " " + s.dir + "/./p.qlx", "is also an input"},
      {"qlxpic palette " + s.path("p.qlx") + " " + s.path("f1.png"), "was the output's name forgotten"},
      {"qlxfont text " + s.path("glyphs.txt") + " " + s.path("other-name.txt"), "is also an input"},
  };
  // Reads the files in a fixed order, so that two snapshots can be compared as whole vectors.
  const auto before = [&] {
    std::vector<Bytes> all;
    for (const char* name : {"f0.png", "f1.png", "noisy.png", "long.pal", "glyphs.txt", "p.qlx"}) {
      Bytes b;
      EXPECT_EQ(qlx::read_file(s.path(name), b), "");
      all.push_back(b);
    }
    return all;
  };
  // Has to come after p.qlx is made and before the first slip runs, or the comparison at the end
  // would not be against the untouched files.
  const std::vector<Bytes> files = before();
  for (const slip& c : slips) {
    SCOPED_TRACE(c.args);
    const command_result r = run_tool(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
  }
  EXPECT_EQ(before(), files);
  // The refused commands must not leave new files either: k0.png would be the first frame decoded
  // under the prefix k, and s.qlx the sprite file.
  EXPECT_FALSE(std::filesystem::exists(s.path("k0.png")));
  EXPECT_FALSE(std::filesystem::exists(s.path("s.qlx")));
}

// A file-size limit stands in for a full disk: the write fails part of the way in.
TEST(ToolCommands, AnOutputThatCannotBeWrittenWholeLeavesTheOldFile) {
  scratch s;
  std::mt19937 rng(4);
  qlx::Picture p = random_picture(rng, 320, 200);
  // Noise packs mostly as literal pairs, 3 bytes for 2 pixels, so 64000 pixels need roughly 96000
  // bytes.
  for (uint8_t& pixel : p.pixels) pixel = uint8_t(rng());  // noise: about 100 KB packed, past the limit
  ASSERT_EQ(io::write_png_indexed(s.path("big.png"), 320, 200, p.pixels.data(), p.palette.data()), "");
  const Bytes old_picture = qlx::encode_picture(random_picture(rng, 10, 10));
  // The output's name already holds a good picture; the failed write must leave exactly these
  // bytes in place.
  s.write("title.qlx", old_picture);
  // ulimit applies to the shell and to what it runs, so the limit is set in an inner shell and not
  // in the test program. With exec the tool takes that shell's place, and the status read below is
  // the tool's own.
  const std::string command = "sh -c 'ulimit -f 8; exec " + std::string(PDS_TOOLS_DIR) + "/qlxpic encode " +
                              s.path("big.png") + " " + s.path("title.qlx") + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string said;
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) said.append(chunk, n);
  const int status = pclose(pipe);
  // Writing past the limit raises SIGXFSZ, which ends a process by default. An exit status of 1
  // therefore requires the tool to outlive the signal and report the failed write itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << said;
  EXPECT_NE(said.find("title.qlx"), std::string::npos) << said;
  Bytes now;
  ASSERT_EQ(qlx::read_file(s.path("title.qlx"), now), "");
  EXPECT_EQ(now, old_picture);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(s.dir)) ++entries;
  // Just big.png and title.qlx: a partly written temporary file left in the directory would make a
  // third entry.
  EXPECT_EQ(entries, 2u);
}

// The palette of a picture used as the title: every entry readable against its
// background unless the test changes it.
qlx::Picture title_with_readable_menu() {
  qlx::Picture p;
  p.width = 320;
  p.height = 200;
  p.pixels.assign(320 * 200, 0);  // black under the caption too
  // Entry n occupies palette bytes 3n to 3n + 2. Entry 0 is not set here, and the tests rely on it
  // being shown as black.
  auto set = [&](int entry, uint8_t r, uint8_t g, uint8_t b) {
    p.palette[3 * entry] = r, p.palette[3 * entry + 1] = g, p.palette[3 * entry + 2] = b;
  };
  set(7, 110, 110, 110);  // grey boxes
  set(32, 255, 255, 255);
  set(9, 255, 255, 0);
  set(150, 255, 255, 255);
  return p;
}

TEST(PictureConverter, WarnsOfEachMenuColourPairBelowAContrastOfThree) {
  qlx::Picture p = title_with_readable_menu();
  EXPECT_TRUE(qlx::menu_contrast_warnings(p).empty());
  // What the display shows counts: 3 shifted right by 2 is black.
  p.palette[3 * 150] = p.palette[3 * 150 + 1] = p.palette[3 * 150 + 2] = 3;
  // Both colours are displayed as black, and equal colours have a contrast of exactly 1.
  EXPECT_DOUBLE_EQ(qlx::displayed_contrast(p.palette, 150, 0), 1.0);
  // Menu text a shade lighter than its box, and a bright patch under the caption.
  p.palette[3 * 32] = p.palette[3 * 32 + 1] = p.palette[3 * 32 + 2] = 125;
  p.palette[3 * 200] = p.palette[3 * 200 + 1] = 255;
  // A single pixel at column 40, row 195, lies under the caption, and its colour 200 is the same
  // yellow as the caption. One such pixel is enough for a warning.
  p.pixels[195 * 320 + 40] = 200;
  // Shifted right by 2, the menu text's 125 becomes 31 and the box's 110 becomes 27, so the two
  // still differ on the display, but by far less than the limit asks.
  const std::vector<std::string> w = qlx::menu_contrast_warnings(p);
  ASSERT_EQ(w.size(), 3u);
  // rfind with position 0 can match only at the start, so this checks the beginning of the message
  // and leaves the exact ratio open.
  EXPECT_EQ(w[0].rfind("the menu's entries (32) on its box (7): contrast 1.", 0), 0u) << w[0];
  EXPECT_EQ(w[1], "the quit dialog's highlighted answer (150) on the highlight (0): contrast 1.00:1, below 3:1");
  EXPECT_EQ(w[2].rfind("the caption \"F1 HELP\" (9) on the picture's colour 200 under it", 0), 0u) << w[2];

  scratch s;
  ASSERT_EQ(io::write_png_indexed(s.path("title.png"), 320, 200, p.pixels.data(), p.palette.data()), "");
  const command_result r = run_tool("qlxpic encode " + s.path("title.png") + " " + s.path("title.qlx"));
  EXPECT_EQ(r.status, 0);  // a warning, not a failure: the picture is written
  EXPECT_NE(r.output.find("title.qlx: as the title, the menu's entries (32) on its box (7)"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(s.path("title.qlx")));
}

TEST(ToolCommands, PictureAndSpriteFilesGoToPngAndBack) {
  scratch s;
  std::mt19937 rng(21);
  const qlx::Picture p = random_picture(rng, 40, 30);
  const std::string qlx_path = s.write("p.qlx", qlx::encode_picture(p));
  ASSERT_EQ(run_tool("qlxpic decode " + qlx_path + " " + s.path("p.png")).status, 0);
  ASSERT_EQ(run_tool("qlxpic encode " + s.path("p.png") + " " + s.path("again.qlx")).status, 0);
  Bytes again;
  ASSERT_EQ(qlx::read_file(s.path("again.qlx"), again), "");
  // Equal packed bytes mean that the pixel indices and the palette both came through the PNG
  // unchanged, down to the order of the palette's entries.
  EXPECT_EQ(again, qlx::encode_picture(p));
  ASSERT_EQ(run_tool("qlxpic palette " + qlx_path + " " + s.path("p.pal")).status, 0);
  Bytes pal;
  ASSERT_EQ(qlx::read_file(s.path("p.pal"), pal), "");
  EXPECT_EQ(pal, p.palette);

  const std::string kelpo = std::string(PDS_RUN_DIR) + "/kelpo.qlx";
  // The last argument is a prefix: the frames are written as k0.png to k3.png, which the encode
  // command below takes in the same order.
  const command_result listed = run_tool("qlxsprite decode " + kelpo + " " + std::string(PDS_RUN_DIR) + "/pal.qlx " + s.path("k"));
  ASSERT_EQ(listed.status, 0) << listed.output;
  EXPECT_NE(listed.output.find("frame 3:"), std::string::npos);
  ASSERT_EQ(run_tool("qlxsprite encode " + s.path("k.qlx") + " " + s.path("k0.png") + " " + s.path("k1.png") + " " +
                     s.path("k2.png") + " " + s.path("k3.png")).status, 0);
  Bytes original, rebuilt;
  ASSERT_EQ(qlx::read_file(kelpo, original), "");
  ASSERT_EQ(qlx::read_file(s.path("k.qlx"), rebuilt), "");
  EXPECT_EQ(rebuilt, original);
}

// Frames in the default palette: a 4 x 3 one with opaque pixels in columns 1 to 2 and rows
// 1 to 2, and one with none.
struct sprite_sources {
  scratch s;
  std::string frame0, empty;
  sprite_sources() {
    // Row by row, with 0 as the transparent index. The pixel at column 2, row 2 is transparent,
    // but 15 above it and 44 beside it still make the bounds reach that column and row.
    const Bytes pixels = {0, 0, 0, 0, /**/ 0, 44, 15, 0, /**/ 0, 44, 0, 0};
    const Bytes clear(6, 0);
    frame0 = s.path("f0.png");
    empty = s.path("empty.png");
    EXPECT_EQ(io::write_png_indexed(frame0, 4, 3, pixels.data(), __zeq_pal), "");
    EXPECT_EQ(io::write_png_indexed(empty, 3, 2, clear.data(), __zeq_pal), "");
  }
  // Runs the encoder with the options placed before the output's name and reads the result back.
  // After a failure the returned list is empty, so callers check r.status before they index a
  // frame.
  std::vector<qlx::Frame> encode(const std::string& options, const std::string& frames, command_result& r) const {
    r = run_tool("qlxsprite encode " + options + " " + s.path("out.qlx") + " " + frames);
    std::vector<qlx::Frame> back;
    Bytes file;
    if (r.status == 0 && qlx::read_file(s.path("out.qlx"), file).empty()) {
      EXPECT_EQ(qlx::decode_sprite_file(file, back), "");
    }
    // Each call clears its output away, so the next one begins without a file from an earlier set
    // of options.
    std::remove(s.path("out.qlx").c_str());
    return back;
  }
};

TEST(SpriteConverter, CollisionRectanglesFromBoundsAndRectOptionsInTheOrderGiven) {
  const sprite_sources src;
  const std::string both = src.frame0 + " " + src.empty;
  using Rects = std::vector<qlx::Rect>;
  struct rect_case {
    std::string options;
    Rects first, second;
  };
  // The opaque columns 1 to 2 and rows 1 to 2 give (1, 1)-(3, 3), while a frame without opaque
  // pixels gets no rectangle from --bounds. A numbered --rect goes to one frame and all to both,
  // and each frame keeps its rectangles in the order of the options.
  const rect_case cases[] = {
      {"", {}, {}},
      // Around the opaque pixels, one past the last: they meet exactly where pixels meet.
      {"--bounds", {{1, 1, 3, 3}}, {}},
      {"--rect 1:0,0,3,2", {}, {{0, 0, 3, 2}}},
      {"--bounds --rect all:0,0,255,64 --rect 0:2,2,4,3", {{1, 1, 3, 3}, {0, 0, 255, 64}, {2, 2, 4, 3}}, {{0, 0, 255, 64}}},
  };
  for (const rect_case& c : cases) {
    SCOPED_TRACE(c.options);
    command_result r;
    const std::vector<qlx::Frame> frames = src.encode(c.options, both, r);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].rects, c.first);
    EXPECT_EQ(frames[1].rects, c.second);
  }
  // Listed back by decode as the library's notation has them, one rectangle said as one.
  command_result r = run_tool("qlxsprite encode --rect 0:1,2,3,4 " + src.s.path("one.qlx") + " " + src.frame0);
  ASSERT_EQ(r.status, 0) << r.output;
  r = run_tool("qlxsprite decode " + src.s.path("one.qlx") + " " + std::string(PDS_RUN_DIR) + "/pal.qlx " + src.s.path("d"));
  // The whole output is compared, so the singular wording and the line's end are fixed as well as
  // the numbers.
  EXPECT_EQ(r.output, "frame 0: 4 x 3, 1 collision rectangle (1, 2)-(3, 4)\n");
}

TEST(SpriteConverter, ARectangleThatCannotBeMeantIsRefusedAndNothingWritten) {
  const sprite_sources src;
  struct slip {
    std::string option;
    std::string said;
  };
  // The numbers lie just outside what is allowed: frame 2 of two frames, 256 and -1 for a byte, x1
  // equal to x2, and y1 greater than y2.
  const slip slips[] = {
      {"--rect 2:0,0,1,1", "--rect 2:0,0,1,1: there are 2 frames, 0 to 1"},
      {"--rect 0,0,1,1", "give the frame first, as in --rect 0:0,0,16,16"},
      {"--rect first:0,0,1,1", "the frame is a number (0 is the first PNG) or all"},
      {"--rect 0:0,0,1", "a collision rectangle is four numbers of 0 to 255"},
      {"--rect 0:0,0,1,256", "a collision rectangle is four numbers of 0 to 255"},
      {"--rect 0:0,0,-1,1", "a collision rectangle is four numbers of 0 to 255"},
      {"--rect all:4,0,4,8", "needs x1 < x2 and y1 < y2"},
      {"--rect 0:0,5,8,2", "needs x1 < x2 and y1 < y2"},
  };
  for (const slip& c : slips) {
    SCOPED_TRACE(c.option);
    command_result r;
    src.encode(c.option, src.frame0 + " " + src.empty, r);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(src.s.path("out.qlx")));
  }
  command_result r;
  src.encode("--rect 1:0,0,1,1", src.frame0, r);
  EXPECT_NE(r.output.find("there is one frame, 0"), std::string::npos) << r.output;
}

TEST(SpriteConverter, FramesNotPaletteBasedMatchTheDefaultPaletteUnlessAnotherIsGiven) {
  const sprite_sources src;
  io::PngImage png;
  ASSERT_EQ(io::read_png(src.frame0, png), "");
  // Turning the frame into plain colours discards its palette indices, so the encoder has to find
  // each entry again by colour.
  const std::vector<uint8_t> rgb = io::png_rgb_pixels(png);
  const std::string rgb_path = src.s.path("rgb.png");
  ASSERT_EQ(io::write_png_rgb(rgb_path, 4, 3, rgb.data()), "");
  // Black is entry 16 of the default palette as well as 0, and 0 is transparent: without
  // an alpha channel the frame's black is opaque.
  command_result r;
  const std::vector<qlx::Frame> opaque_black = src.encode("", rgb_path, r);
  ASSERT_EQ(r.status, 0) << r.output;
  // Indices 44 and 15 return to themselves, while each 0 of the source has become 16, the opaque
  // black.
  EXPECT_EQ(opaque_black[0].pixels, (Bytes{16, 16, 16, 16, 16, 44, 15, 16, 16, 44, 16, 16}));
  // A palette of its own: the first entry of the colour, and a colour it lacks is named.
  Bytes pal(768, 0);
  // The other entries stay black, so the frame's white, 252 in all three parts, has no match yet.
  // It is the pixel at column 2, row 1, the place named in the message.
  pal[3 * 200] = 252, pal[3 * 200 + 1] = 252;  // the default palette's yellow, 44
  const std::string pal_path = src.s.write("own.pal", pal);
  src.encode("--palette " + pal_path, rgb_path, r);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("the colour 252, 252, 252 at (2, 1) is not in " + pal_path), std::string::npos) << r.output;
  pal[3 * 9] = pal[3 * 9 + 1] = pal[3 * 9 + 2] = 252;
  src.s.write("own.pal", pal);
  const std::vector<qlx::Frame> own = src.encode("--palette " + pal_path, rgb_path, r);
  ASSERT_EQ(r.status, 0) << r.output;
  // Yellow is found at 200 and white at 9. Black also fills entry 0, which is passed over because
  // it means transparent.
  EXPECT_EQ(own[0].pixels, (Bytes{1, 1, 1, 1, 1, 200, 9, 1, 1, 200, 1, 1}));  // black is entry 1 here
}

TEST(PictureConverter, DefaultPaletteAndSwatchesOfAnyPalette) {
  scratch s;
  ASSERT_EQ(run_tool("qlxpic default-palette " + s.path("default.pal")).status, 0);
  Bytes pal;
  ASSERT_EQ(qlx::read_file(s.path("default.pal"), pal), "");
  EXPECT_EQ(pal, Bytes(__zeq_pal, __zeq_pal + 768));
  // A swatch of a palette file, of a packed picture and of a PNG: the palette's colour n
  // fills the 16 x 16 square at column n % 16, row n / 16.
  std::mt19937 rng(8);
  const qlx::Picture picture = random_picture(rng, 20, 10);
  const std::string qlx_path = s.write("p.qlx", qlx::encode_picture(picture));
  ASSERT_EQ(io::write_png_indexed(s.path("p.png"), 20, 10, picture.pixels.data(), picture.palette.data()), "");
  for (auto [source, palette] : {std::pair{s.path("default.pal"), pal}, std::pair{qlx_path, picture.palette},
                                 std::pair{s.path("p.png"), picture.palette}}) {
    SCOPED_TRACE(source);
    const command_result r = run_tool("qlxpic swatch " + source + " " + s.path("swatch.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    io::PngImage png;
    ASSERT_EQ(io::read_png(s.path("swatch.png"), png), "");
    // The pixels are compared as palette indices below. Colours alone would not do, since two
    // entries of a palette may hold the same colour.
    ASSERT_TRUE(png.indexed);
    ASSERT_EQ(png.width, 256);
    ASSERT_EQ(png.height, 256);
    EXPECT_EQ(png.palette, palette);
    // The division comes first, so y / 16 * 16 is 16 times the row of squares. At x = 50, y = 35
    // that is 2 * 16 + 3 = 35.
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) ASSERT_EQ(png.pixels[y * 256 + x], y / 16 * 16 + x / 16) << x << ", " << y;
  }
  const command_result junk = run_tool("qlxpic swatch " + s.write("junk", Bytes(100, 1)) + " " + s.path("j.png"));
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.output.find("nor is it a 768-byte palette file"), std::string::npos) << junk.output;
  EXPECT_EQ(run_tool("qlxpic default-palette " + s.path("d.png")).status, 1);  // not over a picture's name
}

TEST(PictureConverter, NoMenuCheckPacksTheSamePictureWithoutTheTitlesWarnings) {
  scratch s;
  qlx::Picture p = title_with_readable_menu();
  p.palette[3 * 32] = p.palette[3 * 32 + 1] = p.palette[3 * 32 + 2] = 110;  // the menu's text as its box
  ASSERT_EQ(io::write_png_indexed(s.path("t.png"), 320, 200, p.pixels.data(), p.palette.data()), "");
  const command_result checked = run_tool("qlxpic encode " + s.path("t.png") + " " + s.path("a.qlx"));
  const command_result unchecked = run_tool("qlxpic encode --no-menu-check " + s.path("t.png") + " " + s.path("b.qlx"));
  EXPECT_NE(checked.output.find("warning"), std::string::npos);
  EXPECT_EQ(unchecked.status, 0);
  EXPECT_EQ(unchecked.output, "");
  Bytes a, b;
  ASSERT_EQ(qlx::read_file(s.path("a.qlx"), a), "");
  ASSERT_EQ(qlx::read_file(s.path("b.qlx"), b), "");
  // The option may change only what is said: the packed files have to be identical byte for byte.
  EXPECT_EQ(a, b);
}

// ---- The data files the build makes ---------------------------------------------------------
double luminance(const uint8_t* rgb) {
  double l = 0;
  const double weight[3] = {0.2126, 0.7152, 0.0722};
  for (int k = 0; k < 3; ++k) {
    const double c = rgb[k] / 255.0;
    // Undoes the sRGB curve, which is a straight line near black and a power above it; the weights
    // apply only to linear light.
    l += weight[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return l;
}
// The lighter colour goes on top, so the order of the arguments does not matter. Adding 0.05 keeps
// the divisor above zero: white on black gives 1.05 / 0.05 = 21, and equal colours give 1.
double contrast(const uint8_t* a, const uint8_t* b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(DataFiles, TitlePictureGivesTheMenuItsColours) {
  const std::string path = std::string(PDS_RUN_DIR) + "/qlix1.qlx";
  buffer_rec* b = noscreen_buff_init(320, 200);
  Bytes pal(768);
  ASSERT_EQ(LoadPicSuperPacked(0, 0, 0, 1, path.c_str(), b, pal.data()), 0);
  const uint8_t* black = &pal[0];
  const uint8_t* fill = &pal[3 * 7];
  EXPECT_EQ(luminance(black), 0.0);
  for (int text : {32, 150}) {
    EXPECT_GE(contrast(&pal[3 * text], black), 3.0) << text;
    EXPECT_GE(contrast(&pal[3 * text], fill), 3.0) << text;
  }
  EXPECT_GE(contrast(&pal[3 * 9], fill), 3.0);
  // Eight rows by 56 columns: seven characters of 8 pixels. Each pixel there is looked up in the
  // loaded palette, so one low-contrast spot is enough to fail.
  for (int y = 190; y < 198; ++y)  // under the "F1 HELP" caption
    for (int x = 13; x < 69; ++x) ASSERT_GE(contrast(&pal[3 * 9], &pal[3 * b->offset[y][x]]), 3.0) << x << "," << y;
  // Entries 27 to 31 must grow strictly lighter. The loop stops at 30 because each step also reads
  // the next entry.
  for (int i = 27; i < 31; ++i) EXPECT_LT(luminance(&pal[3 * i]), luminance(&pal[3 * (i + 1)])) << i;
  buff_free(b);
}

TEST(DataFiles, FontPaletteAndCharacterLoadAsTheGameLoadsThem) {
  const std::string run = PDS_RUN_DIR;
  ASSERT_EQ(LoadFont((run + "/qlix1.fnt").c_str()), 0);
  // Not all of the top 8 rows of the letter A may be zero; this shows that the load put glyphs
  // into the shared charset array.
  EXPECT_NE(std::count(charset + 16 * 'A', charset + 16 * 'A' + 8, 0), 8);
  // charset is global, so it is cleared again to keep this font out of tests that run later in the
  // same process.
  std::fill(std::begin(charset), std::end(charset), 0);
  Bytes pal;
  ASSERT_EQ(qlx::read_file(run + "/pal.qlx", pal), "");
  EXPECT_EQ(pal.size(), 768u);

  sprite_system* sys = sprite_init(4, 64);
  ASSERT_EQ(sprite_load((run + "/kelpo.qlx").c_str(), sys), 0);
  ASSERT_EQ(sys->number_loaded, 4);
  EXPECT_EQ(sys->sprite_data[0]->height, 10);  // the body: the legs are drawn 10 rows lower
  // Frames 1 to 3 are held to the width of frame 0.
  for (int f = 1; f < 4; ++f) EXPECT_EQ(sys->sprite_data[f]->width, sys->sprite_data[0]->width) << f;
  sprite_free(sys);
}

}  // namespace
