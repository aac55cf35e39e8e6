// Play allocates nothing picture by picture: play_the_game runs in-process on a
// headless machine, with every heap allocation counted, once for a short game and
// once for a long one; both must take the same number of allocations (those of
// the set-up). And play gives back all it took, also when a custom exit function
// returns from a failure of its set-up.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "game/play.h"
#include "vpc/observe.h"
#include "tests/support/game_e2e.h"
#include "tests/support/process.h"
#include "zeq/zeq.h"
#include "tests/support/machine.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
// Only the thread that runs play is counted: a helper thread of the host (the headless
// host's watchdog) starts when the system schedules it, and what it allocates then
// would land in one count or the other.
pthread_t counted_thread;
bool counts_here() {
  return counting.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), counted_thread);
}
void count_one() {
  if (counts_here()) allocations.fetch_add(1, std::memory_order_relaxed);
}
void count_release(const volatile void* block) {
  if (block && counts_here()) releases.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Every allocation of the program, operator new included, goes through malloc: under
// AddressSanitizer its allocator reports them to its malloc hook, otherwise malloc itself is
// replaced by one that counts and hands on to the C library's.
#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t) { count_one(); }
extern "C" void __sanitizer_free_hook(const volatile void* block) { count_release(block); }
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
  count_release(block);
  return __libc_realloc(block, size);
}
void free(void* block) {
  count_release(block);
  __libc_free(block);
}
}
#endif

namespace {

using namespace game_e2e;
using namespace test_support;

// Runs play on a fresh headless machine until Q comes after `pictures` pictures with
// Right held throughout, and gives back the allocations play made, or -1.
long allocations_in_play(const RunDir& dir, int pictures) {
  {
    std::ofstream script(dir.path() / "script.txt");
    script << "press Right\nwait pictures " << pictures << "\npress Q\nwait pictures 2\nrelease Q\ngrace 1000000\n";
  }
  const ProcessResult child = run_in_child([&dir] {
    if (chdir(dir.path().c_str()) != 0) return;
    vpc::Settings settings;
    settings.host = "headless";
    settings.speed = vpc::Speed::unthrottled;
    test_support::boot_headless(settings, "script.txt");
    if (screen_set_video_mode() == 0) return;
    kb_init();
    offscreen = buff_init(320, 200);
    faroffscreen = buff_init(320, 200);
    const uint64_t before = vpc::counters().pictures;
    counted_thread = pthread_self();
    counting = true;
    play_the_game(0);
    counting = false;
    std::printf("%llu %ld\n", static_cast<unsigned long long>(vpc::counters().pictures - before), allocations.load());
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

// A custom exit function that comes back: play then returns 1 with everything it
// made released again.
// (The message is kept without allocating, so that only play's allocations count.)
char exit_message[64];
void returning_exit(const char* message) { std::snprintf(exit_message, sizeof exit_message, "%s", message); }

struct FailureCase {
  const char* name;
  const char* file;
  Bytes contents;  // empty: the file is removed
  const char* message;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class GamePlayFailureReturns : public testing::TestWithParam<FailureCase> {};

TEST_P(GamePlayFailureReturns, PlayReturnsOneAndReleasesWhatItMade) {
  RunDir dir;
  use_known_data(dir);
  dir.replace_data_file(GetParam().file, GetParam().contents);
  const ProcessResult child = run_in_child([&dir] {
    if (chdir(dir.path().c_str()) != 0) return;
    boot_silent_machine();
    if (screen_set_video_mode() == 0) return;
    zeq_set_exit_function(returning_exit);
    counted_thread = pthread_self();
    counting = true;
    const int result = play_the_game(0);
    counting = false;
    std::printf("%d %ld %ld %s\n", result, allocations.load(), releases.load(), exit_message);
    std::fflush(stdout);
    _exit(0);
  });
  int result = 0;
  long made = -1, released = -2;
  char message[64] = {};
  ASSERT_EQ(std::sscanf(child.output.c_str(), "%d %ld %ld %63[^\n]", &result, &made, &released, message), 4)
      << child.output;
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(message, GetParam().message);
  EXPECT_GT(made, 0);
  EXPECT_EQ(released, made);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GamePlayFailureReturns,
    testing::Values(FailureCase{"PaletteMissing", "pal.qlx", {}, "Initialization Failed."},
                    FailureCase{"SpritesMissing", "kelpo.qlx", {}, "Sprite Load Failed."},
                    FailureCase{"SixtyFiveFrames", "kelpo.qlx", square_sprites(65), "Sprite Load Failed."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
