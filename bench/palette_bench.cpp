// Closest-colour searches and remap tables against Allegro 4's best-fit search, on
// the default palette.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "zeq/def_pal.h"
#include "zeq/palette.h"

#ifdef PDS_HAVE_ALLEGRO4
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#endif

namespace {

// A spread of requests over the colour cube, the same for both libraries.
struct Request {
  int r, g, b;
};
// Unsigned products wrap harmlessly, and the mask keeps the low byte. The odd multipliers take
// each component through all 256 values before the sequence repeats; i = 3 gives 111, 17, 7.
Request request(uint32_t i) {
  return {static_cast<int>((i * 37) & 0xFF), static_cast<int>((i * 91) & 0xFF), static_cast<int>((i * 173) & 0xFF)};
}

void BM_zeq_closest_color(benchmark::State& state) {
  uint32_t i = 0;
  for (auto _ : state) {
    const Request q = request(i++);
    benchmark::DoNotOptimize(pal_closest_color_rgb(__zeq_pal, q.r, q.g, q.b));
  }
}
BENCHMARK(BM_zeq_closest_color);

void BM_zeq_remap_index(benchmark::State& state) {
  uint8_t* other = pal_get_default();
  // Inverts every component in place (0 becomes 255), so the table is built between two differing
  // palettes.
  for (int j = 0; j < 768; ++j) other[j] = static_cast<uint8_t>(255 - other[j]);
  for (auto _ : state) {
    uint8_t* remap = pal_create_remap_index(__zeq_pal, other);
    benchmark::DoNotOptimize(remap);
    // Each call hands back a heap table, so its release is part of the time measured.
    std::free(remap);
  }
  std::free(other);
}
BENCHMARK(BM_zeq_remap_index);

#ifdef PDS_HAVE_ALLEGRO4
// Allegro keeps 6-bit components; the requests are scaled to match.
void allegro_default_palette(PALETTE pal) {
  for (int n = 0; n < 256; ++n) {
    // Dropping two bits maps 0..255 onto 0..63, so 255 becomes 63.
    pal[n].r = __zeq_pal[3 * n] >> 2;
    pal[n].g = __zeq_pal[3 * n + 1] >> 2;
    pal[n].b = __zeq_pal[3 * n + 2] >> 2;
  }
}

void BM_allegro_bestfit_color(benchmark::State& state) {
  PALETTE pal;
  allegro_default_palette(pal);
  uint32_t i = 0;
  for (auto _ : state) {
    const Request q = request(i++);
    benchmark::DoNotOptimize(bestfit_color(pal, q.r >> 2, q.g >> 2, q.b >> 2));
  }
}
BENCHMARK(BM_allegro_bestfit_color);

void BM_allegro_remap_by_bestfit(benchmark::State& state) {
  PALETTE pal;
  allegro_default_palette(pal);
  uint8_t remap[256];
  for (auto _ : state) {
    remap[0] = 0;
    // Entry 0 is fixed, leaving 255 searches a pass. 63 - c is the 6-bit form of the inversion
    // above: 100 inverts to 155, which shifts to 38, and 63 - 25 is also 38.
    for (int n = 255; n >= 1; --n) {
      remap[n] = static_cast<uint8_t>(bestfit_color(pal, 63 - pal[n].r, 63 - pal[n].g, 63 - pal[n].b));
    }
    benchmark::DoNotOptimize(remap);
  }
}
BENCHMARK(BM_allegro_remap_by_bestfit);
#endif

}  // namespace
