// Buffer blits and stencils: the clipped copies against a brute-force statement of
// which pixels they copy, the unclipped copies, the stencil's row copy, the image
// copies, and the fatal ends on a missing buffer or image part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/buffer.h"
#include "tests/support/process.h"
#include "zeq/bblit_private.h"
#include "zeq/bmisc.h"
#include "zeq/jerror.h"

namespace {

using namespace test_support;

// Random colours, one pixel in `zero_in` transparent.
void randomise(test_buffer& t, std::mt19937& rng, int zero_in = 4) {
  // The colours leave out 0, so transparent pixels come from the second draw alone: with zero_in =
  // 4 it gives 0 to 3, and 0 makes the pixel transparent. zero_in must be at least 1.
  std::uniform_int_distribution<int> colour(1, 255), zero(0, zero_in - 1);
  for (int i = 0; i < t.b->width * t.b->height; ++i) t.b->buffer[i] = zero(rng) == 0 ? 0 : colour(rng);
}
// Distinct non-zero colour per pixel of a small buffer, so a misplaced copy shows.
void number(test_buffer& t) {
  // The values run from 1 to 255 and then repeat, so they are distinct up to 255 pixels; a 10 x 10
  // buffer gets 1 to 100.
  for (int i = 0; i < t.b->width * t.b->height; ++i) t.b->buffer[i] = uint8_t(1 + i % 255);
}

// All four edges belong to the rectangle, and one whose edges are crossed contains no pixel. The
// 64-bit coordinates let a caller pass sums that do not fit an int.
bool in_clip(const buffer_rec* b, int64_t x, int64_t y) {
  return x >= b->cx1 && x <= b->cx2 && y >= b->cy1 && y <= b->cy2;
}

// What a copy must leave in the destination: a source pixel is copied iff it lies in
// the ordered source rectangle and the source's clip rectangle and its destination
// lies in the destination's clip rectangle (and, for a stencil, it is not 0).
std::vector<uint8_t> expected_copy(const buffer_rec* d, int x, int y, const buffer_rec* s, int x1,
                                   int y1, int x2, int y2, bool stencil) {
  // Starts from the destination as it is now, so this has to be called before the copy under test.
  std::vector<uint8_t> out(d->buffer, d->buffer + d->width * d->height);
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  // The loops are cut to the source's clip rectangle first, so a source rectangle reaching from
  // INT32_MIN to INT32_MAX costs no more than the clip. That rectangle must lie inside the buffer,
  // since its pixels are read through the row table.
  for (int sy = std::max(top, s->cy1); sy <= std::min(std::max(y1, y2), s->cy2); ++sy) {
    for (int sx = std::max(left, s->cx1); sx <= std::min(std::max(x1, x2), s->cx2); ++sx) {
      // The destination point belongs to the top left of the ordered rectangle before any
      // clipping. With left = -5 and x = 10, source column 0 lands on 0 + 10 + 5 = 15. The sum is
      // made in 64 bits because x - left alone can overflow an int.
      const int64_t dx = int64_t{sx} + x - left, dy = int64_t{sy} + y - top;
      const uint8_t v = s->offset[sy][sx];
      if (!in_clip(s, sx, sy) || !in_clip(d, dx, dy) || (stencil && v == 0)) continue;
      out[dy * d->width + dx] = v;
    }
  }
  return out;
}

// ---- Clipped copies against the statement ---------------------------------------------------

TEST(ClippedCopies, CopyExactlyThePixelsInBothClipRectanglesForRandomCases) {
  // The fixed seed repeats the same cases on each run, so a failure can be reproduced.
  std::mt19937 rng(11);
  // Coordinates reach far beyond buffers of at most 24 pixels a side, so the cases include
  // reversed corners, rectangles that miss the buffer and clip regions partly or wholly outside
  // it.
  std::uniform_int_distribution<int> size(1, 24), any(-40, 60);
  for (int i = 0; i < 3000; ++i) {
    test_buffer s(size(rng), size(rng)), d(size(rng), size(rng));
    randomise(s, rng);
    randomise(d, rng);
    buff_set_clip_region(s.b, any(rng), any(rng), any(rng), any(rng));
    buff_set_clip_region(d.b, any(rng), any(rng), any(rng), any(rng));
    const int x = any(rng), y = any(rng), x1 = any(rng), y1 = any(rng), x2 = any(rng), y2 = any(rng);
    // Even rounds blit and odd rounds stencil, 1500 of each.
    const bool stencil = i % 2 == 1;
    const std::vector<uint8_t> expected = expected_copy(d.b, x, y, s.b, x1, y1, x2, y2, stencil);
    if (stencil) buff_stencil_buff_to(d.b, x, y, s.b, x1, y1, x2, y2);
    else buff_blit_buff_to(d.b, x, y, s.b, x1, y1, x2, y2);
    ASSERT_EQ(d.pixels(), expected) << (stencil ? "stencil" : "blit") << " to (" << x << ", " << y
                                    << ") of (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
  }
}

// Rows of every length around the changes of how a row is copied, at every
// alignment, against the statement.
TEST(ClippedCopies, CopyRowsOfAnyLengthAtAnyAlignment) {
  std::mt19937 rng(13);
  test_buffer s(320, 3), d(320, 3);
  randomise(s, rng);
  for (int length : {1, 15, 16, 17, 31, 32, 33, 47, 64, 100, 255, 256, 257, 300}) {
    for (int shift = 0; shift < 16; ++shift) {
      // Fresh colours each time, so pixels left by the previous copy cannot hide one that this
      // copy missed.
      randomise(d, rng);
      // x1 - x runs from 4 to 11 for shifts 0 to 7 and from -4 to 3 for shifts 8 to 15, so each of
      // the 16 relative alignments comes up once. At shifts 7 and 15, x1 is 21 and a length of 300
      // ends at column 320, one past the source, which the clipping cuts off.
      const int x = 3 + shift, x1 = 7 + 2 * shift % 16;
      const std::vector<uint8_t> expected = expected_copy(d.b, x, 0, s.b, x1, 0, x1 + length - 1, 2, false);
      buff_blit_buff_to(d.b, x, 0, s.b, x1, 0, x1 + length - 1, 2);
      ASSERT_EQ(d.pixels(), expected) << length << " bytes to " << x << " from " << x1;
    }
  }
}

// The point x, y receives the top left of the rectangle once its corners are put in order; both
// corners are part of the rectangle.
struct copy_case {
  const char* what;
  int x, y, x1, y1, x2, y2;
};

TEST(ClippedCopies, ExamplesBetweenWholeClippedBuffers) {
  // In the last case the left edge and the destination x are both INT32_MIN, so they cancel:
  // source column sx lands on column sx, rows likewise, and the whole buffer is copied in place.
  // Arithmetic that overflowed would lose it.
  const std::vector<copy_case> cases = {
      {"the whole buffer", 0, 0, 0, 0, 319, 199},
      {"corners in reverse order", 7, 8, 9, 9, 0, 0},
      {"the destination point moves with the cut", 10, 10, -5, -5, 4, 4},
      {"a cut on the destination's left", -3, 0, 0, 0, 9, 0},
      {"a cut on the destination's bottom right", 315, 195, 0, 0, 9, 9},
      {"a point right of the destination", 320, 0, 0, 0, 9, 9},
      {"a point below the destination", 0, 200, 0, 0, 9, 9},
      {"a rectangle outside the source", 0, 0, -20, -20, -1, -1},
      {"extreme coordinates", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
  };
  std::mt19937 rng(12);
  test_buffer s(320, 200), d(320, 200);
  randomise(s, rng);
  for (const copy_case& c : cases) {
    for (bool stencil : {false, true}) {
      // A known background makes pixels that should stay untouched recognisable; 64000 is 320 *
      // 200.
      std::fill(d.b->buffer, d.b->buffer + 64000, 0xEE);
      const std::vector<uint8_t> expected = expected_copy(d.b, c.x, c.y, s.b, c.x1, c.y1, c.x2, c.y2, stencil);
      if (stencil) buff_stencil_buff_to(d.b, c.x, c.y, s.b, c.x1, c.y1, c.x2, c.y2);
      else buff_blit_buff_to(d.b, c.x, c.y, s.b, c.x1, c.y1, c.x2, c.y2);
      EXPECT_EQ(d.pixels(), expected) << c.what << (stencil ? ", stencil" : ", blit");
    }
  }
  // Spot checks of what the statement gives for three of them.
  std::fill(d.b->buffer, d.b->buffer + 64000, 0xEE);
  // The rectangle starts 5 pixels outside the source, so its first real pixel lands at 10 + 5 = 15
  // and its last, 4, at 10 + 9 = 19. Column 14 would have come from source column -1 and keeps its
  // EEh.
  buff_blit_buff_to(d.b, 10, 10, s.b, -5, -5, 4, 4);
  EXPECT_EQ(d.at(15, 15), s.at(0, 0));
  EXPECT_EQ(d.at(19, 19), s.at(4, 4));
  EXPECT_EQ(d.at(14, 14), 0xEE);
  // Three columns fall off the left edge: source column 3 lands on 0 and column 9 on 6.
  buff_blit_buff_to(d.b, -3, 100, s.b, 0, 0, 9, 0);
  EXPECT_EQ(d.at(0, 100), s.at(3, 0));
  EXPECT_EQ(d.at(6, 100), s.at(9, 0));
  buff_blit_buff_to(d.b, 0, 0, s.b, 0, 0, 319, 199);
  EXPECT_EQ(d.pixels(), s.pixels());
}

TEST(ClippedCopies, ReadOnlyInsideTheSourcesClipRectangle) {
  test_buffer s(10, 10), d(10, 10);
  number(s);
  std::fill(d.b->buffer, d.b->buffer + 100, 0xEE);
  buff_set_clip_region(s.b, 2, 2, 5, 5);
  buff_blit_buff_to(d.b, 0, 0, s.b, 0, 0, 9, 9);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The rectangle starts at 0, 0 and goes to 0, 0, so a pixel keeps its coordinates and
      // cutting the source must not shift what is left. The source holds 1 to 100, so EEh cannot
      // be mistaken for a copied pixel.
      const bool copied = x >= 2 && x <= 5 && y >= 2 && y <= 5;
      ASSERT_EQ(d.at(x, y), copied ? s.at(x, y) : 0xEE) << x << ", " << y;
    }
}

// ---- Unclipped copies -----------------------------------------------------------------------

TEST(UnclippedCopies, CopyTheRectangleRowByRowBetweenBuffersOfAnyWidth) {
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> size(1, 40);
  for (int i = 0; i < 1000; ++i) {
    test_buffer s(size(rng), size(rng)), d(size(rng), size(rng));
    randomise(s, rng);
    randomise(d, rng);
    // The unclipped forms do not cut anything, so the rectangle has to fit both buffers: the size
    // is limited by the smaller one, then each position by the room that size leaves.
    const int w = std::uniform_int_distribution<int>(1, std::min(s.b->width, d.b->width))(rng);
    const int h = std::uniform_int_distribution<int>(1, std::min(s.b->height, d.b->height))(rng);
    const int x1 = std::uniform_int_distribution<int>(0, s.b->width - w)(rng);
    const int y1 = std::uniform_int_distribution<int>(0, s.b->height - h)(rng);
    const int x = std::uniform_int_distribution<int>(0, d.b->width - w)(rng);
    const int y = std::uniform_int_distribution<int>(0, d.b->height - h)(rng);
    // Narrowed clip rectangles play no part in the unclipped forms.
    buff_set_clip_region(s.b, 0, 0, 0, 0);
    // A clip of the single pixel 0, 0 would stop nearly all of a larger copy if it were obeyed.
    buff_set_clip_region(d.b, 0, 0, 0, 0);
    const bool stencil = i % 2 == 1;
    std::vector<uint8_t> expected = d.pixels();
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const uint8_t v = s.at(x1 + c, y1 + r);
        if (!stencil || v != 0) expected[(y + r) * d.b->width + x + c] = v;
      }
    // Corners in either order.
    if (stencil) buff_stencil_buff_toNC(d.b, x, y, s.b, x1 + w - 1, y1, x1, y1 + h - 1);
    else buff_blit_buff_toNC(d.b, x, y, s.b, x1 + w - 1, y1 + h - 1, x1, y1);
    ASSERT_EQ(d.pixels(), expected) << (stencil ? "stencil" : "blit");
  }
}

