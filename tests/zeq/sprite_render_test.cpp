// Sprite rendering: draw, save, restore, stencil and stamp, clipped and unclipped, against a
// brute-force reference on random frames, positions and clip rectangles; the all-sprites
// bracket that returns a buffer to what it was; and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

// AddressSanitizer, as GCC and clang tell of it: bytes a test makes unreadable are reported when read.
#if defined(__SANITIZE_ADDRESS__)
#define PDS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PDS_ASAN 1
#endif
#endif
#ifdef PDS_ASAN
#include <sanitizer/asan_interface.h>

// A released block is handed out again at once, as the C library does in a release build, so
// that a frame's stream may be given the place of one released before it.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"; }
#endif

#include "tests/support/fatal_exit.h"
#include "zeq/bmisc.h"
#include "zeq/bsprite.h"
#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the trace as the exit function finds it
#include "zeq/sprite.h"
#include "zeq/spriteio.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Defines the next frame of `s` from plain pixels, wider than 64 if need be, as a file would.
int add_frame(sprite_system* s, int w, int h, const Bytes& pixels) {
  auto* f = static_cast<sprite_data_rec*>(std::calloc(1, sizeof(sprite_data_rec)));
  f->width = static_cast<uint8_t>(w);
  f->height = static_cast<uint8_t>(h);
  f->data = static_cast<uint8_t*>(std::malloc(w * h));
  std::memcpy(f->data, pixels.data(), w * h);
  generate_rle(s, f);
  s->sprite_data[s->number_loaded] = f;
  sprite_optimise_mem(s);
  return s->number_loaded++;
}

Bytes pixels_of(const buffer_rec* b) { return Bytes(b->buffer, b->buffer + b->width * b->height); }

// What the clipped operations should do, one pixel at a time.
struct Reference {
  const buffer_rec* b;
  bool inside(int64_t x, int64_t y) const { return x >= b->cx1 && x <= b->cx2 && y >= b->cy1 && y <= b->cy2; }
  // Covered buffer positions, in visiting order.
  std::vector<std::pair<int, int>> covered(const sprite_data_rec* f, int x, int y, bool all) const {
    std::vector<std::pair<int, int>> at;
    for (int r = 0; r < f->height; ++r)
      for (int j = 0; j < f->width; ++j)
        if ((all || f->data[r * f->width + j] != 0) && inside(int64_t(x) + j, int64_t(y) + r))
          at.emplace_back(x + j, y + r);
    return at;
  }
  Bytes drawn(Bytes pixels, const sprite_data_rec* f, int x, int y, bool all) const {
    for (auto [px, py] : covered(f, x, y, all)) pixels[py * b->width + px] = f->data[(py - y) * f->width + (px - x)];
    return pixels;
  }
  Bytes saved(const sprite_data_rec* f, int x, int y) const {
    Bytes store;
    for (auto [px, py] : covered(f, x, y, false)) store.push_back(b->offset[py][px]);
    return store;
  }
};

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    sys = sprite_init(4, 64);
    buff = buff_init(320, 200);
  }
  void TearDown() override {
    sys = sprite_free(sys);
    buff = buff_free(buff);
    __zeq_debug_level = 0;
    __zeq_stack_end = 0;
    zeq_set_exit_function(nullptr);
  }
  void fill_randomly(std::mt19937& rng) {
    for (int i = 0; i < buff->width * buff->height; ++i) buff->buffer[i] = static_cast<uint8_t>(rng());
  }
  // Columns of row y whose pixel differs from `colour`.
  std::vector<int> columns_not(int y, uint8_t colour) const {
    std::vector<int> xs;
    for (int x = 0; x < buff->width; ++x)
      if (buff->offset[y][x] != colour) xs.push_back(x);
    return xs;
  }
  static std::vector<int> span(int from, int to) {
    std::vector<int> xs;
    for (int x = from; x <= to; ++x) xs.push_back(x);
    return xs;
  }
  // Sprite 0 showing `frame` at (x, y): save, draw, restore, stencil and stamp, clipped, each
  // against the reference.
  void expect_clipped_family(int frame, int x, int y, const std::string& where) {
    const sprite_data_rec* f = sys->sprite_data[frame];
    const Reference ref{buff};
    const Bytes before = pixels_of(buff);
    sprite_set_an_frame(sys, 0, frame);
    sprite_set_xy(sys, 0, x, y);
    std::memset(sys->sprites[0]->buffer, 0xEE, sys->biggest_rle);
    buff_save_sprite(sys, 0, buff);
    const Bytes store_expected = ref.saved(f, x, y);
    ASSERT_EQ(Bytes(sys->sprites[0]->buffer, sys->sprites[0]->buffer + store_expected.size()), store_expected)
        << where;
    if (store_expected.size() < static_cast<size_t>(sys->biggest_rle)) {
      ASSERT_EQ(sys->sprites[0]->buffer[store_expected.size()], 0xEE) << where;
    }
    ASSERT_EQ(pixels_of(buff), before) << where;

    buff_draw_sprite(sys, 0, buff);
    ASSERT_EQ(pixels_of(buff), ref.drawn(before, f, x, y, false)) << where;
    buff_rest_sprite(sys, 0, buff);
    ASSERT_EQ(pixels_of(buff), before) << where;

    buff_stencil_sprite(sys, frame, buff, x, y);
    ASSERT_EQ(pixels_of(buff), ref.drawn(before, f, x, y, false)) << where;
    std::memcpy(buff->buffer, before.data(), before.size());
    buff_stamp_sprite(sys, frame, buff, x, y);
    ASSERT_EQ(pixels_of(buff), ref.drawn(before, f, x, y, true)) << where;
    std::memcpy(buff->buffer, before.data(), before.size());
  }
  sprite_system* sys = nullptr;
  buffer_rec* buff = nullptr;
};

