// Fuzz target: what the sprite file loads, drawn. The input is a sprite file, loaded by
// sprite_load_fp into a system of 4 sprites and 64 frames; the bytes after the file
// choose the rest (a generator seeded by them goes on where they end): a buffer of any
// size from 1 x 1 to 320 x 200 with random pixels and clip rectangle, and for every
// frame places in and across the clip rectangle's edges, where it is saved, drawn,
// restored, stencilled and stamped, clipped, and in the unclipped forms where it fits
// the buffer whole. Then the four sprites are saved, drawn and restored together, every
// pair of them tested for collision, a frame's codes changed in place to another
// frame's, and a frame made anew from the buffer; each drawn once more.
//
// Every result is compared with a reference that walks the frame's code stream itself,
// one code and one pixel at a time: row headers, run codes of a kind bit and a length of
// 1 to 15, the runs of a row covering its width exactly, opaque runs over the non-zero
// pixels alone. A stream that breaks those rules is a fault of the encoder; a drawing
// that differs from the walk is a fault of the drawing (or of the decoded runs it keeps).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "zeq/bmisc.h"
#include "zeq/bsprite.h"
#include "zeq/sprite.h"
#include "zeq/spriteio.h"

namespace {

constexpr int kSprites = 4;
constexpr int kFrames = 64;
constexpr int kPlacesPerFrame = 3;

using Bytes = std::vector<uint8_t>;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "sprite_draw: %s\n", what);
  std::abort();
}

// The fuzzer's choices: the input's bytes after the file, then a generator they seed.
class Choices {
 public:
  Choices(const uint8_t* from, const uint8_t* end) : at_(from), end_(end) {
    for (const uint8_t* p = from; p < end; ++p) state_ = (state_ ^ *p) * 0x100000001B3ull;
  }
  uint32_t next() {
    if (at_ < end_) {
      uint32_t v = 0;
      for (int i = 0; i < 4 && at_ < end_; ++i) v = v << 8 | *at_++;
      return v;
    }
    return noise();
  }
  // From the generator alone, whatever bytes are left: the buffer's pixels.
  uint32_t noise() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 16);
  }
  // low to high, both included
  int32_t in(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(next() % (static_cast<uint32_t>(high - low) + 1));
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
  uint64_t state_ = 0xCBF29CE484222325ull;
};

// The frame's pixels its codes cover, as (column, row) in visiting order, found by
// walking the stream; and its length in bytes.
struct Walked {
  std::vector<std::pair<int, int>> opaque;
  size_t length = 0;
};

Walked walk_codes(const sprite_data_rec* f) {
  Walked w;
  const uint8_t* code = f->pattern;
  for (int r = 0; r < f->height; ++r) {
    const int codes = *code++;
    int column = 0;
    for (int k = 0; k < codes; ++k) {
      const uint8_t c = *code++;
      const int n = c & 0x0F;
      if ((c & 0xE0) || n == 0) fault("a run code of no length or with bits 5 to 7 set");
      const bool opaque = c & 0x10;
      for (int j = column; j < column + n; ++j) {
        if (j >= f->width) fault("a row's runs reach past its width");
        if (opaque != (f->data[r * f->width + j] != 0)) fault("a run's kind differs from its pixels");
        if (opaque) w.opaque.emplace_back(j, r);
      }
      column += n;
    }
    if (column != f->width) fault("a row's runs fall short of its width");
  }
  w.length = static_cast<size_t>(code - f->pattern);
  return w;
}

