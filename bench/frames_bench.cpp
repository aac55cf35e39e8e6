// Many distinct frames a picture, against the peers: 1, 50, 200 or 1000 sprites, each showing a
// frame of its own (32 x 32 or 64 x 64, a disc of half the square with colours of its own), drawn
// into a 320 x 200 picture, or saved, drawn and restored as a game does it. Ours draws them with
// buff_draw_all_sprites (and buff_save_all_sprites, buff_rest_all_sprites), SDL2 with colour-keyed
// RLE surfaces and SDL_BlitSurface, Allegro 4 with draw_rle_sprite; the peers save and restore
// each sprite's rectangle with a plain blit. The time is that of one picture.
#include "bench/allegro_peer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zeq/bmisc.h"
#include "zeq/bsprite.h"
#include "zeq/sprite.h"
#include "zeq/spriteio.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

enum Work { draw = 0, save_draw_restore = 1 };

// Frame k: a disc covering about half the square, whose radius and colours depend on k, so that
// no two frames' code streams are alike.
std::vector<uint8_t> frame_pixels(int side, int k) {
  std::vector<uint8_t> pixels(side * side);
  const double radius_sq = (0.45 + 0.1 * (k % 7) / 7.0) * side * side / 3.14159265358979;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = x - side / 2.0 + 0.5 + (k % 3), dy = y - side / 2.0 + 0.5;
      const bool in = dx * dx + dy * dy <= radius_sq;
      pixels[y * side + x] = in ? static_cast<uint8_t>(1 + (x * 7 + y * 13 + k) % 255) : 0;
    }
  return pixels;
}

// Where sprite k stands: wholly inside the picture, spread over it.
struct place {
  int x, y;
};
place place_of(int side, int k) {
  return {static_cast<int>((k * 97u) % (kWidth - side + 1)), static_cast<int>((k * 61u) % (kHeight - side + 1))};
}

