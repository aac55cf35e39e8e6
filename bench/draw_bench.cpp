// Drawing primitives and buffer copies side by side with Allegro 4 memory bitmaps,
// SDL2 8-bit surfaces and the C library's memset and memcpy, on the same 320 x 200
// 8-bit pictures. bench/ratios.py turns the JSON output into zeq-to-peer ratios.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "zeq/bblit.h"
#include "zeq/bline.h"
#include "zeq/bmisc.h"
#include "zeq/brect.h"

#include "bench/allegro_peer.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
// The sprite edge also sizes the square cut out by the 64 x 64 blits. With the sprite placed at
// (129, 67) it ends at (192, 130), well inside the 320 x 200 target, so no library has to clip.
constexpr int kSprite = 64;

// ---- The shared pictures ------------------------------------------------------------------

// A 320 x 200 picture of random colours, and two 64 x 64 stencil sources with half
// their pixels 0: a solid disc, and noise.
struct pictures {
  // Pixels lie row after row with no padding, so pixel (x, y) is at y * width + x. The loaders
  // below rely on this layout.
  std::vector<uint8_t> screen, blob, noise;
  pictures() : screen(kWidth * kHeight), blob(kSprite * kSprite), noise(kSprite * kSprite) {
    // The fixed seed and the single generator shared by all three pictures make their contents
    // depend on the order of the draws. Reordering the loops changes the pictures.
    std::mt19937 rng(5);
    // Colours start at 1 because 0 means transparent to the stencil benchmarks. A random 0 inside
    // the disc would add a hole and upset the half-and-half split.
    std::uniform_int_distribution<int> colour(1, 255), coin(0, 1);
    for (uint8_t& p : screen) p = uint8_t(colour(rng));
    for (int y = 0; y < kSprite; ++y)
      for (int x = 0; x < kSprite; ++x) {
        // The centre of 64 pixels numbered 0 to 63 is 31.5, so the disc is symmetric.
        const double dx = x - 31.5, dy = y - 31.5;
        // A disc of area 2048, half of 64 * 64 = 4096, has a squared radius of 2048 / pi, about
        // 652, or a radius of about 25.5 pixels. Its rows give long solid runs, where the noise
        // switches between drawn and skipped pixels at random.
        blob[y * kSprite + x] = dx * dx + dy * dy <= 2048 / 3.14159265 ? uint8_t(colour(rng)) : 0;
        noise[y * kSprite + x] = coin(rng) ? uint8_t(colour(rng)) : 0;
      }
  }
};
const pictures& data() {
  // Built on the first call and shared from then on, so each library copies from identical pixels.
  // The reference stays valid until the program ends.
  static const pictures p;
  return p;
}

// The ends of a fan of 64 lines from the centre, spread evenly round the border.
struct fan_end {
  int x, y;
};
std::vector<fan_end> fan_ends() {
  std::vector<fan_end> ends;
  // Counts each border pixel once: 2 * 319 + 2 * 199 = 1036. Using the full width and height would
  // count the corners twice.
  const int perimeter = 2 * (kWidth - 1) + 2 * (kHeight - 1);
  for (int i = 0; i < 64; ++i) {
    // Walks clockwise from the top left corner, taking one side's length off t until it falls
    // within a side. For i = 20, t = 20 * 1036 / 64 = 323, which is past the top's 319, leaving 4
    // and the end (319, 4). The strict comparisons hand each corner to the side that starts there:
    // i = 32 gives t = 518, which leaves 0 on the bottom side, the corner (319, 199).
    int t = i * perimeter / 64;
    if (t < kWidth - 1) { ends.push_back({t, 0}); continue; }
    t -= kWidth - 1;
    if (t < kHeight - 1) { ends.push_back({kWidth - 1, t}); continue; }
    t -= kHeight - 1;
    if (t < kWidth - 1) { ends.push_back({kWidth - 1 - t, kHeight - 1}); continue; }
    t -= kWidth - 1;
    ends.push_back({0, kHeight - 1 - t});
  }
  return ends;
}

// ---- zeq --------------------------------------------------------------------------------

buffer_rec* zeq_buffer(int w, int h, const std::vector<uint8_t>* from = nullptr) {
  buffer_rec* b = noscreen_buff_init(w, h);
  // Copies the whole vector in one go, so it must hold exactly w * h bytes and the buffer's rows
  // must follow each other without gaps. The caller releases the buffer with buff_free.
  if (from) std::memcpy(b->buffer, from->data(), from->size());
  return b;
}

void BM_fill_zeq(benchmark::State& state) {
  buffer_rec* b = zeq_buffer(kWidth, kHeight);
  int c = 0;
  for (auto _ : state) {
    // The colour changes on each pass, so no fill repeats the one before it. ClobberMemory then
    // makes the compiler assume the pixels are read, which keeps it from dropping the writes.
    buff_fill(b, ++c);
    benchmark::ClobberMemory();
  }
  buff_free(b);
}

