// Sprite drawing against its peers, side by side in one run: our run-length frames
// (buff_draw_sprite, and the unclipped buff_draw_spriteNC) against Allegro 4's
// draw_rle_sprite and draw_sprite and SDL2's colour-keyed, RLE-accelerated SDL_BlitSurface,
// all on 8-bit pictures of the same frames: 32 x 32 and 64 x 64, half transparent in a blob
// shape or fully opaque, drawn wholly inside a 320 x 200 picture or cut at its right edge.
#include "bench/allegro_peer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zeq/bmisc.h"
#include "zeq/bsprite.h"
#include "zeq/sprite.h"
#include "zeq/spriteio.h"

namespace {

// Times one masked frame drawn into a 320 x 200 8-bit picture by several libraries, with the same
// pixels and the same position for each. Every benchmark reads side, shape and placing from its
// three integer arguments, gets its pixels from frame_pixels and its column from place_x, and
// converts them to its library's own form before the timed loop, so that only drawing is measured.
// Colour 0 is the transparent one throughout. The cases function supplies the arguments to all the
// registrations at the end.
constexpr int kWidth = 320, kHeight = 200;

// The values travel as integer benchmark arguments and are cast back in each benchmark.
enum Shape { blob = 0, opaque = 1 };
enum Placing { inside = 0, right_edge = 1 };

// The frame's pixels: non-zero colours inside a disc covering half the square, or everywhere.
std::vector<uint8_t> frame_pixels(int side, Shape shape) {
  std::vector<uint8_t> pixels(side * side);
  // Disc area pi * r * r set equal to side * side / 2. For side 32 that gives r * r of about 163,
  // a radius near 12.8, so the disc stays clear of the frame's edges.
  const double radius_sq = 0.5 * side * side / 3.14159265358979;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Measured from pixel centres: for side 32 the offsets run from -15.5 to 15.5, which keeps
      // the disc symmetrical.
      const double dx = x - side / 2.0 + 0.5, dy = y - side / 2.0 + 0.5;
      const bool in = shape == opaque || dx * dx + dy * dy <= radius_sq;
      // The remainder is 0 to 254, so adding 1 keeps solid pixels off 0, the transparent colour.
      pixels[y * side + x] = in ? static_cast<uint8_t>(1 + (x * 7 + y * 13) % 255) : 0;
    }
  return pixels;
}

// At the right edge half the columns are visible: side 32 starts at 304 and would reach 335, past
// the last column, 319.
int place_x(int side, Placing placing) { return placing == inside ? 100 : kWidth - side / 2; }
constexpr int kY = 60;

void label(benchmark::State& state, const char* who, int side, Shape shape, Placing placing) {
  state.SetLabel(std::string(who) + (shape == blob ? " blob " : " opaque ") + std::to_string(side) +
                 (placing == inside ? " inside" : " cut at the right edge"));
}

// ---- Ours ---------------------------------------------------------------------------------------

template <bool Clipped>
void BM_ours(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const auto shape = static_cast<Shape>(state.range(1));
  const auto placing = static_cast<Placing>(state.range(2));
  // Leaves before anything is allocated, so there is nothing to free here.
  if (!Clipped && placing == right_edge) {
    state.SkipWithError("the unclipped form trusts the frame to lie inside");
    return;
  }
  sprite_system* sys = sprite_init(1, 1);
  buffer_rec* buff = buff_init(kWidth, kHeight);
  std::vector<uint8_t> pixels = frame_pixels(side, shape);
  FILE* fp = std::tmpfile();
  // The side is stored in a single byte, so it can't exceed 255.
  const uint8_t header[] = {1, 0, static_cast<uint8_t>(side), static_cast<uint8_t>(side)};
  std::fwrite(header, 1, sizeof header, fp);
  std::fwrite(pixels.data(), 1, pixels.size(), fp);
  std::fputc(0, fp);
  // The stream switches from writing to reading, which needs a reposition, and the loader must
  // start at the header.
  std::rewind(fp);
  sprite_load_fp(fp, sys);
  std::fclose(fp);
  // The draw calls take no coordinates; the position is set once here, outside the timing.
  sprite_set_xy(sys, 0, place_x(side, placing), kY);
  for (auto _ : state) {
    // Clipped is a template constant, so the choice costs nothing inside the loop.
    if (Clipped) buff_draw_sprite(sys, 0, buff);
    else buff_draw_spriteNC(sys, 0, buff);
    benchmark::DoNotOptimize(buff->buffer);
    benchmark::ClobberMemory();
  }
  label(state, Clipped ? "buff_draw_sprite" : "buff_draw_spriteNC", side, shape, placing);
  buff_free(buff);
  sprite_free(sys);
}