// ---- The stencil's row copy ----------------------------------------------------------------

TEST(MaskedCopy, StoresEveryNonZeroByteAndLeavesTheRestAtAnyLengthAndAlignment) {
  std::mt19937 rng(14);
  std::uniform_int_distribution<int> byte(0, 255), zero(0, 2);
  for (int pattern = 0; pattern < 4; ++pattern) {
    // Source and destination share the offset. The highest byte used is 7 + 40 - 1 = 46 of 64, so
    // there are always bytes beyond the end to show a write that runs over.
    for (int offset = 0; offset < 8; ++offset) {
      for (int len = 0; len <= 40; ++len) {
        std::vector<uint8_t> s(64), d(64);
        for (int i = 0; i < 64; ++i) {
          // Opaque runs, transparent runs, noise, and the extremes 1 and 255.
          s[i] = pattern == 0 ? uint8_t(1 + byte(rng) % 255)
                 : pattern == 1 ? 0
                 : pattern == 2 ? (zero(rng) == 0 ? 0 : uint8_t(byte(rng)))
                                : (i % 3 == 0 ? 255 : i % 3 == 1 ? 1 : 0);
          d[i] = uint8_t(byte(rng));
        }
        // The whole vector is compared, not just the copied range, so a store before the offset or
        // after the length fails too. Length 0 must change nothing.
        std::vector<uint8_t> expected = d;
        for (int i = 0; i < len; ++i)
          if (s[offset + i] != 0) expected[offset + i] = s[offset + i];
        masked_copy(s.data() + offset, d.data() + offset, len);
        ASSERT_EQ(d, expected) << "pattern " << pattern << ", offset " << offset << ", length " << len;
      }
    }
  }
}