void BM_rect_zeq(benchmark::State& state) {
  buffer_rec* b = zeq_buffer(kWidth, kHeight);
  int c = 0;
  for (auto _ : state) {
    // Columns 110 to 209 and rows 50 to 149, both ends included, make 100 x 100 pixels. The SDL
    // peer has to say this as a corner plus a width and height.
    buff_draw_rect(b, 110, 50, 209, 149, ++c);
    benchmark::ClobberMemory();
  }
  buff_free(b);
}

void BM_hline_zeq(benchmark::State& state) {
  buffer_rec* b = zeq_buffer(kWidth, kHeight);
  int c = 0;
  for (auto _ : state) {
    // Row 100 from x = 10 to x = 309, 300 pixels counting both ends. The SDL peer draws the same
    // run as a rectangle one pixel high.
    buff_draw_h_line(b, 10, 100, 309, ++c);
    benchmark::ClobberMemory();
  }
  buff_free(b);
}

void BM_line_fan_zeq(benchmark::State& state) {
  buffer_rec* b = zeq_buffer(kWidth, kHeight);
  const std::vector<fan_end> ends = fan_ends();
  int c = 0;
  for (auto _ : state) {
    ++c;
    // One pass is all 64 lines, so the reported time is for the whole fan and not for a single
    // line. The peers loop the same way, and the ends are worked out before timing starts.
    for (const fan_end& e : ends) buff_draw_line(b, kWidth / 2, kHeight / 2, e.x, e.y, c);
    benchmark::ClobberMemory();
  }
  buff_free(b);
}

void BM_blit_full_zeq(benchmark::State& state) {
  buffer_rec* s = zeq_buffer(kWidth, kHeight, &data().screen);
  buffer_rec* d = zeq_buffer(kWidth, kHeight);
  for (auto _ : state) {
    // The last four arguments are the source's corners, not a size, hence the - 1 on the width and
    // height.
    buff_blit_buff_to(d, 0, 0, s, 0, 0, kWidth - 1, kHeight - 1);
    benchmark::ClobberMemory();
  }
  buff_free(s);
  buff_free(d);
}

void BM_blit_64_zeq(benchmark::State& state) {
  buffer_rec* s = zeq_buffer(kWidth, kHeight, &data().screen);
  buffer_rec* d = zeq_buffer(kWidth, kHeight);
  for (auto _ : state) {
    // Takes source columns 17 to 80 and rows 33 to 96. The peers must use the same offsets, since
    // where a row starts in memory can affect the speed of a copy.
    buff_blit_buff_to(d, 129, 67, s, 17, 33, 17 + kSprite - 1, 33 + kSprite - 1);
    benchmark::ClobberMemory();
  }
  buff_free(s);
  buff_free(d);
}

void stencil_zeq(benchmark::State& state, const std::vector<uint8_t>& sprite) {
  buffer_rec* s = zeq_buffer(kSprite, kSprite, &sprite);
  // The target starts as the random screen, as it does for the peers. After the first pass the
  // stencil writes the same pixels again, but the work per pass stays the same.
  buffer_rec* d = zeq_buffer(kWidth, kHeight, &data().screen);
  for (auto _ : state) {
    buff_stencil_buff_to(d, 129, 67, s, 0, 0, kSprite - 1, kSprite - 1);
    benchmark::ClobberMemory();
  }
  buff_free(s);
  buff_free(d);
}
void BM_stencil_blob_zeq(benchmark::State& state) { stencil_zeq(state, data().blob); }
void BM_stencil_noise_zeq(benchmark::State& state) { stencil_zeq(state, data().noise); }

// ---- The C library: the memory limit for the whole-buffer fill and blit -----------------------

void BM_fill_memset(benchmark::State& state) {
  std::vector<uint8_t> d(kWidth * kHeight);
  int c = 0;
  for (auto _ : state) {
    std::memset(d.data(), ++c & 0xFF, d.size());
    benchmark::ClobberMemory();
  }
}

void BM_blit_full_memcpy(benchmark::State& state) {
  std::vector<uint8_t> d(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(d.data(), data().screen.data(), d.size());
    benchmark::ClobberMemory();
  }
}

// ---- SDL2: 8-bit surfaces sharing one palette, so copies need no colour mapping ----------------

struct sdl_surfaces {
  // Each surface made here holds its own reference to the palette, and the destructor drops only
  // this struct's. The benchmarks free their surfaces before the struct goes out of scope.
  SDL_Palette* palette = SDL_AllocPalette(256);
  SDL_Surface* make(int w, int h, const std::vector<uint8_t>* from = nullptr) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_SetSurfacePalette(s, palette);
    // Copied row by row because SDL may pad rows, making the pitch larger than w.
    if (from)
      for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, from->data() + y * w, w);
    return s;
  }
  ~sdl_surfaces() { SDL_FreePalette(palette); }
};