TEST_F(Render, OneRowFrameChangesOnlyItsOpaquePixelsAndRestoresThem) {
  const int frame = add_frame(sys, 4, 1, {0, 5, 5, 0});
  buff_fill(buff, 1);
  buff->offset[10][11] = 8;
  buff->offset[10][12] = 9;
  sprite_set_xy(sys, 0, 10, 10);
  sprite_set_an_frame(sys, 0, frame);
  const Bytes before = pixels_of(buff);
  buff_save_sprite(sys, 0, buff);
  EXPECT_EQ(sys->sprites[0]->buffer[0], 8);
  EXPECT_EQ(sys->sprites[0]->buffer[1], 9);
  buff_draw_sprite(sys, 0, buff);
  Bytes expected = before;
  expected[10 * 320 + 11] = expected[10 * 320 + 12] = 5;
  EXPECT_EQ(pixels_of(buff), expected);
  buff_rest_sprite(sys, 0, buff);
  EXPECT_EQ(pixels_of(buff), before);
}

TEST_F(Render, FramesAcrossTheBufferEdgesAreCutAtThem) {
  Bytes pixels(20);
  for (int j = 0; j < 20; ++j) pixels[j] = static_cast<uint8_t>(100 + j);
  const int frame = add_frame(sys, 20, 1, pixels);
  sprite_set_an_frame(sys, 0, frame);
  struct Case {
    int x;
    std::vector<int> columns;
    int first_frame_column;
  };
  const Case cases[] = {{310, span(310, 319), 0}, {-5, span(0, 14), 5}, {-20, {}, 0}, {320, {}, 0}};
  for (const Case& c : cases) {
    buff_fill(buff, 1);
    std::memset(sys->sprites[0]->buffer, 0xEE, sys->biggest_rle);
    sprite_set_xy(sys, 0, c.x, 0);
    buff_save_sprite(sys, 0, buff);
    buff_draw_sprite(sys, 0, buff);
    EXPECT_EQ(columns_not(0, 1), c.columns) << c.x;
    if (!c.columns.empty()) {
      EXPECT_EQ(buff->offset[0][c.columns[0]], 100 + c.first_frame_column) << c.x;
    } else {
      EXPECT_EQ(sys->sprites[0]->buffer[0], 0xEE) << "store touched at " << c.x;
    }
    buff_rest_sprite(sys, 0, buff);
    EXPECT_EQ(columns_not(0, 1), std::vector<int>{}) << c.x;
  }
}

TEST_F(Render, ARunReachingAcrossBothClipEdgesIsCutAtBoth) {
  const int frame = add_frame(sys, 30, 2, Bytes(60, 7));
  buff_fillNC(buff, 1);
  buff_set_clip_region(buff, 100, 0, 109, 199);
  sprite_set_an_frame(sys, 0, frame);
  sprite_set_xy(sys, 0, 98, 0);
  const Bytes before = pixels_of(buff);
  std::memset(sys->sprites[0]->buffer, 0xEE, sys->biggest_rle);
  buff_save_sprite(sys, 0, buff);
  EXPECT_EQ(sys->sprites[0]->buffer[19], 1);  // ten bytes per row
  EXPECT_EQ(sys->sprites[0]->buffer[20], 0xEE);
  buff_draw_sprite(sys, 0, buff);
  for (int y = 0; y < 2; ++y) EXPECT_EQ(columns_not(y, 1), span(100, 109)) << y;
  buff_rest_sprite(sys, 0, buff);
  EXPECT_EQ(pixels_of(buff), before);
}

