// End-to-end tests of play in the game binary: the character on black, moved with
// the arrow keys, leaving play, and the fatal ends of play's set-up.
#include <gtest/gtest.h>

#include "tests/support/game_e2e.h"
#include "tests/support/process.h"

namespace {

using namespace game_e2e;
using namespace test_support;

// Into play from the first title pass, and a look at the character at rest.
const std::string kToPlay = std::string(kToMenu) + "key Enter\nwait pictures 10\nscreenshot rest.png\n";
// Out of play: Q held for two pictures, back to the title, then quit.
const std::string kLeavePlay =
    "press Q\nwait pictures 2\nrelease Q\nwait pictures 30\n" + std::string(kQuitFromMenu);

struct Place {
  int x, y;
  bool operator==(const Place&) const = default;
};

// Where the character stands in a play picture: the top-left corners of the upper
// sprite (frame 0, colour 10) and of the lower one (frames 1 to 3, colours 11 to 13),
// and the number of pixels that are not black.
struct Character {
  Place upper{-1000, -1000}, lower{-1000, -1000};
  int lit = 0;
};

Character find_character(const Screenshot& shot) {
  Character c;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int index = shot.index(x, y);
      if (index == 0) continue;
      ++c.lit;
      Place& place = index == 10 ? c.upper : c.lower;
      if (place.x == -1000) place = {x, y};
    }
  }
  return c;
}

std::ostream& operator<<(std::ostream& out, const Place& p) { return out << "(" << p.x << ", " << p.y << ")"; }

struct MoveCase {
  const char* name;
  const char* keys;
  Place upper;  // where the upper sprite stands afterwards; the lower one is 10 rows below
};

class GamePlayMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(GamePlayMoves, CharacterEndsWhereTheKeysTookIt) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, kToPlay + GetParam().keys + "wait pictures 5\nscreenshot moved.png\n" + kLeavePlay);
  const Screenshot rest = screenshot(dir, "rest.png");
  const Screenshot moved = screenshot(dir, "moved.png");
  ASSERT_TRUE(rest.ok());
  ASSERT_TRUE(moved.ok());

  const Character at_rest = find_character(rest);
  EXPECT_EQ(at_rest.upper, (Place{10, 10}));
  EXPECT_EQ(at_rest.lower, (Place{10, 20}));
  EXPECT_EQ(at_rest.lit, 2 * kFrameSize * kFrameSize);  // the character on black

  const Character after = find_character(moved);
  const Place upper = GetParam().upper;
  EXPECT_EQ(after.upper, upper);
  EXPECT_EQ(after.lower, (Place{upper.x, upper.y + 10}));
  EXPECT_EQ(after.lit, 2 * kFrameSize * kFrameSize);  // no trace left behind
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, GamePlayMoves,
    testing::Values(MoveCase{"RightFor100PicturesMoves100Pixels", "press Right\nwait pictures 100\nrelease Right\n", {110, 10}},
                    MoveCase{"UpWithDownLeavesYUnchanged",
                             "press Up\npress Down\nwait pictures 50\nrelease Up\nrelease Down\n", {10, 10}},
                    MoveCase{"DownAndRightMoveDiagonally",
                             "press Down\npress Right\nwait pictures 30\nrelease Down\nrelease Right\n", {40, 40}},
                    MoveCase{"OffTheLeftEdgeAndBackLeavesNoTrace",
                             "press Left\nwait pictures 40\nrelease Left\nwait pictures 3\n"
                             "press Right\nwait pictures 40\nrelease Right\n",
                             {10, 10}}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(GamePlay, CharacterOffTheLeftEdgeIsClippedAway) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run =
      run_game(dir, kToPlay + "press Left\nwait pictures 14\nrelease Left\nwait pictures 3\nscreenshot edge.png\n" +
                        "press Left\nwait pictures 30\nrelease Left\nwait pictures 3\nscreenshot off.png\n" + kLeavePlay);
  const Screenshot edge = screenshot(dir, "edge.png");
  const Screenshot off = screenshot(dir, "off.png");
  ASSERT_TRUE(edge.ok());
  ASSERT_TRUE(off.ok());
  const Character half = find_character(edge);  // x = -4: four columns of each sprite show
  EXPECT_EQ(half.upper, (Place{0, 10}));
  EXPECT_EQ(half.lit, 2 * 4 * kFrameSize);
  EXPECT_TRUE(off.all_black());
  EXPECT_EQ(run.exit_code(), 0);
}

// Both keys that end play bring the title back, decoded again after play cleared it,
// with NEW GAME selected.
class GamePlayLeaves : public testing::TestWithParam<const char*> {};