// ---- Image copies -----------------------------------------------------------------------------

TEST(ImageCopies, TakeTheImagesBufferAsTheSource) {
  std::mt19937 rng(15);
  test_buffer picture(16, 16), d(16, 16), reference(16, 16);
  randomise(picture, rng);
  // The image's own data is all zero while its buffer holds random colours, so a copy that read
  // the data would differ from the reference.
  uint8_t data[256] = {}, palette[768] = {};
  const image img{16, 16, data, palette, picture.b};
  buff_blit_img_to(d.b, -2, 3, &img, 0, 0, 15, 15);
  buff_blit_buff_to(reference.b, -2, 3, picture.b, 0, 0, 15, 15);
  EXPECT_EQ(d.pixels(), reference.pixels());
  // The corners are reversed here and in order for the reference, which must make no difference:
  // both copy the 12 x 12 pixels from 4, 4 to 15, 15.
  buff_blit_img_toNC(d.b, 0, 0, &img, 15, 15, 4, 4);
  buff_blit_buff_toNC(reference.b, 0, 0, picture.b, 4, 4, 15, 15);
  EXPECT_EQ(d.pixels(), reference.pixels());
}

// ---- The trace ----------------------------------------------------------------------------------

// At level 2: each copy under its own name, its two buffer checks inside; the image
// copies check the destination and the image, then nest the buffer copy.
TEST(CopyTrace, EachCopyRunsUnderItsOwnNameAndTheImageCopiesNestTheBufferCopy) {
  test_buffer picture(4, 4), d(4, 4);
  uint8_t data[16] = {}, palette[768] = {};
  const image img{4, 4, data, palette, picture.b};
  const std::string checks = "| /zeq_check_buffer\n| \\end\n| /zeq_check_buffer\n| \\end\n";
  const auto buffer_copy = [&](const std::string& name) { return "/" + name + "\n" + checks + "\\end\n"; };
  const auto image_copy = [&](const std::string& name, const std::string& inner) {
    std::string nested;
    // Puts one more level of indent before each line: "/name" becomes "| /name". The text has to
    // end in a newline, because a failed find would make next + 1 wrap round to 0 and start the
    // loop over.
    for (size_t at = 0, next; at < inner.size(); at = next + 1) {
      next = inner.find('\n', at);
      nested += "| " + inner.substr(at, next - at + 1);
    }
    // The image check itself checks the image's buffer and palette, so those stand two levels
    // deep, ahead of the nested copy.
    return "/" + name + "\n| /zeq_check_buffer\n| \\end\n| /zeq_check_image\n" +
           "| | /zeq_check_buffer\n| | \\end\n| | /zeq_check_palette\n| | \\end\n| \\end\n" + nested +
           "\\end\n";
  };
  const std::vector<std::tuple<std::function<void()>, std::string>> calls = {
      {[&] { buff_blit_buff_to(d.b, 0, 0, picture.b, 0, 0, 3, 3); }, buffer_copy("buff_blit_buff_to")},
      {[&] { buff_blit_buff_toNC(d.b, 0, 0, picture.b, 0, 0, 3, 3); }, buffer_copy("buff_blit_buff_toNC")},
      {[&] { buff_stencil_buff_to(d.b, 0, 0, picture.b, 0, 0, 3, 3); }, buffer_copy("buff_stencil_buff_to")},
      {[&] { buff_stencil_buff_toNC(d.b, 0, 0, picture.b, 0, 0, 3, 3); },
       buffer_copy("buff_stencil_buff_toNC")},
      {[&] { buff_blit_img_to(d.b, 0, 0, &img, 0, 0, 3, 3); },
       image_copy("buff_blit_img_to", buffer_copy("buff_blit_buff_to"))},
      {[&] { buff_blit_img_toNC(d.b, 0, 0, &img, 0, 0, 3, 3); },
       image_copy("buff_blit_img_toNC", buffer_copy("buff_blit_buff_toNC"))},
  };
  for (const auto& [call, expected] : calls) {
    // The level is raised for the one call and put back before the comparison, so neither the
    // set-up nor later tests are traced.
    __zeq_debug_level = 2;
    testing::internal::CaptureStdout();
    call();
    const std::string out = testing::internal::GetCapturedStdout();
    __zeq_debug_level = 0;
    EXPECT_EQ(out, expected);
  }
}