void label(benchmark::State& state, const char* who, int side, int count, Work work) {
  state.SetLabel(std::string(who) + " " + std::to_string(count) + " frames of " + std::to_string(side) +
                 (work == draw ? ", draw" : ", save + draw + restore"));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// ---- Ours ---------------------------------------------------------------------------------------

void BM_frames_zeq(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  const auto work = static_cast<Work>(state.range(2));
  sprite_system* sys = sprite_init(count, count);
  buffer_rec* buff = buff_init(kWidth, kHeight);
  FILE* fp = std::tmpfile();
  const uint8_t head[] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  std::fwrite(head, 1, sizeof head, fp);
  for (int k = 0; k < count; ++k) {
    const uint8_t size[] = {static_cast<uint8_t>(side), static_cast<uint8_t>(side)};
    std::fwrite(size, 1, sizeof size, fp);
    const std::vector<uint8_t> pixels = frame_pixels(side, k);
    std::fwrite(pixels.data(), 1, pixels.size(), fp);
    std::fputc(0, fp);
  }
  std::rewind(fp);
  sprite_load_fp(fp, sys);
  std::fclose(fp);
  for (int k = 0; k < count; ++k) {
    const place at = place_of(side, k);
    sprite_set_xy(sys, k, at.x, at.y);
    sprite_set_an_frame(sys, k, k);
    sprite_turn_on(sys, k);
  }
  for (auto _ : state) {
    if (work == draw) {
      buff_draw_all_sprites(sys, buff);
    } else {
      buff_save_all_sprites(sys, buff);
      buff_draw_all_sprites(sys, buff);
      buff_rest_all_sprites(sys, buff);
    }
    benchmark::DoNotOptimize(buff->buffer);
    benchmark::ClobberMemory();
  }
  label(state, "zeq", side, count, work);
  buff_free(buff);
  sprite_free(sys);
}

// ---- SDL2 -------------------------------------------------------------------------------------

void BM_frames_sdl(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  const auto work = static_cast<Work>(state.range(2));
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 8, SDL_PIXELFORMAT_INDEX8);
  std::vector<SDL_Surface*> frames, backs;
  for (int k = 0; k < count; ++k) {
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, side, side, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_SetSurfacePalette(src, dst->format->palette);  // one palette: a plain copy, no colour mapping
    const std::vector<uint8_t> pixels = frame_pixels(side, k);
    for (int y = 0; y < side; ++y)
      std::copy_n(pixels.data() + y * side, side, static_cast<uint8_t*>(src->pixels) + y * src->pitch);
    SDL_SetColorKey(src, SDL_TRUE, 0);
    SDL_SetSurfaceRLE(src, 1);
    const place at = place_of(side, k);
    SDL_Rect where{at.x, at.y, side, side};
    SDL_BlitSurface(src, nullptr, dst, &where);  // the first blit builds the RLE form
    frames.push_back(src);
    SDL_Surface* back = SDL_CreateRGBSurfaceWithFormat(0, side, side, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_SetSurfacePalette(back, dst->format->palette);
    backs.push_back(back);
  }
  for (auto _ : state) {
    if (work == save_draw_restore) {
      for (int k = 0; k < count; ++k) {
        const place at = place_of(side, k);
        SDL_Rect from{at.x, at.y, side, side};
        SDL_BlitSurface(dst, &from, backs[k], nullptr);
      }
    }
    for (int k = 0; k < count; ++k) {
      const place at = place_of(side, k);
      SDL_Rect where{at.x, at.y, side, side};
      SDL_BlitSurface(frames[k], nullptr, dst, &where);
    }
    if (work == save_draw_restore) {
      for (int k = 0; k < count; ++k) {
        const place at = place_of(side, k);
        SDL_Rect where{at.x, at.y, side, side};
        SDL_BlitSurface(backs[k], nullptr, dst, &where);
      }
    }
    benchmark::DoNotOptimize(dst->pixels);
    benchmark::ClobberMemory();
  }
  label(state, "SDL_BlitSurface RLE", side, count, work);
  for (SDL_Surface* s : frames) SDL_FreeSurface(s);
  for (SDL_Surface* s : backs) SDL_FreeSurface(s);
  SDL_FreeSurface(dst);
}

// ---- Allegro 4 ------------------------------------------------------------------------------------

#ifdef PDS_HAVE_ALLEGRO4
void BM_frames_allegro(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  const auto work = static_cast<Work>(state.range(2));
  if (!allegro_ready()) {
    state.SkipWithError("Allegro did not start");
    return;
  }
  BITMAP* dst = create_bitmap_ex(8, kWidth, kHeight);
  clear_bitmap(dst);
  std::vector<RLE_SPRITE*> frames;
  std::vector<BITMAP*> backs;
  for (int k = 0; k < count; ++k) {
    BITMAP* bmp = create_bitmap_ex(8, side, side);
    const std::vector<uint8_t> pixels = frame_pixels(side, k);
    for (int y = 0; y < side; ++y) std::copy_n(pixels.data() + y * side, side, bmp->line[y]);
    frames.push_back(get_rle_sprite(bmp));
    destroy_bitmap(bmp);
    backs.push_back(create_bitmap_ex(8, side, side));
  }
  for (auto _ : state) {
    if (work == save_draw_restore) {
      for (int k = 0; k < count; ++k) {
        const place at = place_of(side, k);
        blit(dst, backs[k], at.x, at.y, 0, 0, side, side);
      }
    }
    for (int k = 0; k < count; ++k) {
      const place at = place_of(side, k);
      draw_rle_sprite(dst, frames[k], at.x, at.y);
    }
    if (work == save_draw_restore) {
      for (int k = 0; k < count; ++k) {
        const place at = place_of(side, k);
        blit(backs[k], dst, 0, 0, at.x, at.y, side, side);
      }
    }
    benchmark::DoNotOptimize(dst->line[0]);
    benchmark::ClobberMemory();
  }
  label(state, "Allegro draw_rle_sprite", side, count, work);
  for (RLE_SPRITE* r : frames) destroy_rle_sprite(r);
  for (BITMAP* b : backs) destroy_bitmap(b);
  destroy_bitmap(dst);
}
#endif

// Every peer on every case: frame side, number of frames, work.
void cases(benchmark::internal::Benchmark* b) {
  for (int side : {32, 64})
    for (int count : {1, 50, 200, 1000})
      for (int work : {draw, save_draw_restore}) b->Args({side, count, work});
}

}  // namespace

BENCHMARK(BM_frames_zeq)->Apply(cases);
BENCHMARK(BM_frames_sdl)->Apply(cases);
#ifdef PDS_HAVE_ALLEGRO4
BENCHMARK(BM_frames_allegro)->Apply(cases);
#endif
