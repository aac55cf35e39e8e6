// The game's picture loader and font: the packed pixels against a plain statement
// of where each pixel goes, runs and pairs across row ends, the block reader at
// block boundaries, every row of the failure table (the wrong version in a child
// process), damaged files, and the text and box drawing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/szeqgrph.h"
#include "tests/support/buffer.h"
#include "tests/support/process.h"
#include "vpc/observe.h"
#include "zeq/bmisc.h"
#include "zeq/misc.h"
#include "tests/support/machine.h"

namespace {

using namespace test_support;

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kUnder = kBackground;  // what a buffer holds before a test draws

// A file in a directory of the test's own, removed with it.
struct scratch {
  std::string dir;
  // mkdtemp fills in the six X's in place, so the pattern has to be a writable string; the name it
  // returns is the directory the other methods build their paths on.
  scratch() {
    std::string pattern = ::testing::TempDir() + "szeqgrphXXXXXX";
    dir = mkdtemp(pattern.data());
  }
  // rmdir takes only an empty directory, so the files go first. A test that puts a file here by
  // other means than write() leaves the directory behind.
  ~scratch() {
    for (const std::string& f : files) std::remove(f.c_str());
    rmdir(dir.c_str());
  }
  // The path is recorded for the destructor to remove. Writing a name again replaces the file and
  // lists it twice, and the second removal then simply finds nothing.
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir + "/" + name;
    FILE* fp = std::fopen(path.c_str(), "wb");
    // An empty vector may give a null data pointer, so nothing is written for it; opening with
    // "wb" has already made the file of length 0 that some tests need.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
    files.push_back(path);
    return path;
  }
  std::string missing() const { return dir + "/no-such-file"; }
  std::vector<std::string> files;
};

// ---- Building picture files ---------------------------------------------------------------
struct element {
  // One three-byte group of the data stream, two numbers of 12 bits. With bit 0x800 set in a, the
  // low bytes of a and b are two literal pixels; without it, a is a colour and b the number of
  // times it repeats.
  int a, b;
};
element run(int colour, int count) { return {colour, count}; }
// The flag goes into the first number alone: pair(7, 8) is {0x807, 8}. A run's colour must stay
// below 0x800, or the group would read as a pair.
element pair(int first, int second) { return {0x800 | first, second}; }

// Packs two 12-bit numbers into three bytes, high bits first: 5 and 700 are 0x005 and 0x2BC, which
// come out as 00 52 BC. Larger numbers would spill into each other's bits.
void put_pair(Bytes& out, int a, int b) {
  out.push_back(uint8_t(a >> 4));
  out.push_back(uint8_t(((a & 15) << 4) | (b >> 8)));
  out.push_back(uint8_t(b & 255));
}

Bytes test_palette() {
  Bytes pal(768);
  // The factor 7 is odd, so 256 bytes in a row are all different and a palette read one byte too
  // early or too late cannot match.
  for (int i = 0; i < 768; ++i) pal[i] = uint8_t(i * 7 + 3);
  return pal;
}

// Lays out 12 bytes of magic and version, 3 of size, 3 of zeros and 768 of palette, so the data
// groups start at byte 786. The size is stored less one, which lets a width of 4096 fit in 12
// bits. The data is not checked against the height, and several tests hand over more rows than
// they declare.
Bytes picture_file(int width, int height, const std::vector<element>& data, const Bytes& pal = test_palette()) {
  const char* head = "GRAVENIXV6.0";
  Bytes out(head, head + 12);
  put_pair(out, width - 1, height - 1);
  put_pair(out, 0, 0);
  out.insert(out.end(), pal.begin(), pal.end());
  for (const element& e : data) put_pair(out, e.a, e.b);
  return out;
}