// ---- Misuse ----------------------------------------------------------------------------------

std::string null_report(const std::vector<std::string>& stack) {
  // The stack is listed from the outermost function inwards: the copy the program called comes
  // first, the validator that failed last.
  std::string out = "ZeqLib Application: Internal Error.\n NULL Parameter.\nStack Dump:\n";
  for (const std::string& name : stack) out += name + "\n";
  return out + "End of Stack Dump.\n";
}

TEST(CopyMisuse, AMissingBufferEndsTheProgramWithTheValidatorsReport) {
  test_buffer good(4, 4);
  buffer_rec* const g = good.b;
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"buff_blit_buff_to", [g] { buff_blit_buff_to(g, 0, 0, nullptr, 0, 0, 1, 1); }},
      {"buff_blit_buff_to", [g] { buff_blit_buff_to(nullptr, 0, 0, g, 0, 0, 1, 1); }},
      {"buff_blit_buff_toNC", [g] { buff_blit_buff_toNC(g, 0, 0, nullptr, 0, 0, 1, 1); }},
      {"buff_stencil_buff_to", [g] { buff_stencil_buff_to(nullptr, 0, 0, g, 0, 0, 1, 1); }},
      {"buff_stencil_buff_toNC", [g] { buff_stencil_buff_toNC(g, 0, 0, nullptr, 0, 0, 1, 1); }},
      {"buff_blit_img_to", [] { buff_blit_img_to(nullptr, 0, 0, nullptr, 0, 0, 1, 1); }},
      {"buff_blit_img_toNC", [] { buff_blit_img_toNC(nullptr, 0, 0, nullptr, 0, 0, 1, 1); }},
  };
  for (const auto& [name, call] : calls) {
    // The failed check ends the process, so each call needs a child of its own. It ends with exit
    // code 0 in spite of the error, which is why the output has to be compared as well.
    const ProcessResult r = run_in_child(call);
    EXPECT_EQ(r.output, null_report({name, "zeq_check_buffer"})) << name;
    EXPECT_TRUE(r.exited() && r.exit_code() == 0) << name;
  }
}

