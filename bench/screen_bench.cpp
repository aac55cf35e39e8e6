// Presenting a whole screen and filling a whole buffer, side by side with the bare
// memory operations they come down to: a 64000-byte memcpy and a memset.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vpc/observe.h"
#include "zeq/blit.h"
#include "zeq/bmisc.h"
#include "zeq/jerror.h"
#include "zeq/misc.h"

namespace {

// One unthrottled machine with the screen in the linear mode, for the whole run.
buffer_rec* screen_ready_picture() {
  static buffer_rec* picture = [] {
    vpc::Settings settings;
    settings.host = "none";
    settings.speed = vpc::Speed::unthrottled;
    vpc::machine_boot(settings);
    __zeq_debug_level = 0;
    screen_set_video_mode();
    buffer_rec* b = buff_init(320, 200);
    for (int i = 0; i < 64000; ++i) b->buffer[i] = static_cast<uint8_t>(i * 31);
    return b;
  }();
  return picture;
}

void BM_screen_blit_fs_buffer(benchmark::State& state) {
  buffer_rec* picture = screen_ready_picture();
  for (auto _ : state) {
    screen_blit_fs_buffer(picture);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

void BM_memcpy_64000(benchmark::State& state) {
  std::vector<uint8_t> source(64000, 7), destination(64000);
  for (int i = 0; i < 64000; ++i) source[i] = static_cast<uint8_t>(i * 31);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), 64000);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

void BM_buff_fill_whole(benchmark::State& state) {
  buffer_rec* b = buff_init(320, 200);
  int colour = 0;
  for (auto _ : state) {
    buff_fill(b, ++colour);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
  buff_free(b);
}

void BM_memset_64000(benchmark::State& state) {
  std::vector<uint8_t> destination(64000);
  int colour = 0;
  for (auto _ : state) {
    std::memset(destination.data(), ++colour & 0xFF, 64000);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

}  // namespace

BENCHMARK(BM_screen_blit_fs_buffer);
BENCHMARK(BM_memcpy_64000);
BENCHMARK(BM_buff_fill_whole);
BENCHMARK(BM_memset_64000);