// Where the pixels go, said plainly: pixel k of the data stream lands at
// (ox + k mod width, oy + k div width) if that is inside the clip rectangle.
void reference_decode(buffer_rec* b, int ox, int oy, int width, const std::vector<element>& data) {
  // Counts pixels of the stream, not pixels drawn. With width 320 and origin x 5, pixel 710 has
  // column 70 and row 2, so it lands at x 75.
  long k = 0;
  auto put = [&](int colour) {
    const long x = ox + k % width, y = oy + k / width;
    // A pixel outside the clip rectangle is skipped but still counted below; otherwise clipping
    // one pixel would shift the ones after it. The sums are made in long.
    if (x >= b->cx1 && x <= b->cx2 && y >= b->cy1 && y <= b->cy2) b->offset[y][x] = uint8_t(colour);
    ++k;
  };
  for (const element& e : data) {
    if (e.a & 0x800) {
      put(e.a & 255);
      put(e.b & 255);
    } else {
      for (int i = 0; i < e.b; ++i) put(e.a & 255);
    }
  }
}

// Calls the loader with its set-palette flag at 0, so no video mode is needed. pal must already
// hold 768 bytes, since only its pointer is passed on.
int load(const std::string& path, buffer_rec* b, Bytes& pal, int ox = 0, int oy = 0, int decode = 1) {
  return LoadPicSuperPacked(ox, oy, 0, decode, path.c_str(), b, pal.data());
}

// ---- Decoding ---------------------------------------------------------------------------------
TEST(PictureReader, PairUnpacksTwelveBitNumbersAndEndLeavesOutputsAlone) {
  scratch s;
  const std::string path = s.write("pairs", {0x00, 0x52, 0xBC, 0xFF, 0xFF, 0xFF, 0x12});
  FILE* fp = std::fopen(path.c_str(), "rb");
  int first = -1, second = -1;
  ASSERT_EQ(get_two_ints(&first, &second, fp), 0);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 700);
  ASSERT_EQ(get_two_ints(&first, &second, fp), 0);
  EXPECT_EQ(first, 4095);
  EXPECT_EQ(second, 4095);
  EXPECT_EQ(get_two_ints(&first, &second, fp), 1);  // one stray byte is no group
  EXPECT_EQ(first, 4095);
  EXPECT_EQ(second, 4095);
  std::fclose(fp);
}

// buffer_width may exceed width plus ox, which shows that rows wrap at the picture's width and not
// at the buffer's edge.
struct decode_case {
  const char* name;
  int buffer_width, width, ox;
  std::vector<element> data;
  int expect_x, expect_y;  // where a marker pair placed last lands
};

TEST(PictureLoader, RunsAndPairsCarryOnAcrossRowEnds) {
  // In the first case 10 + 700 = 710 pixels are 2 rows of 320 and 70 more, so the marker lands at
  // (70, 2). In the fourth, the 7 is pixel 3 at (4, 0), the 8 is pixel 4 at (1, 1), and the marker
  // follows at (2, 1).
  const decode_case cases[] = {
      {"run of 700 from x 10 at origin 0 leaves x at 70", 320, 320, 0, {run(1, 10), run(2, 700)}, 70, 2},
      {"run of 700 from x 15 at origin 5 leaves x at 75", 330, 320, 5, {run(1, 10), run(2, 700)}, 75, 2},
      {"run ending exactly at a row end moves to the next row", 8, 8, 0, {run(2, 8)}, 0, 1},
      {"pair at the last column puts its second pixel on the next row", 6, 4, 1, {run(1, 3), pair(7, 8)}, 2, 1},
      {"run of 0 draws nothing and does not move", 8, 8, 0, {run(1, 3), run(9, 0)}, 3, 0},
  };
  for (const decode_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<element> data = c.data;
    data.push_back(pair(0x33, 0x44));  // the marker
    scratch s;
    const std::string path = s.write("p.qlx", picture_file(c.width, 4, data));
    test_buffer got(c.buffer_width, 5), want(c.buffer_width, 5);
    Bytes pal(768);
    ASSERT_EQ(load(path, got.b, pal, c.ox), 0);
    reference_decode(want.b, c.ox, 0, c.width, data);
    EXPECT_EQ(got.pixels(), want.pixels());
    // The position written out by hand checks the reference as well: a mistake made alike in the
    // loader and in reference_decode would pass the comparison above.
    EXPECT_EQ(got.at(c.expect_x, c.expect_y), 0x33);
  }
}

