// The game's two loops against what bounds them, the bare full-screen present: one
// pass of the menu loop (six entries drawn, the whole screen presented, the key
// queue polled) and one whole play picture (update, save all, draw all, present,
// restore all, move). The machine runs unthrottled. At the end the two ratios to
// the bare present are printed; the play picture's goal is at most 1.1.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "game/szeqgrph.h"
#include "platform/host.h"
#include "zeq/zeq.h"

namespace {

constexpr int kFrameWidth = 11, kFrameHeight = 10;  // the size of the game's own character

// One machine with the screen set up and the keyboard handler in, for the whole run.
buffer_rec* game_screen() {
  static buffer_rec* picture = [] {
    pc::Settings settings;
    settings.host = "none";
    settings.speed = pc::Speed::unthrottled;
    pc::machine_boot(settings);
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

BENCHMARK(BM_present_bare);
BENCHMARK(BM_menu_pass);
BENCHMARK(BM_play_picture);
BENCHMARK(BM_play_picture_unpresented);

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
    for (const char* name : {"BM_menu_pass", "BM_play_picture"}) {
      if (reporter.nanoseconds.count(name) != 0) {
        std::printf("%s / BM_present_bare = %.3f\n", name, reporter.nanoseconds[name] / bare);
      }
    }
    std::printf("goal: BM_play_picture / BM_present_bare at most 1.100\n");
  }
  benchmark::Shutdown();
  return 0;
}
