// The game's two loops against what bounds them, the bare full-screen present: one
// pass of the menu loop (six entries drawn, the whole screen presented, the key
// queue polled) and one whole play picture (update, save all, draw all, present,
// restore all, move). The machine runs unthrottled. Beside the play picture runs
// its bound: the same pictures' pixel moves written out by hand, with nothing but
// the present left to the library. At the end the ratios to the bare present are
// printed; the play picture's goal is at most 1.1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "game/szeqgrph.h"
#include "vpc/observe.h"
#include "zeq/zeq.h"

namespace {

constexpr int kFrameWidth = 11, kFrameHeight = 10;  // the size of the game's own character

// One machine with the screen set up and the keyboard handler in, for the whole run.
buffer_rec* game_screen() {
  static buffer_rec* picture = [] {
    vpc::Settings settings;
    settings.host = "none";
    settings.speed = vpc::Speed::unthrottled;
    vpc::machine_boot(settings);
    screen_set_video_mode();
    kb_init();
    buffer_rec* b = buff_init(320, 200);
    buff_clear(b);
    // Glyphs of a striped font, so that overwrite text writes both colours.
    for (int i = 0; i < 4096; ++i) charset[i] = static_cast<unsigned char>(0x5A ^ i);
    return b;
  }();
  return picture;
}

void BM_present_bare(benchmark::State& state) {
  buffer_rec* screen = game_screen();
  for (auto _ : state) {
    screen_blit_fs_buffer(screen);
    benchmark::ClobberMemory();
  }
}

void BM_menu_pass(benchmark::State& state) {
  buffer_rec* screen = game_screen();
  static const char* const entries[6] = {"NEW GAME", "OPTIONS", "LOAD GAME", "STORY", "CREDITS", "QUIT"};
  int selection = 0;
  for (auto _ : state) {
    for (int entry = 0; entry < 6; ++entry) {
      outtextxy(entries[entry], 8, 92 + 10 * entry, 32, entry == selection ? 0 : 7, 1, screen);
    }
    screen_blit_fs_buffer(screen);
    benchmark::DoNotOptimize(kb_get_next_code());
    benchmark::ClobberMemory();
  }
}

// The play character: two sprites of 11 x 10 frames with a transparent border,
// walking to and fro across the middle of the screen.
struct play_character {
  buffer_rec* frames = buff_init(4 * kFrameWidth, kFrameHeight);
  sprite_system* sys = sprite_init(4, 64);
  int32_t lower_frames[5] = {1, 2, 3, 2, 1};
  int32_t upper_frames[1] = {0};
  int x = 0, step = 1;
  play_character() {
    buff_clear(frames);
    for (int f = 0; f < 4; ++f) {
      for (int y = 1; y < kFrameHeight - 1; ++y) {
        for (int x = 1; x < kFrameWidth - 1; ++x) frames->offset[y][f * kFrameWidth + x] = static_cast<uint8_t>(10 + f + x);
      }
    }
    for (int f = 0; f < 4; ++f) {
      sprite_build_from_buff(sys, f, frames, f * kFrameWidth, 0, f * kFrameWidth + kFrameWidth - 1, kFrameHeight - 1);
    }
    sprite_set_anim_info(sys, 1, 2, 5, lower_frames);
    sprite_set_anim_info(sys, 0, 2, 1, upper_frames);
    sprite_turn_on(sys, 0);
    sprite_turn_on(sys, 1);
  }
  ~play_character() {
    sprite_free(sys);
    buff_free(frames);
  }
  void move() {
    if (x == 300 || x == -10) step = -step;
    x += step;
    sprite_set_xy(sys, 0, x, 80);
    sprite_set_xy(sys, 1, x, 90);
  }
};

// Pictures of the play loop: update, save all, draw all, present, restore all, move;
// without the present, what play adds to the bare present.
template <bool kPresent>
void play_pictures(benchmark::State& state) {
  buffer_rec* screen = game_screen();
  play_character character;
  buff_clear(screen);
  for (auto _ : state) {
    sprite_update_all_anim_and_move(character.sys);
    buff_save_all_sprites(character.sys, screen);
    buff_draw_all_sprites(character.sys, screen);
    if (kPresent) screen_blit_fs_buffer(screen);
    buff_rest_all_sprites(character.sys, screen);
    character.move();
    benchmark::ClobberMemory();
  }
}
void BM_play_picture(benchmark::State& state) { play_pictures<true>(state); }
void BM_play_picture_unpresented(benchmark::State& state) { play_pictures<false>(state); }

// What any code could do for the same pictures: the character's frames, the same walk and
// animation, their opaque runs known in advance (rows 1 to 8, columns 1 to 9 of every frame)
// and copied with no check, no trace and no code stream: the pixels under both sprites saved,
// both drawn, the screen presented by the same call as the play picture's, the pixels put
// back. A sprite at the left edge has its runs cut there, as the library's clipping does.
struct hand_character {
  static constexpr int kFirstRow = 1, kRows = kFrameHeight - 2, kFirstColumn = 1, kColumns = kFrameWidth - 2;
  uint8_t pixels[4][kFrameHeight][kFrameWidth] = {};
  uint8_t store[2][kRows * kColumns] = {};
  int lower_frames[5] = {1, 2, 3, 2, 1};
  int lower_entry = 0, lower_countdown = 2;
  int x = 0, step = 1;
  int frame[2] = {0, 1};  // of the sprite at y 80 and the one at y 90
  explicit hand_character(const play_character& c) {
    for (int f = 0; f < 4; ++f)
      for (int y = 0; y < kFrameHeight; ++y)
        std::memcpy(pixels[f][y], c.frames->offset[y] + f * kFrameWidth, kFrameWidth);
  }
  // Up to 16 bytes as two moves that may overlap, as a run copy of known small size is made.
  static void copy_small(uint8_t* dst, const uint8_t* src, int n) {
    if (n >= 8) {
      uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + n - 8, 8);
      std::memcpy(dst, &a, 8);
      std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + n - 4, 4);
      std::memcpy(dst, &a, 4);
      std::memcpy(dst + n - 4, &b, 4);
    } else {
      for (int i = 0; i < n; ++i) dst[i] = src[i];
    }
  }
  // The columns of a run still on the screen at this x: the walk never reaches the right edge.
  int visible_from() const { return std::max(kFirstColumn, -x); }
  enum class Op { save, draw, rest };
  template <Op kOp>
  void put(uint8_t* screen, int sprite, int y) {
    const int from = visible_from(), n = kFirstColumn + kColumns - from;
    if (n <= 0) return;
    uint8_t* st = store[sprite];
    for (int r = kFirstRow; r < kFirstRow + kRows; ++r) {
      uint8_t* out = screen + (y + r) * 320 + x + from;
      if (kOp == Op::save) copy_small(st, out, n);
      else if (kOp == Op::draw) copy_small(out, &pixels[frame[sprite]][r][from], n);
      else copy_small(out, st, n);
      st += n;
    }
  }
  void update() {  // the lower sprite's list at rate 2 in countdown mode; the upper one keeps frame 0
    if (--lower_countdown == 0) {
      lower_countdown = 2;
      lower_entry = lower_entry == 4 ? 0 : lower_entry + 1;
      frame[1] = lower_frames[lower_entry];
    }
  }
  void move() {
    if (x == 300 || x == -10) step = -step;
    x += step;
  }
};