TEST(PictureLoader, LiteralColoursAreTheLowEightBits) {
  scratch s;
  // 0x9FF and 0x800 both carry the pair flag. Their low bytes are 255 and 0, and those of 0xF00
  // and 0x7AB are 0 and 0xAB; the upper bits of the second number are dropped too.
  const std::string path = s.write("p.qlx", picture_file(4, 1, {{0x9FF, 0xF00}, {0x800, 0x7AB}}));
  test_buffer b(4, 1);
  Bytes pal(768);
  ASSERT_EQ(load(path, b.b, pal), 0);
  EXPECT_EQ(b.pixels(), (Bytes{255, 0, 0, 0xAB}));
}

// Random streams at random origins into clipped buffers, against the plain statement.
TEST(PictureLoader, MatchesWherePixelsGoOnRandomStreams) {
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    const int bw = 1 + rng() % 40, bh = 1 + rng() % 30, width = 1 + rng() % 45;
    // The generator's results are unsigned, so they become int before 5 is taken away; origins
    // left of and above the buffer are then really negative, from -5 up.
    const int ox = int(rng() % 50) - 5, oy = int(rng() % 40) - 5;
    std::vector<element> data;
    // Up to 39 groups. Run colours stay below 2048 to keep the pair flag clear; about three runs
    // in four have 0 to 11 pixels, and the others reach up to 199 to cross several rows.
    for (int n = rng() % 40; n > 0; --n)
      data.push_back(rng() % 2 ? element{int(rng() % 4096) | 0x800, int(rng() % 4096)}
                               : element{int(rng() % 2048), int(rng() % (rng() % 4 ? 12 : 200))});
    scratch s;
    const std::string path = s.write("p.qlx", picture_file(width, 1, data));
    test_buffer got(bw, bh), want(bw, bh);
    // The border of one pixel lies inside the buffer but outside the clip rectangle, so a loader
    // that checked only the buffer's size would differ from the reference. Both buffers need the
    // same region.
    buff_set_clip_region(got.b, 1, 1, bw - 2, bh - 2);
    buff_set_clip_region(want.b, 1, 1, bw - 2, bh - 2);
    Bytes pal(768);
    ASSERT_EQ(load(path, got.b, pal, ox, oy), 0);
    reference_decode(want.b, ox, oy, width, data);
    EXPECT_EQ(got.pixels(), want.pixels());
    EXPECT_EQ(pal, test_palette());
  }
}

// The position only moves right and down: past the clip rectangle nothing more can
// show, however much data follows and however close the origin is to the largest int.
TEST(PictureLoader, OriginsAtTheEdgesOfIntAndOfTheClipRectangle) {
  struct origin_case {
    const char* name;
    int ox, oy, width;
    int expect_x, expect_y;  // where the first pixel lands, or -1: nothing drawn
  };
  // In the first case the last column would be INT_MAX - 4094 + 4095, one past the largest int; in
  // the second the fourth row would be. In the last, even column 4095 is still far below 0, so
  // nothing shows.
  const origin_case cases[] = {
      {"x near the largest int", INT_MAX - 4094, 0, 4096, -1, -1},
      {"y near the largest int", 0, INT_MAX - 2, 1, -1, -1},
      {"right of the clip rectangle", 7, 0, 4, -1, -1},
      {"below the clip rectangle", 0, 5, 4, -1, -1},
      {"on the clip rectangle's last pixel", 6, 4, 4, 6, 4},
      {"far left and above", INT_MIN, INT_MIN, 4096, -1, -1},
  };
  // 5002 pixels in all: more than one row at the widest width here, 4096, and 5002 rows at width
  // 1.
  std::vector<element> data(50, run(9, 100));
  data.push_back(pair(9, 9));
  scratch s;
  for (const origin_case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = picture_file(c.width, 1, data);
    test_buffer b(8, 6);
    // The last column and the last row of the 8 x 6 buffer stay outside the clip rectangle, so its
    // last pixel is (6, 4).
    buff_set_clip_region(b.b, 0, 0, 6, 4);
    Bytes pal(768);
    ASSERT_EQ(load(s.write("o.qlx", file), b.b, pal, c.ox, c.oy), 0);
    Bytes want(8 * 6, kUnder);
    if (c.expect_x >= 0) want[c.expect_y * 8 + c.expect_x] = 9;
    EXPECT_EQ(b.pixels(), want);
  }
}