TEST_F(Render, RowsAboveTheClipRectangleAreSkipped) {
  Bytes pixels(5 * 6);
  for (int r = 0; r < 6; ++r)
    for (int j = 0; j < 5; ++j) pixels[r * 5 + j] = static_cast<uint8_t>(10 + r);
  const int frame = add_frame(sys, 5, 6, pixels);
  buff_set_clip_region(buff, 0, 50, 319, 199);
  buff_stencil_sprite(sys, frame, buff, 0, 47);
  EXPECT_EQ(buff->offset[49][0], 0);
  EXPECT_EQ(buff->offset[50][0], 13);
  EXPECT_EQ(buff->offset[52][4], 15);
  EXPECT_EQ(buff->offset[53][0], 0);
}

TEST_F(Render, StampCoversTransparentPixelsAndStencilDoesNot) {
  const int frame = add_frame(sys, 8, 3, Bytes(24, 0));
  buff_fill(buff, 4);
  buff_stencil_sprite(sys, frame, buff, 316, 2);
  buff_stencil_spriteNC(sys, frame, buff, 0, 0);
  EXPECT_EQ(columns_not(2, 4), std::vector<int>{});
  buff_stamp_sprite(sys, frame, buff, 316, 2);
  for (int y = 2; y < 5; ++y) EXPECT_EQ(columns_not(y, 4), span(316, 319)) << y;
  EXPECT_EQ(columns_not(5, 4), std::vector<int>{});
  buff_stamp_spriteNC(sys, frame, buff, 0, 10);
  EXPECT_EQ(columns_not(10, 4), span(0, 7));
  EXPECT_EQ(sys->biggest_rle, 0);
}

// Random frames made of runs of random length, so that long runs reach across the edges.
Bytes random_frame(std::mt19937& rng, int w, int h) {
  Bytes pixels(w * h);
  for (int i = 0; i < w * h;) {
    const int run = 1 + rng() % 40;
    const bool opaque = rng() % 2;
    for (int k = 0; k < run && i < w * h; ++k, ++i) pixels[i] = opaque ? static_cast<uint8_t>(1 + rng() % 255) : 0;
  }
  return pixels;
}

// Rows opaque from end to end and rows with no opaque pixel, from one code a row to more than
// eight, each row unlike the one above it.
TEST_F(Render, WhollyOpaqueAndWhollyTransparentRowsOfEveryCodeCount) {
  for (const int w : {1, 15, 16, 64, 105, 119, 120, 121, 255}) {
    const int h = 4;
    Bytes pixels(w * h, 0);
    for (int j = 0; j < w; ++j) pixels[j] = pixels[2 * w + j] = static_cast<uint8_t>(1 + j % 200);
    sys = sprite_free(sys);
    sys = sprite_init(1, 1);
    const int frame = add_frame(sys, w, h, pixels);
    const sprite_data_rec* f = sys->sprite_data[frame];
    std::mt19937 rng(w);
    fill_randomly(rng);
    const Reference ref{buff};
    const Bytes before = pixels_of(buff);
    sprite_set_xy(sys, 0, 0, 7);
    buff_save_sprite(sys, 0, buff);
    const Bytes store_expected = ref.saved(f, 0, 7);
    EXPECT_EQ(Bytes(sys->sprites[0]->buffer, sys->sprites[0]->buffer + store_expected.size()), store_expected) << w;
    buff_draw_sprite(sys, 0, buff);
    EXPECT_EQ(pixels_of(buff), ref.drawn(before, f, 0, 7, false)) << w;
    buff_rest_sprite(sys, 0, buff);
    EXPECT_EQ(pixels_of(buff), before) << w;
  }
}