// ---- SDL2 -------------------------------------------------------------------------------------

void BM_sdl_rle_blit(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const auto shape = static_cast<Shape>(state.range(1));
  const auto placing = static_cast<Placing>(state.range(2));
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, side, side, 8, SDL_PIXELFORMAT_INDEX8);
  SDL_SetSurfacePalette(src, dst->format->palette);  // one palette: a plain copy, no colour mapping
  std::vector<uint8_t> pixels = frame_pixels(side, shape);
  // Copied row by row, because a surface's pitch may be wider than its row of pixels.
  for (int y = 0; y < side; ++y)
    std::copy_n(pixels.data() + y * side, side, static_cast<uint8_t*>(src->pixels) + y * src->pitch);
  SDL_SetColorKey(src, SDL_TRUE, 0);
  SDL_SetSurfaceRLE(src, 1);
  SDL_Rect at{place_x(side, placing), kY, side, side};
  SDL_BlitSurface(src, nullptr, dst, &at);  // the first blit builds the RLE form
  for (auto _ : state) {
    // SDL writes the clipped rectangle back into this argument, so each pass starts from a fresh
    // one.
    SDL_Rect where = {place_x(side, placing), kY, side, side};
    SDL_BlitSurface(src, nullptr, dst, &where);
    benchmark::DoNotOptimize(dst->pixels);
    benchmark::ClobberMemory();
  }
  label(state, "SDL_BlitSurface RLE", side, shape, placing);
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}

// ---- Allegro 4 ------------------------------------------------------------------------------------

#ifdef PDS_HAVE_ALLEGRO4
BITMAP* allegro_frame(int side, Shape shape) {
  BITMAP* bmp = create_bitmap_ex(8, side, side);
  std::vector<uint8_t> pixels = frame_pixels(side, shape);
  for (int y = 0; y < side; ++y) std::copy_n(pixels.data() + y * side, side, bmp->line[y]);
  return bmp;
}

template <bool Rle>
void BM_allegro(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const auto shape = static_cast<Shape>(state.range(1));
  const auto placing = static_cast<Placing>(state.range(2));
  if (!allegro_ready()) {
    state.SkipWithError("Allegro did not start");
    return;
  }
  BITMAP* dst = create_bitmap_ex(8, kWidth, kHeight);
  clear_bitmap(dst);
  BITMAP* bmp = allegro_frame(side, shape);
  // Encoded before the loop and made in both variants, so their setup is the same; it is a
  // separate object from bmp and is destroyed separately.
  RLE_SPRITE* rle = get_rle_sprite(bmp);
  const int x = place_x(side, placing);
  for (auto _ : state) {
    if (Rle) draw_rle_sprite(dst, rle, x, kY);
    else draw_sprite(dst, bmp, x, kY);
    benchmark::DoNotOptimize(dst->line[0]);
    benchmark::ClobberMemory();
  }
  label(state, Rle ? "Allegro draw_rle_sprite" : "Allegro draw_sprite", side, shape, placing);
  destroy_rle_sprite(rle);
  destroy_bitmap(bmp);
  destroy_bitmap(dst);
}
#endif

// Every peer on every case: frame side, shape, placing.
void cases(benchmark::internal::Benchmark* b) {
  // Eight cases, in the order the benchmarks read them: {32, 1, 0} is a 32 x 32 opaque frame drawn
  // inside.
  for (int side : {32, 64})
    for (int shape : {blob, opaque})
      for (int placing : {inside, right_edge}) b->Args({side, shape, placing});
}

}  // namespace

BENCHMARK(BM_ours<true>)->Apply(cases);
// Half of these cases, the right_edge ones, are reported as skipped.
BENCHMARK(BM_ours<false>)->Apply(cases);
BENCHMARK(BM_sdl_rle_blit)->Apply(cases);
#ifdef PDS_HAVE_ALLEGRO4
BENCHMARK(BM_allegro<true>)->Apply(cases);
BENCHMARK(BM_allegro<false>)->Apply(cases);
#endif