TEST(PictureLoader, FullPictureEndsOnItsLastPixelAndShortDataKeepsTheRest) {
  scratch s;
  // 320 x 200 exactly: 63999 pixels of runs and a last literal pair.
  std::vector<element> full;
  // Fifteen runs of 4000, close to the 4095 that a count can hold, make 60000 pixels. The next run
  // adds 3998, and the pair takes pixels 63998 and 63999, which are (318, 199) and (319, 199).
  for (int i = 0; i < 63998 / 4000; ++i) full.push_back(run(i + 1, 4000));
  full.push_back(run(40, 63998 - 4000 * (63998 / 4000)));
  full.push_back(pair(50, 51));
  // One column and one row more than the picture, so that a pixel written past its right or bottom
  // edge shows up in the checks below.
  test_buffer b(321, 201);
  Bytes pal(768);
  ASSERT_EQ(load(s.write("full.qlx", picture_file(320, 200, full)), b.b, pal), 0);
  EXPECT_EQ(b.at(318, 199), 50);
  EXPECT_EQ(b.at(319, 199), 51);
  EXPECT_EQ(b.at(320, 199), kUnder);
  EXPECT_EQ(b.at(0, 200), kUnder);
  EXPECT_EQ(b.at(320, 0), kUnder);

  test_buffer part(320, 200);
  // 330 pixels are one row of 320 and 10 more, so the last one drawn is (9, 1).
  ASSERT_EQ(load(s.write("short.qlx", picture_file(320, 200, {run(3, 330)})), part.b, pal), 0);
  EXPECT_EQ(part.at(9, 1), 3);
  EXPECT_EQ(part.at(10, 1), kUnder);
  EXPECT_EQ(part.at(319, 199), kUnder);
}

// The header and palette take 786 bytes; the data then holds whole groups and the
// file ends on, or just past, a block boundary of the reader.
TEST(PictureLoader, FileLengthAtBlockBoundariesAndStrayBytesChangeNothing) {
  std::vector<element> data;
  // Mixes two pairs with each run, and the run lengths i % 7 include 0, so groups of different
  // effect fall on either side of a block boundary.
  for (int i = 0; i < 200; ++i) data.push_back(i % 3 ? pair(i, 255 - i) : run(i, i % 7));
  scratch s;
  Bytes pal(768);
  test_buffer want(64, 64);
  reference_decode(want.b, 0, 0, 64, data);
  // The files are 900, 1200, 1203 and 1386 bytes long before stray bytes: two end on a multiple of
  // 300, one goes a single group past it, and one ends inside a block.
  for (size_t groups : {size_t(38), size_t(138), size_t(139), size_t(200)}) {
    std::vector<element> cut(data.begin(), data.begin() + groups);
    test_buffer cut_want(64, 64);
    reference_decode(cut_want.b, 0, 0, 64, cut);
    for (int stray = 0; stray <= 2; ++stray) {
      SCOPED_TRACE("groups " + std::to_string(groups) + ", stray bytes " + std::to_string(stray));
      Bytes file = picture_file(64, 64, cut);
      // One or two bytes never make a group of three, so the expected picture stays the same.
      file.insert(file.end(), stray, 0x99);
      test_buffer got(64, 64);
      ASSERT_EQ(load(s.write("p" + std::to_string(groups) + "_" + std::to_string(stray), file), got.b, pal), 0);
      EXPECT_EQ(got.pixels(), cut_want.pixels());
    }
  }
  EXPECT_EQ((786 + 38 * 3) % 300, 0);  // the first case above is a whole number of blocks
  EXPECT_EQ((786 + 138 * 3) % 300, 0);
}