TEST_F(Render, ClippedFamilyMatchesThePixelByPixelReference) {
  std::mt19937 rng(2024);
  int cuts[2][2] = {};  // [left cut][right cut]
  for (int round = 0; round < 3000; ++round) {
    sys = sprite_free(sys);
    sys = sprite_init(1, 1);
    const int w = 1 + rng() % 120, h = 1 + rng() % 64;
    const int frame = add_frame(sys, w, h, random_frame(rng, w, h));
    fill_randomly(rng);
    const int cx1 = rng() % 320, cy1 = rng() % 200;
    buff_set_clip_region(buff, cx1, cy1, cx1 + rng() % (320 - cx1), cy1 + rng() % (200 - cy1));
    const int x = buff->cx1 - w - 2 + static_cast<int>(rng() % (buff->cx2 - buff->cx1 + w + 5));
    const int y = buff->cy1 - h - 2 + static_cast<int>(rng() % (buff->cy2 - buff->cy1 + h + 5));
    if (x <= buff->cx2 && x + w - 1 >= buff->cx1) cuts[x < buff->cx1][x + w - 1 > buff->cx2]++;
    ASSERT_NO_FATAL_FAILURE(expect_clipped_family(frame, x, y, "round " + std::to_string(round)));
  }
  for (int left = 0; left < 2; ++left)
    for (int right = 0; right < 2; ++right) EXPECT_GT(cuts[left][right], 50) << left << right;
}

// A frame's runs are decoded once and kept; what is drawn must follow its codes as they stand.
// The widest frames are kept as well; a system record that keeps no cache of decoded runs (one
// a program made itself) has its frames drawn from their codes.
TEST_F(Render, WideFramesAndFramesOfASystemWithoutItsCacheMatchTheReference) {
  std::mt19937 rng(7);
  for (const bool cached : {true, false}) {
    for (const int w : {200, 255}) {
      Bytes pixels(w * 64);
      for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i + i / w) % 2 ? static_cast<uint8_t>(1 + rng() % 255) : 0;
      sys = sprite_free(sys);
      sys = sprite_init(1, 1);
      const int frame = add_frame(sys, w, 64, pixels);
      sprite_decoded_runs** const cache = sys->runs_cache;
      if (!cached) sys->runs_cache = nullptr;
      for (int round = 0; round < 20; ++round) {
        fill_randomly(rng);
        const int x = -w / 2 + static_cast<int>(rng() % (320 + w / 2)), y = -32 + static_cast<int>(rng() % 232);
        ASSERT_NO_FATAL_FAILURE(expect_clipped_family(frame, x, y, std::to_string(w) + " at " + std::to_string(x)));
      }
      sys->runs_cache = cache;
    }
  }
}

TEST_F(Render, CodesChangedInPlaceAreDrawnAsTheyNowStand) {
  // Rows of 20 opaque pixels, then rows of 5 transparent and 15 opaque: streams of one length.
  Bytes whole(20 * 3, 9), holed(20 * 3, 4);
  for (int r = 0; r < 3; ++r) std::fill_n(holed.begin() + 20 * r, 5, 0);
  sprite_system* other = sprite_init(1, 1);
  const sprite_data_rec* g = other->sprite_data[add_frame(other, 20, 3, holed)];
  const int frame = add_frame(sys, 20, 3, whole);
  sprite_data_rec* f = sys->sprite_data[frame];
  std::mt19937 rng(3);
  fill_randomly(rng);
  ASSERT_NO_FATAL_FAILURE(expect_clipped_family(frame, 40, 40, "whole"));
  std::memcpy(f->pattern, g->pattern, 3 * 3);
  std::memcpy(f->data, g->data, 20 * 3);
  ASSERT_NO_FATAL_FAILURE(expect_clipped_family(frame, 40, 40, "holed in place"));
  sprite_free(other);
}

// A stream that shares its first rows with the longer one kept for its address is read no
// further than its own end: the bytes after it are poisoned where AddressSanitizer runs.
TEST_F(Render, AShorterStreamAtAKeptAddressIsReadOnlyToItsEnd) {
  const int w = 16, h = 8;
  Bytes noisy(w * h, 0), clear(w * h, 0);
  for (int i = 6 * w; i < w * h; i += 2) noisy[i] = 5;  // rows 0-5 transparent, 6-7 every other pixel
  const int frame = add_frame(sys, w, h, noisy);
  sprite_data_rec* f = sys->sprite_data[frame];
  sprite_system* other = sprite_init(1, 1);
  const sprite_data_rec* g = other->sprite_data[add_frame(other, w, h, clear)];
  const size_t shorter = 3 * h;  // a row of 16 transparent pixels is a header and two codes
  ASSERT_EQ(std::memcmp(f->pattern, g->pattern, 18), 0);  // six rows alike
  std::mt19937 rng(5);
  fill_randomly(rng);
  ASSERT_NO_FATAL_FAILURE(expect_clipped_family(frame, 100, 100, "noisy"));
  std::memcpy(f->pattern, g->pattern, shorter);
  std::memcpy(f->data, g->data, w * h);
#ifdef PDS_ASAN
  ASAN_POISON_MEMORY_REGION(f->pattern + shorter, 8 + 2 * 8);  // the rest of the longer stream
#endif
  ASSERT_NO_FATAL_FAILURE(expect_clipped_family(frame, 100, 100, "clear"));
#ifdef PDS_ASAN
  ASAN_UNPOISON_MEMORY_REGION(f->pattern + shorter, 8 + 2 * 8);
#endif
  sprite_free(other);
}