TEST(CopyMisuse, TheSourceIsValidatedBeforeTheDestination) {
  // The pixels are set and the row table is left null, so this buffer fails its check in a
  // different way from a null pointer.
  buffer_rec no_table{4, 4, 0, 0, 3, 3, nullptr, nullptr};
  uint8_t pixels[16] = {};
  no_table.buffer = pixels;
  using copy = void (*)(buffer_rec*, int, int, const buffer_rec*, int, int, int, int);
  const std::vector<std::pair<std::string, copy>> copies = {
      {"buff_blit_buff_to", buff_blit_buff_to},
      {"buff_blit_buff_toNC", buff_blit_buff_toNC},
      {"buff_stencil_buff_to", buff_stencil_buff_to},
      {"buff_stencil_buff_toNC", buff_stencil_buff_toNC},
  };
  for (const auto& entry : copies) {
    const std::string& name = entry.first;
    const copy call = entry.second;
    const ProcessResult r = run_in_child([&] {
      // The report reads the same whichever buffer failed. Level 1 adds the line that names the
      // missing row table, and since the destination is null, that line shows that the source was
      // checked first.
      __zeq_debug_level = 1;
      call(nullptr, 0, 0, &no_table, 0, 0, 1, 1);
    });
    EXPECT_EQ(r.output, "| | NULL B_OFFSET_PTR\n| | Default Exit:\n" + null_report({name, "zeq_check_buffer"}))
        << name;
    EXPECT_TRUE(r.exited() && r.exit_code() == 0) << name;
  }
}