TEST(PictureLoader, DecodeFlagZeroReadsOnlyThePalette) {
  scratch s;
  const std::string path = s.write("p.qlx", picture_file(4, 4, {run(1, 16)}));
  test_buffer b(4, 4);
  Bytes pal(768);
  ASSERT_EQ(load(path, b.b, pal, 0, 0, 0), 0);
  EXPECT_EQ(pal, test_palette());
  EXPECT_EQ(b.pixels(), Bytes(16, kUnder));
  // The block read with the palette was thrown away: the next load starts afresh.
  ASSERT_EQ(load(path, b.b, pal), 0);
  EXPECT_EQ(b.pixels(), Bytes(16, 1));
}

TEST(PictureLoader, SetPaletteFlagShowsThePaletteAndLeavesTheBuffer) {
  // The machine must be up and in its video mode before the palette is shown, and the colours are
  // read back before the mode is restored at the end.
  test_support::boot_silent_machine();
  ASSERT_EQ(screen_set_video_mode(), 1);
  scratch s;
  const std::string path = s.write("p.qlx", picture_file(4, 4, {run(1, 16)}));
  test_buffer b(4, 4);
  Bytes pal(768);
  ASSERT_EQ(LoadPicSuperPacked(0, 0, 1, 0, path.c_str(), b.b, pal.data()), 0);
  for (int index : {0, 7, 255}) {
    uint8_t rgb6[3];
    vpc::dac_entry(index, rgb6);
    // The display's colour registers hold 6 bits for each component, so the file's 8-bit values
    // lose their low two. Entry 7 starts with byte 21 * 7 + 3 = 150, which is shown as 37.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rgb6[k], test_palette()[3 * index + k] >> 2) << index;
  }
  EXPECT_EQ(b.pixels(), Bytes(16, kUnder));
  screen_restore_video_mode();
}

TEST(PictureLoader, Flip320CopiesTheWholePicture) {
  test_buffer from(320, 200), to(320, 200, 0);
  // Each row differs from the one above by 320 * 13 mod 256 = 64, so a copy that slips by a row or
  // a pixel is noticed.
  for (int i = 0; i < 64000; ++i) from.b->buffer[i] = uint8_t(i * 13);
  flip320(from.b, to.b);
  EXPECT_EQ(to.pixels(), from.pixels());
}

// ---- Failures -------------------------------------------------------------------------------
TEST(PictureLoaderFailures, MissingFileGivesOneAndTouchesNothing) {
  scratch s;
  test_buffer b(4, 4);
  // A palette of one known byte shows afterwards whether the loader wrote to it.
  Bytes pal(768, 0x5A);
  testing::internal::CaptureStdout();
  EXPECT_EQ(load(s.missing(), b.b, pal), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Problem... File \"" + s.missing() + "\" not found.\n");
  EXPECT_EQ(pal, Bytes(768, 0x5A));
  EXPECT_EQ(b.pixels(), Bytes(16, kUnder));
}

TEST(PictureLoaderFailures, WrongOrShortMagicGivesTwoAndAGoodLoadFollows) {
  const Bytes good = picture_file(4, 4, {run(6, 16)});
  Bytes wrong = good;
  // Offset 8 is the last of the nine magic letters, so a check that stopped early would accept
  // this file.
  wrong[8] = 'W';
  Bytes junk(1000);
  std::mt19937 rng(7);
  for (uint8_t& byte : junk) byte = uint8_t(rng());
  // In order: an empty file, one cut inside the magic, one cut a letter before its end, one with
  // the last letter wrong, and noise.
  const Bytes files[] = {{}, Bytes(good.begin(), good.begin() + 5), Bytes(good.begin(), good.begin() + 8), wrong, junk};
  for (const Bytes& file : files) {
    SCOPED_TRACE(file.size());
    scratch s;
    test_buffer b(4, 4);
    Bytes pal(768, 0x5A);
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(s.write("bad", file), b.b, pal), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NOT A GRAVENIX FILE!\n");
    EXPECT_EQ(pal, Bytes(768, 0x5A));
    EXPECT_EQ(b.pixels(), Bytes(16, kUnder));
    // The block reader keeps state between calls. A good load straight after the failure would
    // start with leftover bytes of the bad file if that state had not been reset.
    ASSERT_EQ(load(s.write("good", good), b.b, pal), 0);
    EXPECT_EQ(b.pixels(), Bytes(16, 6));
    EXPECT_EQ(pal, test_palette());
  }
}

