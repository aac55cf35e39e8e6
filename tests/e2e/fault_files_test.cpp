// Damaged surroundings of the running game: a directory, or a file it may not read,
// in place of each of its four data files. Each gives that loader's own message and
// the game's own outcome, never a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/process.h"

namespace {

using namespace test_support;

// Through the logo and the menu into play (NEW GAME is highlighted first), out of play
// with Escape held, then the quit dialog and YES.
constexpr const char* kPlayAndQuit =
    "wait pictures 1\n"
    "key Space\n"
    "wait pictures 300\n"
    "key Enter\n"
    "wait pictures 300\n"
    "press Escape\n"
    "wait pictures 5\n"
    "release Escape\n"
    "wait pictures 300\n"
    "key Escape\n"
    "key Enter\n";

struct DataFileCase {
  const char* file;
  const char* output;  // the whole of standard output
};

const DataFileCase kCases[] = {
    // The font and the title picture are the game's own loaders: a message, and the
    // game plays on without them.
    {"qlix1.fnt", "Font qlix1.fnt not found\n"},
    {"qlix1.qlx", nullptr},  // once per load, checked below
    // The palette and the sprite file are loaded by play, which ends the program.
    {"pal.qlx",
     "PebbleDriftSaga: Internal Error.\n Initialization Failed.\nStack Is Empty.\n"},
    {"kelpo.qlx",
     "PebbleDriftSaga: Internal Error.\n Sprite Load Failed.\nStack Is Empty.\n"},
};

void expect_outcome(const DataFileCase& c, const ProcessResult& r, const std::string& errors) {
  ASSERT_TRUE(r.exited()) << c.file << " status " << r.status << "\n" << r.output << errors;
  EXPECT_EQ(r.exit_code(), 0) << c.file << "\n" << errors;
  if (c.output) {
    EXPECT_EQ(r.output, c.output) << c.file;
    return;
  }
  const std::string line = "Problem... File \"qlix1.qlx\" not found.\n";
  EXPECT_GE(occurrences(r.output, line), 2) << r.output;
  EXPECT_EQ(occurrences(r.output, line) * line.size(), r.output.size()) << r.output;
}

TEST(DataFileFaults, DirectoryInPlaceOfEachDataFile) {
  for (const DataFileCase& c : kCases) {
    GameProcess game(std::string("dir-") + c.file);
    std::filesystem::remove(game.dir() / c.file);
    std::filesystem::create_directory(game.dir() / c.file);
    game.start(kPlayAndQuit);
    const ProcessResult r = game.finish();
    expect_outcome(c, r, game.error_output());
  }
}

TEST(DataFileFaults, UnreadableFileInPlaceOfEachDataFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file whatever its permissions";
  for (const DataFileCase& c : kCases) {
    GameProcess game(std::string("unreadable-") + c.file);
    std::filesystem::permissions(game.dir() / c.file, std::filesystem::perms::none);
    game.start(kPlayAndQuit);
    const ProcessResult r = game.finish();
    expect_outcome(c, r, game.error_output());
  }
}

}  // namespace