void BM_fill_sdl(benchmark::State& state) {
  sdl_surfaces sdl;
  SDL_Surface* s = sdl.make(kWidth, kHeight);
  Uint32 c = 0;
  for (auto _ : state) {
    SDL_FillRect(s, nullptr, ++c & 0xFF);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(s);
}

void BM_rect_sdl(benchmark::State& state) {
  sdl_surfaces sdl;
  SDL_Surface* s = sdl.make(kWidth, kHeight);
  const SDL_Rect r{110, 50, 100, 100};
  Uint32 c = 0;
  for (auto _ : state) {
    SDL_FillRect(s, &r, ++c & 0xFF);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(s);
}

void BM_hline_sdl(benchmark::State& state) {
  sdl_surfaces sdl;
  SDL_Surface* s = sdl.make(kWidth, kHeight);
  const SDL_Rect r{10, 100, 300, 1};
  Uint32 c = 0;
  for (auto _ : state) {
    SDL_FillRect(s, &r, ++c & 0xFF);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(s);
}

// SDL draws lines into a surface only through its software renderer.
void BM_line_fan_sdl(benchmark::State& state) {
  sdl_surfaces sdl;
  SDL_Surface* s = sdl.make(kWidth, kHeight);
  // The renderer takes RGB colours and looks up the closest palette entry. With this grey ramp (c,
  // c, c) maps exactly to index c, whereas a new SDL palette is all white and could not tell the
  // colours apart.
  for (int i = 0; i < 256; ++i) sdl.palette->colors[i] = SDL_Color{Uint8(i), Uint8(i), Uint8(i), 255};
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  if (!r) {
    state.SkipWithError(SDL_GetError());
    SDL_FreeSurface(s);
    return;
  }
  const std::vector<fan_end> ends = fan_ends();
  Uint8 c = 0;
  for (auto _ : state) {
    ++c;
    SDL_SetRenderDrawColor(r, c, c, c, 255);
    for (const fan_end& e : ends) SDL_RenderDrawLine(r, kWidth / 2, kHeight / 2, e.x, e.y);
    // The renderer may queue draw calls. Without the flush the loop could time the queueing and
    // not the drawing.
    SDL_RenderFlush(r);
    benchmark::ClobberMemory();
  }
  // The renderer draws into the surface, so it has to go first.
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(s);
}

void blit_sdl(benchmark::State& state, const std::vector<uint8_t>& from, int sw, int sh,
              SDL_Rect source, int x, int y, bool colour_key) {
  sdl_surfaces sdl;
  SDL_Surface* s = sdl.make(sw, sh, &from);
  SDL_Surface* d = sdl.make(kWidth, kHeight, &data().screen);
  // Makes index 0 transparent, matching the zeros in the stencil sources. It is set once, outside
  // the timed loop.
  if (colour_key) SDL_SetColorKey(s, SDL_TRUE, 0);
  for (auto _ : state) {
    // SDL_BlitSurface writes the clipped rectangle back into its target argument, so each pass
    // starts from a new one. The width and height given here are ignored.
    SDL_Rect at{x, y, 0, 0};
    SDL_BlitSurface(s, &source, d, &at);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(s);
  SDL_FreeSurface(d);
}
void BM_blit_full_sdl(benchmark::State& state) {
  blit_sdl(state, data().screen, kWidth, kHeight, {0, 0, kWidth, kHeight}, 0, 0, false);
}
void BM_blit_64_sdl(benchmark::State& state) {
  blit_sdl(state, data().screen, kWidth, kHeight, {17, 33, kSprite, kSprite}, 129, 67, false);
}
void BM_stencil_blob_sdl(benchmark::State& state) {
  blit_sdl(state, data().blob, kSprite, kSprite, {0, 0, kSprite, kSprite}, 129, 67, true);
}
void BM_stencil_noise_sdl(benchmark::State& state) {
  blit_sdl(state, data().noise, kSprite, kSprite, {0, 0, kSprite, kSprite}, 129, 67, true);
}

// ---- Allegro 4: 8-bit memory bitmaps, no graphics driver ---------------------------------------

#ifdef PDS_HAVE_ALLEGRO4
BITMAP* allegro_bitmap(int w, int h, const std::vector<uint8_t>* from = nullptr) {
  // Asks for 8 bits explicitly, so the result does not depend on Allegro's current colour depth. A
  // new bitmap's contents are undefined, hence the clear that follows.
  BITMAP* b = create_bitmap_ex(8, w, h);
  clear_to_color(b, 0);
  if (from)
    for (int y = 0; y < h; ++y) std::memcpy(b->line[y], from->data() + y * w, w);
  return b;
}

void BM_fill_allegro(benchmark::State& state) {
  // Allegro must be installed before any bitmap is created. Each Allegro benchmark calls this
  // itself, so any of them can be run alone; after the first call it only returns the stored
  // result.
  allegro_ready();
  BITMAP* b = allegro_bitmap(kWidth, kHeight);
  int c = 0;
  for (auto _ : state) {
    clear_to_color(b, ++c & 0xFF);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(b);
}

void BM_rect_allegro(benchmark::State& state) {
  allegro_ready();
  BITMAP* b = allegro_bitmap(kWidth, kHeight);
  int c = 0;
  for (auto _ : state) {
    rectfill(b, 110, 50, 209, 149, ++c & 0xFF);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(b);
}

void BM_hline_allegro(benchmark::State& state) {
  allegro_ready();
  BITMAP* b = allegro_bitmap(kWidth, kHeight);
  int c = 0;
  for (auto _ : state) {
    hline(b, 10, 100, 309, ++c & 0xFF);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(b);
}

void BM_line_fan_allegro(benchmark::State& state) {
  allegro_ready();
  BITMAP* b = allegro_bitmap(kWidth, kHeight);
  const std::vector<fan_end> ends = fan_ends();
  int c = 0;
  for (auto _ : state) {
    c = (c + 1) & 0xFF;
    for (const fan_end& e : ends) line(b, kWidth / 2, kHeight / 2, e.x, e.y, c);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(b);
}

void blit_allegro(benchmark::State& state, const std::vector<uint8_t>& from, int sw, int sh, int sx,
                  int sy, int w, int h, int x, int y, bool masked) {
  allegro_ready();
  BITMAP* s = allegro_bitmap(sw, sh, &from);
  BITMAP* d = allegro_bitmap(kWidth, kHeight, &data().screen);
  for (auto _ : state) {
    // Allegro takes the source corner, the target corner and then a size. In 8-bit bitmaps
    // masked_blit skips pixels of colour 0, the counterpart of SDL's colour key.
    if (masked) masked_blit(s, d, sx, sy, x, y, w, h);
    else blit(s, d, sx, sy, x, y, w, h);
    benchmark::ClobberMemory();
  }
  destroy_bitmap(s);
  destroy_bitmap(d);
}
void BM_blit_full_allegro(benchmark::State& state) {
  blit_allegro(state, data().screen, kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0, false);
}
void BM_blit_64_allegro(benchmark::State& state) {
  blit_allegro(state, data().screen, kWidth, kHeight, 17, 33, kSprite, kSprite, 129, 67, false);
}
void BM_stencil_blob_allegro(benchmark::State& state) {
  blit_allegro(state, data().blob, kSprite, kSprite, 0, 0, kSprite, kSprite, 129, 67, true);
}
void BM_stencil_noise_allegro(benchmark::State& state) {
  blit_allegro(state, data().noise, kSprite, kSprite, 0, 0, kSprite, kSprite, 129, 67, true);
}
#endif

}  // namespace

// Each operation's zeq row first, then its peers.
BENCHMARK(BM_fill_zeq);
// The function's name becomes the row's name in the output, so renaming a benchmark also changes
// what bench/ratios.py reads.
BENCHMARK(BM_fill_memset);
BENCHMARK(BM_fill_sdl);
BENCHMARK(BM_rect_zeq);
BENCHMARK(BM_rect_sdl);
BENCHMARK(BM_hline_zeq);
BENCHMARK(BM_hline_sdl);
BENCHMARK(BM_line_fan_zeq);
BENCHMARK(BM_line_fan_sdl);
BENCHMARK(BM_blit_full_zeq);
BENCHMARK(BM_blit_full_memcpy);
BENCHMARK(BM_blit_full_sdl);
BENCHMARK(BM_blit_64_zeq);
BENCHMARK(BM_blit_64_sdl);
BENCHMARK(BM_stencil_blob_zeq);
BENCHMARK(BM_stencil_blob_sdl);
BENCHMARK(BM_stencil_noise_zeq);
BENCHMARK(BM_stencil_noise_sdl);
#ifdef PDS_HAVE_ALLEGRO4
// Without Allegro 4 these rows are absent from the results, while the zeq, C library and SDL rows
// stay the same.
BENCHMARK(BM_fill_allegro);
BENCHMARK(BM_rect_allegro);
BENCHMARK(BM_hline_allegro);
BENCHMARK(BM_line_fan_allegro);
BENCHMARK(BM_blit_full_allegro);
BENCHMARK(BM_blit_64_allegro);
BENCHMARK(BM_stencil_blob_allegro);
BENCHMARK(BM_stencil_noise_allegro);
#endif