TEST(PictureLoaderFailures, WrongOrShortVersionEndsWithStatusThree) {
  const Bytes good = picture_file(4, 4, {run(6, 16)});
  Bytes five = good;
  // Offset 9 is the first character of the version, right after the magic. The two cut files below
  // have no version at all and only its first two characters.
  five[9] = '5';
  for (const Bytes& file : {five, Bytes(good.begin(), good.begin() + 9), Bytes(good.begin(), good.begin() + 11)}) {
    SCOPED_TRACE(file.size());
    scratch s;
    const std::string path = s.write("v", file);
    // The loader ends the process here, so it runs in a child whose status and output can be
    // looked at; the directory belongs to the parent, which removes it.
    const ProcessResult r = run_in_child([&] {
      test_buffer b(4, 4);
      Bytes pal(768);
      load(path, b.b, pal);
    });
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(r.exit_code(), 3);
    EXPECT_EQ(r.output, "Improper version");
  }
}

// A file cut anywhere after the version loads with result 0: the palette entries it
// holds are read, the others keep their values, and pixels come only from whole
// groups after a whole palette.
TEST(PictureLoaderFailures, FileCutAnywhereAfterTheVersionLoadsWhatItHolds) {
  const std::vector<element> data = {run(1, 5), pair(2, 3), run(4, 9)};
  const Bytes whole = picture_file(4, 6, data);
  scratch s;
  for (size_t length = 12; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    test_buffer got(4, 6), want(4, 6);
    Bytes pal(768, 0x5A), want_pal(768, 0x5A);
    ASSERT_EQ(load(s.write("cut" + std::to_string(length), Bytes(whole.begin(), whole.begin() + length)), got.b, pal), 0);
    // The palette starts at byte 18, and only whole entries of three bytes count: 25 bytes hold 2
    // entries and a stray byte. Shorter files end in the size fields and give 0.
    const long entries = length >= 18 ? std::min<long>(256, (long(length) - 18) / 3) : 0;
    std::copy(whole.begin() + 18, whole.begin() + 18 + 3 * entries, want_pal.begin());
    // Only from 786 bytes on is the palette whole. A file of 791 bytes then has one group and two
    // stray bytes, so just the run of 5 is drawn.
    if (length >= 786) {
      const size_t groups = (length - 786) / 3;
      reference_decode(want.b, 0, 0, 4, std::vector<element>(data.begin(), data.begin() + groups));
    }
    EXPECT_EQ(pal, want_pal);
    EXPECT_EQ(got.pixels(), want.pixels());
  }
}

TEST(PictureLoaderFailures, RandomBytesAfterAGoodHeaderStayInsideTheBuffer) {
  std::mt19937 rng(99);
  scratch s;
  for (int trial = 0; trial < 20; ++trial) {
    Bytes file = picture_file(1 + rng() % 4096, 1, {});
    // The length is often no multiple of three, so streams that end in the middle of a group are
    // tried as well. With no expected picture for noise, only the result is compared.
    for (int n = rng() % 3000; n > 0; --n) file.push_back(uint8_t(rng()));
    test_buffer b(37, 23);
    Bytes pal(768);
    EXPECT_EQ(load(s.write("r" + std::to_string(trial), file), b.b, pal, int(rng() % 80) - 40, int(rng() % 40) - 20), 0);
  }
}

// ---- The font -------------------------------------------------------------------------------
class Font : public ::testing::Test {
 protected:
  // charset is one table for the whole process, so it is filled with a known byte before each test
  // and cleared after it; what one test loads must not reach the next.
  void SetUp() override { std::fill(std::begin(charset), std::end(charset), 0x3C); }
  void TearDown() override { std::fill(std::begin(charset), std::end(charset), 0); }
  scratch s;
};

TEST_F(Font, MissingFileGivesOneAndLeavesTheTable) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadFont(s.missing().c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Font " + s.missing() + " not found\n");
  EXPECT_TRUE(std::all_of(std::begin(charset), std::end(charset), [](uint8_t b) { return b == 0x3C; }));
}