// Bytes after a stream, up to the end of its block, made unreadable where AddressSanitizer runs.
void poison_after(const sprite_data_rec* f, size_t length, size_t block) {
#ifdef PDS_ASAN
  ASAN_POISON_MEMORY_REGION(f->pattern + length, block - length);
#else
  (void)f, (void)length, (void)block;
#endif
}
void unpoison_after(const sprite_data_rec* f, size_t length, size_t block) {
#ifdef PDS_ASAN
  ASAN_UNPOISON_MEMORY_REGION(f->pattern + length, block - length);
#else
  (void)f, (void)length, (void)block;
#endif
}

// Loads `count` frames of w x h `pixels` from a sprite file into s.
void load_frames(sprite_system* s, int count, int w, int h, const Bytes& pixels) {
  FILE* fp = std::tmpfile();
  const uint8_t head[] = {static_cast<uint8_t>(count), 0};
  std::fwrite(head, 1, sizeof head, fp);
  for (int k = 0; k < count; ++k) {
    const uint8_t size[] = {static_cast<uint8_t>(w), static_cast<uint8_t>(h)};
    std::fwrite(size, 1, sizeof size, fp);
    std::fwrite(pixels.data(), 1, pixels.size(), fp);
    std::fputc(0, fp);
  }
  std::rewind(fp);
  ASSERT_EQ(sprite_load_fp(fp, s), 0);
  std::fclose(fp);
}

// A file of 15 x 1 frames with every other pixel set (16-byte streams) is loaded, drawn and
// released; then a file of fully opaque 15 x 1 frames, whose 2-byte streams are given places the
// others had (a few small blocks taken in between move which). Each stream is read only to its
// end: the library makes every stream exactly as long as it is, and AddressSanitizer, where it
// runs, reports a read past one.
TEST_F(Render, FramesOfAFileLoadedWhereAnotherFileWasAreReadOnlyToTheirEnds) {
  Bytes every_other(15, 0);
  for (int j = 0; j < 15; j += 2) every_other[j] = 3;
  std::mt19937 rng(15);
  bool same_place = false;
  const auto draw_all_frames = [&](const std::string& what) {
    fill_randomly(rng);
    const Bytes before = pixels_of(buff);
    Bytes drawn = before;
    for (int k = 0; k < 8; ++k) {
      sprite_set_an_frame(sys, k, k);
      sprite_set_xy(sys, k, 310 - 20 * k, 10 + k);  // the first cut at the right edge
      sprite_turn_on(sys, k);
      drawn = Reference{buff}.drawn(drawn, sys->sprite_data[k], 310 - 20 * k, 10 + k, false);
    }
    buff_save_all_sprites(sys, buff);
    buff_draw_all_sprites(sys, buff);
    EXPECT_EQ(pixels_of(buff), drawn) << what;
    buff_rest_all_sprites(sys, buff);
    EXPECT_EQ(pixels_of(buff), before) << what;
    for (int k = 0; k < 8; ++k) ASSERT_NO_FATAL_FAILURE(expect_clipped_family(k, 5 + 20 * k, 40, what));
  };
  for (int between = 0; between < 3; ++between) {
    sys = sprite_free(sys);
    sys = sprite_init(8, 8);
    ASSERT_NO_FATAL_FAILURE(load_frames(sys, 8, 15, 1, every_other));
    ASSERT_NO_FATAL_FAILURE(draw_all_frames("every other"));
    std::vector<const uint8_t*> released;
    for (int k = 0; k < 8; ++k) released.push_back(sys->sprite_data[k]->pattern);
    sys = sprite_free(sys);
    std::vector<void*> blocks;
    for (int i = 0; i < between; ++i) blocks.push_back(std::malloc(15));
    sys = sprite_init(8, 8);
    ASSERT_NO_FATAL_FAILURE(load_frames(sys, 8, 15, 1, Bytes(15, 6)));
    for (int k = 0; k < 8; ++k)
      same_place |= std::find(released.begin(), released.end(), sys->sprite_data[k]->pattern) != released.end();
    ASSERT_NO_FATAL_FAILURE(draw_all_frames("opaque"));
    for (void* block : blocks) std::free(block);
  }
#ifdef PDS_ASAN
  EXPECT_TRUE(same_place) << "no stream was given the place of a released one";
#else
  (void)same_place;  // where the C library puts a block is its own choice
#endif
}

