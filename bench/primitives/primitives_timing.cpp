// The library's drawing primitives timed by a plain loop, the same program natively
// and in the web build (under node, whose engine is the browser's), so that the two
// can be compared figure for figure: Google Benchmark does not build with emscripten.
//
//   build/bench/primitives/primitives_timing                   native
//   node build-web/bench/primitives/primitives_timing.js       the web build
//
// Each line is one primitive on a 320 x 200 picture: nanoseconds a call, the median of
// 9 rounds of at least 50 ms each. bench/primitives/compare.mjs runs both and prints
// their ratio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zeq/bblit.h"
#include "zeq/bmisc.h"
#include "zeq/brect.h"
#include "zeq/bsprite.h"
#include "zeq/sprite.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kRounds = 9;
constexpr double kRoundSeconds = 0.05;

using Clock = std::chrono::steady_clock;

volatile uint8_t sink;  // keeps the drawing from being optimised away

// The median nanoseconds a call of `work`, over rounds long enough to time.
template <typename Work>
double time_per_call(buffer_rec* target, Work work) {
  long calls = 1;
  for (;;) {  // how many calls make a round
    const auto start = Clock::now();
    for (long i = 0; i < calls; ++i) work();
    if (std::chrono::duration<double>(Clock::now() - start).count() >= kRoundSeconds) break;
    calls *= 2;
  }
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    for (long i = 0; i < calls; ++i) work();
    rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls);
    sink = target->buffer[round];
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[kRounds / 2];
}

// A 64 x 64 frame's pixels: non-zero inside a disc covering half of it, or everywhere.
void paint_frame(buffer_rec* b, int side, bool blob) {
  const double radius_sq = 0.5 * side * side / 3.14159265358979;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = x - side / 2.0 + 0.5, dy = y - side / 2.0 + 0.5;
      const bool in = !blob || dx * dx + dy * dy <= radius_sq;
      b->buffer[y * b->width + x] = in ? static_cast<uint8_t>(1 + (x * 7 + y * 13) % 255) : 0;
    }
}

}  // namespace

int main() {
  buffer_rec* screen = buff_init(kWidth, kHeight);
  buffer_rec* picture = buff_init(kWidth, kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) picture->buffer[i] = static_cast<uint8_t>(1 + i * 31 % 255);
  buffer_rec* stencil = buff_init(64, 64);
  paint_frame(stencil, 64, true);

  // Frames 0 and 1: a 32 x 32 blob and a 64 x 64 opaque square; sprite 0 shows a frame.
  sprite_system* sprites = sprite_init(1, 2);
  buffer_rec* frame = buff_init(64, 64);
  buff_clear(frame);
  paint_frame(frame, 32, true);
  sprite_build_from_buff(sprites, 0, frame, 0, 0, 31, 31);
  paint_frame(frame, 64, false);
  sprite_build_from_buff(sprites, 1, frame, 0, 0, 63, 63);
  sprite_turn_on(sprites, 0);

  struct Line {
    const char* name;
    double ns;
  };
  std::vector<Line> lines;
  auto sprite_at = [&](int frame_number, int x, int y) {
    sprite_set_an_frame(sprites, 0, frame_number);
    sprite_set_xy(sprites, 0, x, y);
  };
  sprite_at(0, 100, 60);
  lines.push_back({"sprite draw, 32 x 32 blob", time_per_call(screen, [&] { buff_draw_sprite(sprites, 0, screen); })});
  sprite_at(1, 100, 60);
  lines.push_back({"sprite draw, 64 x 64 opaque", time_per_call(screen, [&] { buff_draw_sprite(sprites, 0, screen); })});
  sprite_at(1, kWidth - 32, 60);
  lines.push_back({"sprite draw, 64 x 64 cut at the edge", time_per_call(screen, [&] { buff_draw_sprite(sprites, 0, screen); })});
  lines.push_back({"fill, 320 x 200", time_per_call(screen, [&] { buff_fill(screen, 7); })});
  lines.push_back({"rectangle, 100 x 80", time_per_call(screen, [&] { buff_draw_rect(screen, 50, 40, 149, 119, 9); })});
  lines.push_back({"stencil, 64 x 64 half clear", time_per_call(screen, [&] {
                     buff_stencil_buff_to(screen, 100, 60, stencil, 0, 0, 63, 63);
                   })});
  lines.push_back({"copy, 320 x 200", time_per_call(screen, [&] {
                     buff_blit_buff_to(screen, 0, 0, picture, 0, 0, kWidth - 1, kHeight - 1);
                   })});
  for (const Line& line : lines) std::printf("%-40s %10.1f ns\n", line.name, line.ns);

  sprite_free(sprites);
  buff_free(frame);
  buff_free(stencil);
  buff_free(picture);
  buff_free(screen);
  return 0;
}