TEST_F(Font, LoadsTheFileUpTo4096BytesAndKeepsTheRest) {
  for (size_t length : {size_t(0), size_t(1), size_t(20), size_t(2048), size_t(4095), size_t(4096), size_t(5000)}) {
    SCOPED_TRACE(length);
    // Filled again for each length, since a short file leaves the rest of the table alone and
    // bytes of the file before would still be there.
    std::fill(std::begin(charset), std::end(charset), 0x3C);
    Bytes file(length);
    for (size_t i = 0; i < length; ++i) file[i] = uint8_t(i * 31 + 1);
    ASSERT_EQ(LoadFont(s.write("f" + std::to_string(length), file).c_str()), 0);
    for (size_t i = 0; i < 4096; ++i)
      ASSERT_EQ(charset[i], i < length ? file[i] : 0x3C) << "byte " << i;
  }
}

// ---- Text -----------------------------------------------------------------------------------
class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fill(std::begin(charset), std::end(charset), 0);
    // Rows 0 to 7 form a shape that differs from its own mirror image top to bottom; rows 8 to 15
    // are all lit, so drawing any of them would be plain to see.
    const uint8_t a[16] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(&charset[16 * 'A'], a, 16);
    // Character 200 has a single lit pixel, in row 3 and column 3. Its code is above 127, which
    // reaches the glyphs that a signed char would index below zero.
    charset[16 * 200 + 3] = 0x10;
  }
  void TearDown() override { std::fill(std::begin(charset), std::end(charset), 0); }
  // What the text should leave: the font's rows 0 to 7 only.
  static Bytes expected(const test_buffer& b, const char* text, int x, int y, int fg, int bg, bool over) {
    // Starts from the buffer as it is now, so this must be called before the text is drawn. It
    // does no clipping: the whole text has to lie inside the buffer.
    Bytes out = b.pixels();
    for (int i = 0; text[i]; ++i)
      for (int r = 0; r < 8; ++r)
        for (int j = 0; j < 8; ++j) {
          const bool set = charset[16 * uint8_t(text[i]) + r] & (0x80 >> j);
          // Colours keep their low eight bits, so 0x132 is drawn as 0x32 and 0x107 as 7. Unlit
          // pixels are written only when over is set.
          if (set || over) out[(y + r) * b.b->width + x + 8 * i + j] = uint8_t(set ? fg : bg);
        }
    return out;
  }
};

TEST_F(Text, OverwriteFillsExactlyTheCellsAndTransparentKeepsThePicture) {
  for (bool over : {true, false}) {
    SCOPED_TRACE(over);
    test_buffer b(40, 110);
    const Bytes want = expected(b, "A\xC8", 8, 92, 0x132, 0x107, over);
    outtextxy("A\xC8", 8, 92, 0x132, 0x107, over, b.b);
    EXPECT_EQ(b.pixels(), want);
    // Besides matching the expected picture, each of the 16 x 8 pixels of the two cells must have
    // changed, lit or not.
    if (over) {
      for (int y = 92; y <= 99; ++y)
        for (int x = 8; x <= 23; ++x) EXPECT_NE(b.at(x, y), kUnder);
    }
  }
}

TEST_F(Text, RowByteLightsPixelsFromTheLeftAndRowsPastSevenNeverShow) {
  test_buffer b(8, 10);
  outtextxy("A", 0, 0, 1, 2, 1, b.b);
  EXPECT_EQ(b.at(0, 0), 1);  // 0x81: the leftmost and the rightmost pixel
  EXPECT_EQ(b.at(7, 0), 1);
  EXPECT_EQ(b.at(1, 0), 2);
  EXPECT_EQ(b.at(0, 8), kUnder);
  EXPECT_EQ(b.at(0, 9), kUnder);
  // bit counts from the left and returns the masked bit in its place, not 1: position 0 gives 0x80
  // and position 7 gives 0x01.
  EXPECT_EQ(bit(0x81, 0), 0x80);
  EXPECT_EQ(bit(0x81, 7), 0x01);
  EXPECT_EQ(bit(0x81, 3), 0);
}

