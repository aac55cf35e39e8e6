// The title picture's decode: LoadPicSuperPacked of qlix1.qlx into a 320 x 200
// buffer (decode flag 1), side by side with two peers loading the same picture from
// a file of their own format: Allegro 4's PCX loader (the run-length picture format
// of the same period) and libpng. "bytes_per_second" counts the file, "pixels" the
// decoded megabytes a second (64000 bytes a picture).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/szeqgrph.h"
#include "io/png_image.h"
#include "zeq/bmisc.h"

#include "bench/allegro_peer.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

// The title picture the build made, beside the build's bench/ directory, else in the
// current directory.
std::string title_path() {
  char exe[PATH_MAX] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) > 0) {
    std::string dir(exe);
    dir.resize(dir.rfind('/'));
    const std::string path = dir + "/../run/qlix1.qlx";
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return "qlix1.qlx";
}

long file_size(const std::string& path) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return -1;
  std::fseek(fp, 0, SEEK_END);
  const long size = std::ftell(fp);
  std::fclose(fp);
  return size;
}

// The decoded title picture and its palette, for the peers' files.
struct title {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);
  std::vector<uint8_t> palette = std::vector<uint8_t>(768);
  bool ok = false;
  title() {
    buffer_rec* b = noscreen_buff_init(kWidth, kHeight);
    ok = LoadPicSuperPacked(0, 0, 0, 1, title_path().c_str(), b, palette.data()) == 0;
    std::memcpy(pixels.data(), b->buffer, pixels.size());
    buff_free(b);
  }
};
const title& the_title() {
  static const title t;
  return t;
}

std::string scratch_path(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/picture_bench_" + std::to_string(getpid()) + name;
}

void report(benchmark::State& state, long file_bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * file_bytes);
  state.counters["pixels"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1024);
}

void BM_title_decode_zeq(benchmark::State& state) {
  const std::string path = title_path();
  const long size = file_size(path);
  if (size <= 0) {
    state.SkipWithError("the title picture qlix1.qlx was not found; build the data files first");
    return;
  }
  buffer_rec* b = noscreen_buff_init(kWidth, kHeight);
  std::vector<uint8_t> palette(768);
  for (auto _ : state) {
    LoadPicSuperPacked(0, 0, 0, 1, path.c_str(), b, palette.data());
    benchmark::DoNotOptimize(b->buffer);
    benchmark::ClobberMemory();
  }
  report(state, size);
  buff_free(b);
}

void BM_title_decode_libpng(benchmark::State& state) {
  if (!the_title().ok) {
    state.SkipWithError("the title picture qlix1.qlx was not found");
    return;
  }
  const std::string path = scratch_path(".png");
  if (!io::write_png_indexed(path, kWidth, kHeight, the_title().pixels.data(), the_title().palette.data()).empty()) {
    state.SkipWithError("cannot write the PNG");
    return;
  }
  io::PngImage image;
  for (auto _ : state) {
    io::read_png(path, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  report(state, file_size(path));
  std::remove(path.c_str());
}

#ifdef PDS_HAVE_ALLEGRO4
void BM_title_decode_allegro_pcx(benchmark::State& state) {
  if (!allegro_ready() || !the_title().ok) {
    state.SkipWithError("Allegro or the title picture is not available");
    return;
  }
  set_color_depth(8);
  BITMAP* picture = create_bitmap_ex(8, kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) std::memcpy(picture->line[y], &the_title().pixels[y * kWidth], kWidth);
  PALETTE pal;
  for (int i = 0; i < 256; ++i) {
    pal[i].r = the_title().palette[3 * i] >> 2;
    pal[i].g = the_title().palette[3 * i + 1] >> 2;
    pal[i].b = the_title().palette[3 * i + 2] >> 2;
  }
  const std::string path = scratch_path(".pcx");
  save_pcx(path.c_str(), picture, pal);
  destroy_bitmap(picture);
  for (auto _ : state) {
    BITMAP* loaded = load_pcx(path.c_str(), pal);
    benchmark::DoNotOptimize(loaded);
    destroy_bitmap(loaded);
  }
  report(state, file_size(path));
  std::remove(path.c_str());
}
#endif

}  // namespace

BENCHMARK(BM_title_decode_zeq);
BENCHMARK(BM_title_decode_libpng);
#ifdef PDS_HAVE_ALLEGRO4
BENCHMARK(BM_title_decode_allegro_pcx);
#endif