struct Clip {
  int32_t x1, y1, x2, y2;
  bool inside(int64_t x, int64_t y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

Bytes pixels_of(const buffer_rec* b) { return Bytes(b->buffer, b->buffer + static_cast<size_t>(b->width) * b->height); }
void put_pixels(buffer_rec* b, const Bytes& pixels) { std::memcpy(b->buffer, pixels.data(), pixels.size()); }

// What the operations should give, from the walk.
struct Reference {
  const buffer_rec* b;
  Clip clip;

  // Buffer positions the frame's covered pixels land on, in visiting order.
  std::vector<std::pair<int, int>> covered(const Walked& w, int32_t x, int32_t y) const {
    std::vector<std::pair<int, int>> at;
    for (auto [j, r] : w.opaque)
      if (clip.inside(int64_t{x} + j, int64_t{y} + r)) at.emplace_back(x + j, y + r);
    return at;
  }
  Bytes drawn(Bytes pixels, const sprite_data_rec* f, const Walked& w, int32_t x, int32_t y) const {
    for (auto [px, py] : covered(w, x, y))
      pixels[static_cast<size_t>(py) * b->width + px] = f->data[(py - y) * f->width + (px - x)];
    return pixels;
  }
  Bytes stamped(Bytes pixels, const sprite_data_rec* f, int32_t x, int32_t y) const {
    for (int r = 0; r < f->height; ++r)
      for (int j = 0; j < f->width; ++j)
        if (clip.inside(int64_t{x} + j, int64_t{y} + r))
          pixels[static_cast<size_t>(y + r) * b->width + x + j] = f->data[r * f->width + j];
    return pixels;
  }
  Bytes saved(const Walked& w, int32_t x, int32_t y) const {
    Bytes store;
    for (auto [px, py] : covered(w, x, y)) store.push_back(b->offset[py][px]);
    return store;
  }
};

void expect(bool holds, const char* what) {
  if (!holds) fault(what);
}

// Sprite 0 showing `frame` at (x, y): save, draw, restore, stencil and stamp, clipped (or,
// `unclipped`, the NC forms), each against the reference.
void draw_family(sprite_system* sys, buffer_rec* buff, int frame, int32_t x, int32_t y, bool unclipped) {
  const sprite_data_rec* f = sys->sprite_data[frame];
  const Walked w = walk_codes(f);
  const Clip clip = unclipped ? Clip{0, 0, buff->width - 1, buff->height - 1} : Clip{buff->cx1, buff->cy1, buff->cx2, buff->cy2};
  const Reference ref{buff, clip};
  const Bytes before = pixels_of(buff);
  sprite_set_an_frame(sys, 0, frame);
  sprite_set_xy(sys, 0, x, y);
  uint8_t* store = sys->sprites[0]->buffer;
  std::memset(store, 0xEE, static_cast<size_t>(sys->biggest_rle));
  unclipped ? buff_save_spriteNC(sys, 0, buff) : buff_save_sprite(sys, 0, buff);
  const Bytes store_expected = ref.saved(w, x, y);
  expect(store_expected.size() <= static_cast<size_t>(sys->biggest_rle), "a frame's pixels do not fit the stores");
  expect(std::equal(store_expected.begin(), store_expected.end(), store), "save stored other pixels");
  for (size_t i = store_expected.size(); i < static_cast<size_t>(sys->biggest_rle); ++i)
    expect(store[i] == 0xEE, "save stored more than the covered pixels");
  expect(pixels_of(buff) == before, "save changed the buffer");

  const Bytes drawn = ref.drawn(before, f, w, x, y);
  unclipped ? buff_draw_spriteNC(sys, 0, buff) : buff_draw_sprite(sys, 0, buff);
  expect(pixels_of(buff) == drawn, "draw differs from the codes");
  unclipped ? buff_rest_spriteNC(sys, 0, buff) : buff_rest_sprite(sys, 0, buff);
  expect(pixels_of(buff) == before, "restore did not give the buffer back");

  unclipped ? buff_stencil_spriteNC(sys, frame, buff, x, y) : buff_stencil_sprite(sys, frame, buff, x, y);
  expect(pixels_of(buff) == drawn, "stencil differs from the codes");
  put_pixels(buff, before);
  unclipped ? buff_stamp_spriteNC(sys, frame, buff, x, y) : buff_stamp_sprite(sys, frame, buff, x, y);
  expect(pixels_of(buff) == ref.stamped(before, f, x, y), "stamp differs from the frame's rectangle");
  put_pixels(buff, before);
}

// A place for a w x h frame: mostly in and across the clip rectangle's edges, now and then
// far off it.
std::pair<int32_t, int32_t> place_for(Choices& c, const buffer_rec* b, int w, int h) {
  if (c.in(0, 15) == 0) return {c.in(-100000, 100000), c.in(-100000, 100000)};
  return {c.in(b->cx1 - w - 2, b->cx2 + 2), c.in(b->cy1 - h - 2, b->cy2 + 2)};
}

// Every pair of the sprites, within the system and as two systems: the frames' rectangles
// tested one against the other, strictly, with the sprites' positions.
void test_collisions(sprite_system* sys) {
  for (int a = 0; a < kSprites; ++a)
    for (int b = 0; b < kSprites; ++b) {
      const sprite_record* sa = sys->sprites[a];
      const sprite_record* sb = sys->sprites[b];
      const sprite_data_rec* fa = sys->sprite_data[sa->frame];
      const sprite_data_rec* fb = sys->sprite_data[sb->frame];
      int32_t meet = 0;
      if (sys->active_sprites[a] && sys->active_sprites[b])
        for (int i = 0; i < fa->no_rects && !meet; ++i)
          for (int j = 0; j < fb->no_rects && !meet; ++j) {
            const uint8_t* ra = fa->rect_coords + 4 * i;
            const uint8_t* rb = fb->rect_coords + 4 * j;
            meet = int64_t{sa->x} + ra[0] < int64_t{sb->x} + rb[2] && int64_t{sa->x} + ra[2] > int64_t{sb->x} + rb[0] &&
                   int64_t{sa->y} + ra[1] < int64_t{sb->y} + rb[3] && int64_t{sa->y} + ra[3] > int64_t{sb->y} + rb[1];
          }
      expect(sprite_do_intersect(sys, a, b) == meet, "a collision test differs from the rectangles");
      expect(sprites_do_intersect(sys, a, sys, b) == meet, "a collision test of two systems differs");
    }
}

void fuzz_one(const uint8_t* data, size_t size, sprite_system* sys, buffer_rec*& buff) {
  static uint8_t empty_file[1];
  FILE* fp = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fmemopen(empty_file, 1, "rb");
  if (!fp) return;
  if (!size) std::fgetc(fp);
  const bool loaded = sprite_load_fp(fp, sys) == SPRITE_LOAD_OK && sys->number_loaded > 0;
  const long consumed = size ? std::ftell(fp) : 0;
  std::fclose(fp);
  if (!loaded) return;
  Choices c(data + consumed, data + size);

  buff = buff_init(c.in(1, 320), c.in(1, 200));
  const int32_t cx1 = c.in(0, buff->width - 1), cy1 = c.in(0, buff->height - 1);
  buff_set_clip_region(buff, cx1, cy1, c.in(cx1, buff->width - 1), c.in(cy1, buff->height - 1));
  for (int32_t i = 0; i < buff->width * buff->height; ++i) buff->buffer[i] = static_cast<uint8_t>(c.noise());

  for (int frame = 0; frame < sys->number_loaded; ++frame) {
    const sprite_data_rec* f = sys->sprite_data[frame];
    for (int k = 0; k < kPlacesPerFrame; ++k) {
      const auto [x, y] = place_for(c, buff, f->width, f->height);
      draw_family(sys, buff, frame, x, y, false);
    }
    if (f->width <= buff->width && f->height <= buff->height)
      draw_family(sys, buff, frame, c.in(0, buff->width - f->width), c.in(0, buff->height - f->height), true);
  }

  // The sprites together: all saves before all draws, so that the restores give the buffer
  // back whatever the overlaps; later sprites drawn over earlier ones.
  const Bytes before = pixels_of(buff);
  Bytes drawn = before;
  const Reference ref{buff, {buff->cx1, buff->cy1, buff->cx2, buff->cy2}};
  const int32_t centre_x = c.in(buff->cx1, buff->cx2), centre_y = c.in(buff->cy1, buff->cy2);
  for (int s = 0; s < kSprites; ++s) {
    const int frame = c.in(0, sys->number_loaded - 1);
    sprite_set_an_frame(sys, s, frame);
    sprite_set_xy(sys, s, centre_x - c.in(0, 64), centre_y - c.in(0, 64));
    if (c.in(0, 3) != 0) {
      sprite_turn_on(sys, s);
      const sprite_record* r = sys->sprites[s];
      drawn = ref.drawn(drawn, sys->sprite_data[frame], walk_codes(sys->sprite_data[frame]), r->x, r->y);
    }
  }
  buff_save_all_sprites(sys, buff);
  expect(pixels_of(buff) == before, "saving all sprites changed the buffer");
  buff_draw_all_sprites(sys, buff);
  expect(pixels_of(buff) == drawn, "drawing all sprites differs from the codes");
  buff_rest_all_sprites(sys, buff);
  expect(pixels_of(buff) == before, "restoring all sprites did not give the buffer back");
  test_collisions(sys);

  // A frame's codes and pixels changed in place to those of another of its size whose
  // stream is no longer: drawn as its codes now stand.
  const int a = c.in(0, sys->number_loaded - 1), b = c.in(0, sys->number_loaded - 1);
  sprite_data_rec* fa = sys->sprite_data[a];
  const sprite_data_rec* fb = sys->sprite_data[b];
  if (a != b && fa->width == fb->width && fa->height == fb->height && walk_codes(fb).length <= walk_codes(fa).length) {
    std::memcpy(fa->pattern, fb->pattern, walk_codes(fb).length);
    std::memcpy(fa->data, fb->data, static_cast<size_t>(fa->width) * fa->height);
    const auto [x, y] = place_for(c, buff, fa->width, fa->height);
    draw_family(sys, buff, a, x, y, false);
  }

  // A frame made anew from a rectangle of the buffer, in place of one the file gave.
  const int rebuilt = c.in(0, sys->number_loaded - 1);
  const int32_t x1 = c.in(0, buff->width - 1), y1 = c.in(0, buff->height - 1);
  sprite_build_from_buff(sys, rebuilt, buff, x1, y1, c.in(x1, buff->width - 1), c.in(y1, buff->height - 1));
  const sprite_data_rec* made = sys->sprite_data[rebuilt];
  const auto [x, y] = place_for(c, buff, made->width, made->height);
  draw_family(sys, buff, rebuilt, x, y, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reset_library();
  sprite_system* sys = nullptr;
  buffer_rec* buff = nullptr;
  try {
    sys = sprite_init(kSprites, kFrames);
    fuzz_one(data, size, sys, buff);
  } catch (const FuzzExit& e) {
    // Nothing here ends the program by design: the file loaded, and every call is a sound one.
    std::fprintf(stderr, "sprite_draw: the library ended the program: %s\n", e.message.c_str());
    std::abort();
  }
  fuzz_reset_library();
  if (buff) buff_free(buff);
  if (sys) sprite_free(sys);
  return 0;
}