TEST_F(Text, EmptyTextDrawsNothing) {
  test_buffer b(8, 8);
  outtextxy("", 0, 0, 1, 2, 1, b.b);
  outtextline("", 0, 0, 1, 2, 0, b.b);
  EXPECT_EQ(b.pixels(), Bytes(64, kUnder));
}

TEST_F(Text, LineHelpersDrawOneGlyphRow) {
  test_buffer b(16, 2);
  // The argument before the buffer picks the glyph row. Row 1 is 0x42, which lights pixels 1 and 6
  // of each cell, and the others take the background colour 6.
  outtextlineover("AA", 0, 1, 5, 6, 1, b.b);  // 0x42
  EXPECT_EQ(b.pixels(), (Bytes{kUnder, kUnder, kUnder, kUnder, kUnder, kUnder, kUnder, kUnder,
                               kUnder, kUnder, kUnder, kUnder, kUnder, kUnder, kUnder, kUnder,
                               6, 5, 6, 6, 6, 6, 5, 6, 6, 5, 6, 6, 6, 6, 5, 6}));
  outtextline("A", 8, 0, 9, 6, 7, b.b);  // 0xFF
  for (int x = 8; x < 16; ++x) EXPECT_EQ(b.at(x, 0), 9);
  EXPECT_EQ(b.at(0, 0), kUnder);
}

// ---- Boxes ----------------------------------------------------------------------------------
Bytes outline(int w, int h, int x1, int y1, int x2, int y2, uint8_t c, Bytes out) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Minimum and maximum make the corners' order irrelevant. Edges outside the buffer match no
      // x or y of the loops, so clipping needs no step of its own.
      const bool edge = ((x == x1 || x == x2) && y >= std::min(y1, y2) && y <= std::max(y1, y2)) ||
                        ((y == y1 || y == y2) && x >= std::min(x1, x2) && x <= std::max(x1, x2));
      if (edge) out[y * w + x] = c;
    }
  // The picture comes in by value and goes back out, so outlines can be laid over each other by
  // feeding one result into the next call.
  return out;
}

TEST(Boxes, BoxDrawsItsFourEdgesClippedAndInAnyCornerOrder) {
  struct box_case {
    int x1, y1, x2, y2;
  };
  // In order: a plain box, the same with its corners swapped, one of no width that is just a
  // vertical line, one cut at the left and top, one cut at the right and bottom, and one wholly
  // outside.
  for (const box_case& c : {box_case{2, 3, 9, 7}, box_case{9, 7, 2, 3}, box_case{4, 1, 4, 8},
                            box_case{-3, -2, 5, 4}, box_case{6, 5, 20, 30}, box_case{-5, -5, -1, -1}}) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) + "," + std::to_string(c.y2));
    test_buffer b(12, 10);
    box(c.x1, c.y1, c.x2, c.y2, 0x104, b.b);
    EXPECT_EQ(b.pixels(), outline(12, 10, c.x1, c.y1, c.x2, c.y2, 4, Bytes(120, kUnder)));
  }
}

TEST(Boxes, CoolboxIsFiveOutlinesFrom31InwardAndAFillOf7) {
  for (int fill : {1, 0}) {
    SCOPED_TRACE(fill);
    test_buffer b(100, 180);
    coolbox(2, 86, 85, 165, fill, b.b);
    Bytes want(100 * 180, kUnder);
    // Each outline lies one pixel inside the one before, and the colours run from 31 down to 27.
    const int outer[5][4] = {{2, 86, 85, 165}, {3, 87, 84, 164}, {4, 88, 83, 163}, {5, 89, 82, 162}, {6, 90, 81, 161}};
    for (int i = 0; i < 5; ++i) want = outline(100, 180, outer[i][0], outer[i][1], outer[i][2], outer[i][3], uint8_t(31 - i), want);
    // The fill starts one pixel inside the innermost outline, so it spans x 7 to 80 and y 91 to
    // 160. Without it the inside must keep what was there.
    if (fill)
      for (int y = 91; y <= 160; ++y)
        for (int x = 7; x <= 80; ++x) want[y * 100 + x] = 7;
    EXPECT_EQ(b.pixels(), want);
  }
}

}  // namespace