template <bool kPresent>
void hand_pictures(benchmark::State& state) {
  buffer_rec* screen = game_screen();
  play_character character;
  hand_character hand(character);
  buff_clear(screen);
  uint8_t* const pixels = screen->buffer;
  // The store is memory, as the library's stores are, and without the present the draw is
  // still made: a clobber stands where the present would read the picture.
  benchmark::DoNotOptimize(hand);
  for (auto _ : state) {
    hand.update();
    hand.put<hand_character::Op::save>(pixels, 0, 80);
    hand.put<hand_character::Op::save>(pixels, 1, 90);
    hand.put<hand_character::Op::draw>(pixels, 0, 80);
    hand.put<hand_character::Op::draw>(pixels, 1, 90);
    if (kPresent) screen_blit_fs_buffer(screen);
    else benchmark::ClobberMemory();
    hand.put<hand_character::Op::rest>(pixels, 0, 80);
    hand.put<hand_character::Op::rest>(pixels, 1, 90);
    hand.move();
    benchmark::ClobberMemory();
  }
}
void BM_play_bound(benchmark::State& state) { hand_pictures<true>(state); }
void BM_play_bound_unpresented(benchmark::State& state) { hand_pictures<false>(state); }

BENCHMARK(BM_present_bare);
BENCHMARK(BM_menu_pass);
BENCHMARK(BM_play_picture);
BENCHMARK(BM_play_picture_unpresented);
BENCHMARK(BM_play_bound);
BENCHMARK(BM_play_bound_unpresented);

// Keeps each benchmark's time per iteration for the ratios: the median when the
// runs are repeated, else the single run's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        nanoseconds[name] = ns;
        medians[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !medians[name]) {
        nanoseconds[name] = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::map<std::string, bool> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.nanoseconds["BM_present_bare"];
  if (bare > 0) {
    for (const char* name : {"BM_menu_pass", "BM_play_picture", "BM_play_bound"}) {
      if (reporter.nanoseconds.count(name) != 0) {
        std::printf("%s / BM_present_bare = %.3f\n", name, reporter.nanoseconds[name] / bare);
      }
    }
    std::printf("goal: BM_play_picture / BM_present_bare at most 1.100"
                " (BM_play_bound: the same pictures by hand, what any code could reach)\n");
  }
  benchmark::Shutdown();
  return 0;
}