TEST(CopyMisuse, AnImageWithoutPaletteEndsTheProgramThoughTheCopyNeverReadsIt) {
  test_buffer picture(4, 4), d(4, 4);
  uint8_t data[16] = {};
  const image img{4, 4, data, nullptr, picture.b};
  for (const char* name : {"buff_blit_img_to", "buff_blit_img_toNC"}) {
    const ProcessResult r = run_in_child([&] {
      if (std::string(name) == "buff_blit_img_to") buff_blit_img_to(d.b, 0, 0, &img, 0, 0, 3, 3);
      else buff_blit_img_toNC(d.b, 0, 0, &img, 0, 0, 3, 3);
    });
    // The stack ends at the image check: the data and the buffer are there, so the null palette
    // alone stops the copy.
    EXPECT_EQ(r.output, null_report({name, "zeq_check_image"})) << name;
    EXPECT_TRUE(r.exited() && r.exit_code() == 0);
  }
}

// A custom exit function that returns after a failed check: the copy stops there.
TEST(CopyMisuse, AnImageCopyStopsWhenTheExitFunctionReturnsAfterAFailedCheck) {
  // The source is all 7 and the destination all 0, so a copy that went on after the failed check
  // would leave a 7 at 1, 1.
  test_buffer picture(4, 4, 7), d(4, 4, 0);
  uint8_t data[16] = {}, palette[768] = {};
  const std::vector<std::pair<const char*, image>> images = {
      {"no data", {4, 4, nullptr, palette, picture.b}},
      {"no palette", {4, 4, data, nullptr, picture.b}},
  };
  for (const auto& entry : images) {
    const char* const what = entry.first;
    const image& img = entry.second;
    const ProcessResult r = run_in_child([&] {
      // Static, because the exit function is a plain function pointer and its lambda cannot
      // capture a local. Each image runs in its own child, so the count starts from 0 both times.
      static int failures = 0;
      zeq_set_exit_function([](const char*) { ++failures; });
      buff_blit_img_to(d.b, 0, 0, &img, 0, 0, 3, 3);
      buff_blit_img_toNC(d.b, 0, 0, &img, 0, 0, 3, 3);
      // Printed in the child, since what the copies do to its memory is not seen by the parent.
      // Two calls with one failure each give 2; a check that failed twice in one call would raise
      // it.
      std::printf("%d failed, pixel %d\n", failures, d.at(1, 1));
    });
    EXPECT_EQ(r.output, "2 failed, pixel 0\n") << what;
  }
}

}  // namespace
