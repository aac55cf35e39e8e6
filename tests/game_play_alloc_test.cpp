// Play allocates nothing picture by picture: play_the_game runs in-process on a
// headless machine, with every heap allocation counted, once for a short game and
// once for a long one; both must take the same number of allocations (those of
// the set-up).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "game/play.h"
#include "platform/host.h"
#include "tests/child_process.h"
#include "tests/game_e2e.h"
#include "zeq/zeq.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void count_one() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Every allocation of the program, operator new included, goes through malloc: under
// AddressSanitizer its allocator reports them to its malloc hook, otherwise malloc itself is
// replaced by one that counts and hands on to the C library's.
#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t) { count_one(); }
#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
  count_one();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  count_one();
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  count_one();
  return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
}
#endif

namespace {

using namespace game_e2e;

// Runs play on a fresh headless machine until Q comes after `pictures` pictures with
// Right held throughout, and gives back the allocations play made, or -1.
long allocations_in_play(const RunDir& dir, int pictures) {
  {
    std::ofstream script(dir.path() / "script.txt");
    script << "press Right\nwait pictures " << pictures << "\npress Q\nwait pictures 2\nrelease Q\ngrace 1000000\n";
  }
  const ChildResult child = run_in_child([&dir] {
    if (chdir(dir.path().c_str()) != 0) return;
    pc::Settings settings;
    settings.host = "headless";
    settings.script = "script.txt";
    settings.speed = pc::Speed::unthrottled;
    pc::machine_boot(settings);
    if (screen_set_video_mode() == 0) return;
    kb_init();
    offscreen = buff_init(320, 200);
    faroffscreen = buff_init(320, 200);
    const uint64_t before = pc::counters().pictures;
    counting = true;
    play_the_game(0);
    counting = false;
    std::printf("%llu %ld\n", static_cast<unsigned long long>(pc::counters().pictures - before), allocations.load());
    std::fflush(stdout);
    _exit(0);
  });
  unsigned long long shown = 0;
  long counted = -1;
  if (!child.exited() || child.exit_code() != 0 ||
      std::sscanf(child.output.c_str(), "%llu %ld", &shown, &counted) != 2 || shown < static_cast<unsigned>(pictures)) {
    ADD_FAILURE() << "play did not run its pictures: " << child.output;
    return -1;
  }
  return counted;
}

TEST(GamePlayAllocations, PictureLoopAllocatesNothing) {
  RunDir dir;
  use_known_data(dir);
  const long short_game = allocations_in_play(dir, 5);
  const long long_game = allocations_in_play(dir, 3000);
  EXPECT_GT(short_game, 0);  // the set-up's system and palette were counted
  EXPECT_EQ(long_game, short_game);
}

}  // namespace