// A 15 x 1 frame with every other pixel set, drawn, then its codes rewritten in place to the
// valid 2-byte stream of a fully opaque row, the rest of its 16-byte block made unreadable: it
// is drawn as its codes now stand, reading none of the block after them.
TEST_F(Render, CodesRewrittenInPlaceToATwoByteStreamAreReadOnlyToTheirEnd) {
  Bytes every_other(15, 0);
  for (int j = 0; j < 15; j += 2) every_other[j] = 3;
  ASSERT_NO_FATAL_FAILURE(load_frames(sys, 1, 15, 1, every_other));
  sprite_data_rec* f = sys->sprite_data[0];
  std::mt19937 rng(2);
  fill_randomly(rng);
  ASSERT_NO_FATAL_FAILURE(expect_clipped_family(0, 20, 20, "every other"));
  ASSERT_NO_FATAL_FAILURE(expect_clipped_family(0, 312, 20, "every other, cut"));
  f->pattern[0] = 1;
  f->pattern[1] = 0x1F;
  std::memset(f->data, 6, 15);
  sys->biggest_rle = 15;  // the sprites' stores made to hold the 15 pixels the frame now covers
  sprite_optimise_mem(sys);
  poison_after(f, 2, 16);
  ASSERT_NO_FATAL_FAILURE(expect_clipped_family(0, 20, 20, "opaque"));
  ASSERT_NO_FATAL_FAILURE(expect_clipped_family(0, 312, 20, "opaque, cut"));
  unpoison_after(f, 2, 16);
}

TEST_F(Render, UnclippedFormsMatchTheReferenceInsideTheBuffer) {
  std::mt19937 rng(99);
  for (int round = 0; round < 500; ++round) {
    sys = sprite_free(sys);
    sys = sprite_init(1, 1);
    const int w = 1 + rng() % 200, h = 1 + rng() % 64;
    const int frame = add_frame(sys, w, h, random_frame(rng, w, h));
    const sprite_data_rec* f = sys->sprite_data[frame];
    fill_randomly(rng);
    buff_set_clip_region(buff, 10, 10, 20, 20);  // the NC forms ignore it
    const int x = rng() % (321 - w), y = rng() % (201 - h);
    buffer_rec whole = *buff;
    whole.cx1 = whole.cy1 = 0, whole.cx2 = 319, whole.cy2 = 199;
    const Reference ref{&whole};
    const Bytes before = pixels_of(buff);
    const std::string where = "round " + std::to_string(round);

    sprite_set_xy(sys, 0, x, y);
    buff_save_spriteNC(sys, 0, buff);
    const Bytes store_expected = ref.saved(f, x, y);
    ASSERT_EQ(Bytes(sys->sprites[0]->buffer, sys->sprites[0]->buffer + store_expected.size()), store_expected)
        << where;
    buff_draw_spriteNC(sys, 0, buff);
    ASSERT_EQ(pixels_of(buff), ref.drawn(before, f, x, y, false)) << where;
    buff_rest_spriteNC(sys, 0, buff);
    ASSERT_EQ(pixels_of(buff), before) << where;
    buff_stencil_spriteNC(sys, frame, buff, x, y);
    ASSERT_EQ(pixels_of(buff), ref.drawn(before, f, x, y, false)) << where;
    buff_stamp_spriteNC(sys, frame, buff, x, y);
    ASSERT_EQ(pixels_of(buff), ref.drawn(before, f, x, y, true)) << where;
  }
}

TEST_F(Render, SaveDrawRestoreOfAllSpritesGivesTheBufferBack) {
  std::mt19937 rng(5);
  int frames[3];
  for (int& fr : frames) {
    const int w = 1 + rng() % 64, h = 1 + rng() % 64;
    fr = add_frame(sys, w, h, random_frame(rng, w, h));
  }
  for (int round = 0; round < 200; ++round) {
    fill_randomly(rng);
    if (round % 2) buff_set_clip_region(buff, rng() % 100, rng() % 60, 200 + rng() % 120, 120 + rng() % 80);
    else buff_reset_clip_region(buff);
    Bytes expected = pixels_of(buff);
    const Bytes before = expected;
    const Reference ref{buff};
    for (int i = 0; i < 4; ++i) {
      // Sprites crowd one spot so that they overlap; sprite 2 stays off.
      sprite_set_xy(sys, i, 150 - 40 + static_cast<int>(rng() % 80), 100 - 40 + static_cast<int>(rng() % 80));
      sprite_set_an_frame(sys, i, frames[rng() % 3]);
      if (i != 2) sprite_turn_on(sys, i);
      if (i != 2)
        expected = ref.drawn(expected, sys->sprite_data[sys->sprites[i]->frame], sys->sprites[i]->x,
                             sys->sprites[i]->y, false);
    }
    buff_save_all_sprites(sys, buff);
    buff_draw_all_sprites(sys, buff);
    ASSERT_EQ(pixels_of(buff), expected) << round;
    buff_rest_all_sprites(sys, buff);
    ASSERT_EQ(pixels_of(buff), before) << round;
  }
}