TEST_P(GamePlayLeaves, TitleComesBackDecodedWithNewGameSelected) {
  RunDir dir;
  use_known_data(dir);
  const std::string key = GetParam();
  const ProcessResult run = run_game(dir, kToPlay + "press " + key + "\nwait pictures 2\nrelease " + key +
                                           "\nwait pictures 30\nscreenshot title.png\n" + kQuitFromMenu);
  const Screenshot title = screenshot(dir, "title.png");
  ASSERT_TRUE(title.ok());
  for (int y : {0, 50, 150, 199}) EXPECT_EQ(title.index(200, y), title_colour(y));
  EXPECT_EQ(title.index(12, 95), 0);    // NEW GAME on colour 0
  EXPECT_EQ(title.index(12, 105), 7);   // OPTIONS on the box's colour
  EXPECT_EQ(run.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, GamePlayLeaves, testing::Values("Q", "Escape"));

TEST(GamePlay, PlayEndsByItselfAfterFiftyThousandPictures) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, kToPlay + "wait pictures 49980\nscreenshot late.png\n"
                                                 "wait pictures 40\nscreenshot title.png\n" + kQuitFromMenu);
  const Screenshot late = screenshot(dir, "late.png");
  const Screenshot title = screenshot(dir, "title.png");
  ASSERT_TRUE(late.ok());
  ASSERT_TRUE(title.ok());
  EXPECT_EQ(find_character(late).upper, (Place{10, 10}));
  EXPECT_EQ(title.index(200, 50), title_colour(50));
  EXPECT_EQ(run.exit_code(), 0);
}

// The lower sprite steps through frames 1, 2, 3, 2, 1, two pictures each; the
// upper one keeps frame 0.
TEST(GamePlay, LowerSpriteAnimatesThroughItsFrameList) {
  RunDir dir;
  use_known_data(dir);
  std::string shots;
  for (int i = 0; i < 20; ++i) shots += "wait pictures 1\nscreenshot frame" + std::to_string(i) + ".png\n";
  const ProcessResult run = run_game(dir, kToPlay + shots + kLeavePlay);
  std::vector<int> lower, upper;
  for (int i = 0; i < 20; ++i) {
    const Screenshot shot = screenshot(dir, ("frame" + std::to_string(i) + ".png").c_str());
    ASSERT_TRUE(shot.ok());
    upper.push_back(shot.index(10, 10));
    lower.push_back(shot.index(10, 20));
  }
  const int cycle[10] = {11, 11, 12, 12, 13, 13, 12, 12, 11, 11};
  bool matches_a_phase = false;
  for (int phase = 0; phase < 10 && !matches_a_phase; ++phase) {
    matches_a_phase = true;
    for (int i = 0; i < 20; ++i) matches_a_phase = matches_a_phase && lower[i] == cycle[(phase + i) % 10];
  }
  EXPECT_TRUE(matches_a_phase) << testing::PrintToString(lower);
  EXPECT_EQ(upper, std::vector<int>(20, 10));
  EXPECT_EQ(run.exit_code(), 0);
}

TEST(GamePlay, RealDataFilesPlayFromLogoToQuit) {
  RunDir dir;  // the data files the build made
  const ProcessResult run = run_game(dir, kToPlay + "wait pictures 20\nscreenshot play.png\n" + kLeavePlay);
  const Screenshot rest = screenshot(dir, "rest.png");
  ASSERT_TRUE(rest.ok());
  EXPECT_FALSE(rest.all_black());
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output, "");
}

struct SetUpFailure {
  const char* name;
  const char* file;
  Bytes contents;  // empty: the file is removed
  const char* message;
};

class GamePlaySetUp : public testing::TestWithParam<SetUpFailure> {};

TEST_P(GamePlaySetUp, FailureEndsWithTheReport) {
  RunDir dir;
  use_known_data(dir);
  dir.replace_data_file(GetParam().file, GetParam().contents);
  const ProcessResult run = run_game(dir, std::string(kToMenu) + "key Enter\nwait pictures 100\n");
  EXPECT_EQ(run.output, std::string("PebbleDriftSaga: Internal Error.\n ") + GetParam().message + "\nStack Is Empty.\n");
  EXPECT_TRUE(run.exited());
  EXPECT_EQ(run.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GamePlaySetUp,
    testing::Values(SetUpFailure{"PaletteMissing", "pal.qlx", {}, "Initialization Failed."},
                    SetUpFailure{"PaletteShort", "pal.qlx", Bytes(767, 1), "Initialization Failed."},
                    SetUpFailure{"SpritesMissing", "kelpo.qlx", {}, "Sprite Load Failed."},
                    SetUpFailure{"SixtyFiveFrames", "kelpo.qlx", square_sprites(65), "Sprite Load Failed."}),
    [](const testing::TestParamInfo<SetUpFailure>& info) { return std::string(info.param.name); });

}  // namespace