TEST_F(Render, OffSpritesAreLeftOutOfTheAllSpritesOperationsOnly) {
  const int frame = add_frame(sys, 2, 2, {3, 3, 3, 3});
  sprite_set_an_frame(sys, 1, frame);
  sprite_set_xy(sys, 1, 5, 5);
  sprite_turn_on(sys, 0);
  sprite_set_xy(sys, 0, 50, 50);
  buff_draw_all_sprites(sys, buff);
  EXPECT_EQ(buff->offset[5][5], 0);
  EXPECT_EQ(buff->offset[50][50], 3);
  buff_draw_sprite(sys, 1, buff);
  EXPECT_EQ(buff->offset[5][5], 3);
}

TEST_F(Render, TraceShowsTheValidatorsInTheirOrder) {
  const int frame = add_frame(sys, 1, 1, {3});
  sprite_set_an_frame(sys, 0, frame);
  __zeq_debug_level = 2;
  testing::internal::CaptureStdout();
  buff_draw_sprite(sys, 0, buff);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "/buff_draw_sprite\n"
            "| /zeq_check_buffer\n| \\end\n"
            "| /zeq_check_sprite_system\n| \\end\n"
            "| /zeq_check_sprite\n| \\end\n"
            "| /zeq_check_frame\n| \\end\n"
            "\\end\n");
}

TEST_F(Render, EveryMemberRunsItsChecksInOrder) {
  const int frame = add_frame(sys, 1, 1, {3});
  sprite_turn_on(sys, 1);
  sprite_turn_on(sys, 3);
  const std::vector<std::string> one_sprite = {"zeq_check_buffer", "zeq_check_sprite_system", "zeq_check_sprite",
                                               "zeq_check_frame"};
  const std::vector<std::string> any_frame = {"zeq_check_buffer", "zeq_check_sprite_system", "zeq_check_frame"};
  auto all_of = [](const std::string& each) {
    return std::vector<std::string>{"zeq_check_buffer", "zeq_check_sprite_system", each, each};
  };
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> made;
  };
  const std::vector<Case> cases = {
      {"save", [&] { buff_save_sprite(sys, 0, buff); }, one_sprite},
      {"save NC", [&] { buff_save_spriteNC(sys, 0, buff); }, one_sprite},
      {"draw NC", [&] { buff_draw_spriteNC(sys, 0, buff); }, one_sprite},
      {"restore", [&] { buff_rest_sprite(sys, 0, buff); }, one_sprite},
      {"restore NC", [&] { buff_rest_spriteNC(sys, 0, buff); }, one_sprite},
      {"stencil", [&] { buff_stencil_sprite(sys, frame, buff, 0, 0); }, any_frame},
      {"stencil NC", [&] { buff_stencil_spriteNC(sys, frame, buff, 0, 0); }, any_frame},
      {"stamp", [&] { buff_stamp_sprite(sys, frame, buff, 0, 0); }, any_frame},
      {"stamp NC", [&] { buff_stamp_spriteNC(sys, frame, buff, 0, 0); }, any_frame},
      {"save all", [&] { buff_save_all_sprites(sys, buff); }, all_of("buff_save_sprite")},
      {"draw all", [&] { buff_draw_all_sprites(sys, buff); }, all_of("buff_draw_sprite")},
      {"restore all", [&] { buff_rest_all_sprites(sys, buff); }, all_of("buff_rest_sprite")},
  };
  for (const Case& c : cases) {
    __zeq_debug_level = 2;
    testing::internal::CaptureStdout();
    c.call();
    __zeq_debug_level = 0;
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> made;  // the calls one step in
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
      end = out.find('\n', at);
      if (out.compare(at, 3, "| /") == 0) made.push_back(out.substr(at + 3, end - at - 3));
    }
    EXPECT_EQ(made, c.made) << c.what;
  }
}

TEST_F(Render, AValidatorThatWouldOverflowTheTraceEndsTheProgram) {
  const int frame = add_frame(sys, 1, 1, {3});
  sprite_set_an_frame(sys, 0, frame);
  // The operation takes entry 254, the last one; its first validator finds the stack full.
  __zeq_stack_end = 254;
  EXPECT_EQ(exit_message_of([&] { buff_draw_sprite(sys, 0, buff); }), "Debug Stack Overflow.");
  __zeq_stack_end = 254;
  EXPECT_EQ(exit_message_of([&] { buff_stamp_spriteNC(sys, frame, buff, 0, 0); }), "Debug Stack Overflow.");
  __zeq_stack_end = 253;
  buff_save_sprite(sys, 0, buff);
  EXPECT_EQ(__zeq_stack_end, 253);
}

std::vector<std::string> trace_at_exit;

// Sprite 0 is sound and sprite 2 shows an undefined frame: each operation over all sprites does
// sprite 0's work, then reports sprite 2 under its own call, and leaves the trace empty.
TEST_F(Render, AllSpritesReportAFailingSpriteUnderItsOwnCallAfterDoingTheSoundOnes) {
  const int frame = add_frame(sys, 2, 1, {4, 4});
  int32_t list[] = {frame, 9};
  sprite_set_xy(sys, 0, 10, 10);
  sprite_turn_on(sys, 0);
  sprite_turn_on(sys, 2);
  sprite_set_anim_info(sys, 2, 1, 2, list);
  sprite_update_anim_and_move(sys, 2);  // now shows frame 9
  struct Case {
    const char* all;
    void (*call)(sprite_system*, buffer_rec*);
    const char* one;
    Bytes store_and_pixels;  // sprite 0's two store bytes and the two pixels under it, after
  };
  const Case cases[] = {
      {"buff_save_all_sprites", buff_save_all_sprites, "buff_save_sprite", {7, 8, 7, 8}},
      {"buff_draw_all_sprites", buff_draw_all_sprites, "buff_draw_sprite", {5, 6, 4, 4}},
      {"buff_rest_all_sprites", buff_rest_all_sprites, "buff_rest_sprite", {5, 6, 5, 6}},
  };
  zeq_set_exit_function([](const char* message) {
    trace_at_exit.assign(__zeq_stack, __zeq_stack + __zeq_stack_end);
    throwing_exit(message);
  });
  for (const Case& c : cases) {
    uint8_t* store = sys->sprites[0]->buffer;
    store[0] = 5, store[1] = 6;
    buff->offset[10][10] = 7, buff->offset[10][11] = 8;
    std::string message;
    try {
      c.call(sys, buff);
    } catch (const Exited& e) {
      message = e.message;
    }
    EXPECT_EQ(message, "Invalid frame number") << c.all;
    EXPECT_EQ(trace_at_exit, (std::vector<std::string>{c.all, c.one, "zeq_check_frame"})) << c.all;
    EXPECT_EQ(__zeq_stack_end, 0) << c.all;
    EXPECT_EQ(Bytes({store[0], store[1], buff->offset[10][10], buff->offset[10][11]}), c.store_and_pixels) << c.all;
  }
}

TEST_F(Render, MisuseEndsTheProgram) {
  const int frame = add_frame(sys, 2, 2, {3, 3, 3, 3});
  int32_t list[] = {frame, 7};
  sprite_turn_on(sys, 0);
  sprite_set_anim_info(sys, 0, 1, 2, list);
  sprite_update_anim_and_move(sys, 0);  // now shows frame 7, which is not defined
  EXPECT_EQ(exit_message_of([&] { buff_draw_all_sprites(sys, buff); }), "Invalid frame number");
  EXPECT_EQ(exit_message_of([&] { buff_stamp_sprite(sys, 1, buff, 0, 0); }), "Invalid frame number");
  EXPECT_EQ(exit_message_of([&] { buff_draw_sprite(sys, 4, buff); }), "Invalid sprite number");
  EXPECT_EQ(exit_message_of([&] { buff_draw_sprite(sys, 1, nullptr); }), "NULL Parameter.");
  EXPECT_EQ(exit_message_of([&] { buff_stencil_sprite(nullptr, 0, buff, 0, 0); }), "NULL Parameter.");
  sprite_kill_buffers(sys);
  sprite_set_an_frame(sys, 1, frame);
  buff_draw_sprite(sys, 1, buff);  // drawing still works
  EXPECT_EQ(exit_message_of([&] { buff_save_sprite(sys, 1, buff); }), "NULL Parameter.");
  EXPECT_EQ(exit_message_of([&] { buff_rest_spriteNC(sys, 1, buff); }), "NULL Parameter.");
}

}  // namespace
