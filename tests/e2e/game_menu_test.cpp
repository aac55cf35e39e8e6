// End-to-end tests of the game binary up to and around the main menu: start-up, the
// producer logo, the title, the menu's key table, the quit dialog and the fatal
// ends, each run headless under a short input script.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/game_e2e.h"
#include "tests/support/process.h"

namespace {

using namespace game_e2e;
using namespace test_support;

enum Entry { NEW_GAME, OPTIONS, LOAD_GAME, STORY, CREDITS, QUIT };
constexpr int kEntryY[] = {92, 102, 112, 122, 132, 142};

// The highlighted menu entry: the one whose text cells show colour 0 behind the
// glyphs (the test font leaves columns 4 to 7 of a cell to the background); -1 when
// not exactly one entry is highlighted and the others sit on the box's colour 7.
int selected_entry(const Screenshot& shot) {
  int selected = -1;
  for (int entry = 0; entry < 6; ++entry) {
    const int background = shot.index(12, kEntryY[entry] + 3);
    if (shot.index(8, kEntryY[entry]) != 32) return -1;
    if (background == 0) {
      if (selected != -1) return -1;
      selected = entry;
    } else if (background != 7) {
      return -1;
    }
  }
  return selected;
}

// The title picture shows where neither the menu nor the dialog covers it.
bool shows_title(const Screenshot& shot) {
  for (int y : {0, 50, 99, 150, 199}) {
    if (shot.index(200, y) != title_colour(y) || shot.index(319, y) != title_colour(y)) return false;
  }
  return true;
}

const std::string kNoOutput;

// ---- Start-up and the producer logo --------------------------------------------------------

TEST(GameStartUp, ScreenIsBlackRightAfterStart) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, std::string("wait pictures 1\nscreenshot start.png\n") +
                                           "wait idles 20\nkey Space\nwait pictures 20\n" + kQuitFromMenu);
  const Screenshot start = screenshot(dir, "start.png");
  ASSERT_TRUE(start.ok());
  EXPECT_TRUE(start.all_black());
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output, kNoOutput);
}

TEST(GameStartUp, LogoShowsRampsWedgesAndCaptionAfterItsFadeIn) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, std::string("wait pictures 2\nwait idles 20\nscreenshot logo.png\n") +
                                           "key Space\nwait pictures 20\n" + kQuitFromMenu);
  const Screenshot logo = screenshot(dir, "logo.png");
  ASSERT_TRUE(logo.ok());
  struct Pixel { int x, y, red, green, blue; };
  const Pixel expected[] = {
      {40, 45, 80, 0, 0},     // the first red wedge line, colour 100
      {50, 65, 120, 0, 0},    // its eleventh line ends at row 45 + 2 x 10
      {50, 66, 0, 0, 0},
      {100, 85, 160, 0, 0},   // a falling red line drawn over a rising green one
      {100, 86, 0, 160, 0},
      {130, 45, 0, 0, 120},   // blue, with green from below from row 65 on
      {130, 65, 0, 200, 0},
      {240, 100, 0, 0, 240},  // the brightest blue
      {280, 45, 0, 0, 80},    // the last wedge line is one pixel
      {280, 46, 0, 0, 0},
      {60, 140, 255, 255, 255},  // the caption in colour 15, transparent
      {64, 140, 0, 0, 0},
      {60, 148, 0, 0, 0},
      {20, 20, 0, 0, 0},
  };
  for (const Pixel& p : expected) {
    EXPECT_TRUE(logo.rgb6_is(p.x, p.y, p.red, p.green, p.blue)) << "at (" << p.x << ", " << p.y << ")";
  }
  EXPECT_EQ(run.exit_code(), 0);
}

// ---- The title and the menu ---------------------------------------------------------------

TEST(GameTitle, TitleShowsWithTheMenuBoxAndNewGameHighlighted) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, std::string(kToMenu) + "screenshot title.png\n" + kQuitFromMenu);
  const Screenshot title = screenshot(dir, "title.png");
  ASSERT_TRUE(title.ok());
  EXPECT_TRUE(shows_title(title));
  EXPECT_EQ(selected_entry(title), NEW_GAME);
  for (int i = 0; i < 5; ++i) {  // five outlines from the outside in, 31 down to 27
    EXPECT_EQ(title.index(2 + i, 86 + i), 31 - i);
    EXPECT_EQ(title.index(85 - i, 165 - i), 31 - i);
    EXPECT_EQ(title.index(40, 86 + i), 31 - i);
    EXPECT_EQ(title.index(2 + i, 120), 31 - i);
  }
  EXPECT_EQ(title.index(7, 91), 7);
  EXPECT_EQ(title.index(80, 160), 7);
  EXPECT_EQ(title.index(1, 86), title_colour(86));
  EXPECT_EQ(title.index(13, 190), 9);  // "F1 HELP", transparent over the picture
  EXPECT_EQ(title.index(17, 190), title_colour(190));
  EXPECT_EQ(run.exit_code(), 0);
}

struct MenuKeyCase {
  const char* name;
  const char* keys;
  int selected;
};

class GameMenuKeys : public testing::TestWithParam<MenuKeyCase> {};

TEST_P(GameMenuKeys, KeySelectsEntry) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run =
      run_game(dir, std::string(kToMenu) + GetParam().keys + "wait pictures 5\nscreenshot menu.png\n" + kQuitFromMenu);
  const Screenshot menu = screenshot(dir, "menu.png");
  ASSERT_TRUE(menu.ok());
  EXPECT_EQ(selected_entry(menu), GetParam().selected);
  EXPECT_EQ(run.exit_code(), 0);
}

#define SHIFTED(k) "press LeftShift\nkey " k "\nrelease LeftShift\n"
INSTANTIATE_TEST_SUITE_P(
    Table, GameMenuKeys,
    testing::Values(MenuKeyCase{"UpOnNewGameSelectsQuit", "key Up\n", QUIT},
                    MenuKeyCase{"LeftOnNewGameSelectsQuit", "key Left\n", QUIT},
                    MenuKeyCase{"DownSelectsOptions", "key Down\n", OPTIONS},
                    MenuKeyCase{"RightSelectsOptions", "key Right\n", OPTIONS},
                    MenuKeyCase{"DownOnQuitSelectsNewGame", "key Up\nwait pictures 3\nkey Down\n", NEW_GAME},
                    MenuKeyCase{"RightOnQuitSelectsNewGame", "key Q\nwait pictures 3\nkey Right\n", NEW_GAME},
                    MenuKeyCase{"UpFromOptionsSelectsNewGame", "key O\nwait pictures 3\nkey Up\n", NEW_GAME},
                    MenuKeyCase{"LowerO", "key O\n", OPTIONS},
                    MenuKeyCase{"LowerL", "key L\n", LOAD_GAME},
                    MenuKeyCase{"UpperS", SHIFTED("S"), STORY},
                    MenuKeyCase{"LowerC", "key C\n", CREDITS},
                    MenuKeyCase{"UpperQ", SHIFTED("Q"), QUIT},
                    MenuKeyCase{"UpperNAfterQuit", "key Q\nwait pictures 3\n" SHIFTED("N"), NEW_GAME},
                    MenuKeyCase{"OtherKeysChangeNothing", "key F1\nkey X\nkey Space\nkey 5\n", NEW_GAME}),
    [](const testing::TestParamInfo<MenuKeyCase>& info) { return std::string(info.param.name); });

// Keys that land while the title fades in, before the menu shows, are thrown away.
TEST(GameTitle, KeysPressedDuringTheFadeInHaveNoEffect) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir,
                                  "wait pictures 2\nwait idles 20\nkey Space\n"
                                  "wait pictures 2\n"  // the title is presented, its palette still black
                                  "key Down\nkey C\n"
                                  "wait pictures 20\nscreenshot menu.png\n" +
                                      std::string(kQuitFromMenu));
  const Screenshot menu = screenshot(dir, "menu.png");
  ASSERT_TRUE(menu.ok());
  EXPECT_EQ(selected_entry(menu), NEW_GAME);
  EXPECT_EQ(run.exit_code(), 0);
}

struct EnterCase {
  const char* name;
  const char* keys;
  int selected_after;
};

class GameMenuEnter : public testing::TestWithParam<EnterCase> {};

TEST_P(GameMenuEnter, EnterShowsTheTitleAgainWithTheSelection) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, std::string(kToMenu) + GetParam().keys +
                                           "wait pictures 3\nkey Enter\nwait pictures 30\nscreenshot again.png\n" +
                                           kQuitFromMenu);
  const Screenshot again = screenshot(dir, "again.png");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(shows_title(again));
  EXPECT_EQ(selected_entry(again), GetParam().selected_after);
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output, kNoOutput);
}

INSTANTIATE_TEST_SUITE_P(Table, GameMenuEnter,
                         testing::Values(EnterCase{"StoryDecodesAgainWithNewGame", "key S\n", NEW_GAME},
                                         EnterCase{"LoadGameDecodesAgainWithNewGame", "key L\n", NEW_GAME},
                                         EnterCase{"OptionsKeepsOptions", "key O\n", OPTIONS},
                                         EnterCase{"CreditsKeepsCredits", "key C\n", CREDITS}),
                         [](const testing::TestParamInfo<EnterCase>& info) { return std::string(info.param.name); });

// ---- The quit dialog ---------------------------------------------------------------------------

bool dialog_shows(const Screenshot& shot) {
  return shot.index(90, 75) == 31 && shot.index(230, 125) == 31 && shot.index(94, 79) == 27 &&
         shot.index(95, 80) == 7 && shot.index(225, 120) == 7 && shot.index(97, 82) == 9 &&
         shot.index(101, 82) == 7 && shot.index(97, 90) == 9 && shot.index(97, 98) == 150 &&
         shot.index(97, 106) == 150;
}
// true: YES highlighted; false: NO highlighted (the background of each answer line).
bool yes_highlighted(const Screenshot& shot) { return shot.index(101, 98) == 0 && shot.index(101, 106) == 7; }
bool no_highlighted(const Screenshot& shot) { return shot.index(101, 98) == 7 && shot.index(101, 106) == 0; }

TEST(GameQuitDialog, EscapeOpensTheDialogAtOnceOverThePreviousHighlight) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, std::string(kToMenu) +
                                           "key Down\nwait pictures 3\nkey Escape\nwait pictures 1\n"
                                           "screenshot dialog.png\nkey Enter\n");
  const Screenshot dialog = screenshot(dir, "dialog.png");
  ASSERT_TRUE(dialog.ok());
  EXPECT_TRUE(dialog_shows(dialog));
  EXPECT_TRUE(yes_highlighted(dialog));
  EXPECT_EQ(selected_entry(dialog), OPTIONS);
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output, kNoOutput);
}

TEST(GameQuitDialog, EnterOnQuitOpensTheDialogAndEnterAgainEndsWithStatusZero) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run =
      run_game(dir, std::string(kToMenu) + "key Q\nwait pictures 3\nkey Enter\nwait pictures 1\nkey Enter\n");
  EXPECT_TRUE(run.exited());
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output, kNoOutput);
}

TEST(GameQuitDialog, DownThenEnterClosesItWithQuitStillSelected) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, std::string(kToMenu) +
                                           "key Escape\nwait pictures 1\nkey Down\nwait pictures 1\n"
                                           "screenshot no.png\nkey Enter\nwait pictures 30\n"
                                           "screenshot back.png\n" +
                                           kQuitFromMenu);
  const Screenshot no = screenshot(dir, "no.png");
  const Screenshot back = screenshot(dir, "back.png");
  ASSERT_TRUE(no.ok());
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(dialog_shows(no));
  EXPECT_TRUE(no_highlighted(no));
  EXPECT_TRUE(shows_title(back));
  EXPECT_EQ(back.index(150, 100), title_colour(100));  // the dialog is gone
  EXPECT_EQ(selected_entry(back), QUIT);
  EXPECT_EQ(run.exit_code(), 0);
}

// Nothing is drawn while the dialog waits; keys that come meanwhile still count.
TEST(GameQuitDialog, TakesKeysThatArriveWhileItWaits) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, std::string(kToMenu) +
                                           "key Escape\nwait pictures 1\nwait ms 100\n"
                                           "key Down\nwait pictures 1\nwait ms 100\n"
                                           "key Enter\nwait pictures 30\n" +
                                           kQuitFromMenu);
  EXPECT_TRUE(run.exited());
  EXPECT_EQ(run.exit_code(), 0);
}

TEST(GameQuitDialog, UpAndDownToggleAndYAndNSelect) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, std::string(kToMenu) +
                                           "key Escape\nwait pictures 1\n"
                                           "key Up\nwait pictures 1\nscreenshot up.png\n"
                                           "key Up\nwait pictures 1\nscreenshot upup.png\n"
                                           "key N\nwait pictures 1\nscreenshot n.png\n"
                                           "key N\nwait pictures 1\nscreenshot nn.png\n" SHIFTED("Y") "wait pictures 1\nscreenshot y.png\nkey Enter\n");
  const char* names[] = {"up.png", "upup.png", "n.png", "nn.png", "y.png"};
  const bool yes_expected[] = {false, true, false, false, true};
  for (int i = 0; i < 5; ++i) {
    const Screenshot shot = screenshot(dir, names[i]);
    ASSERT_TRUE(shot.ok()) << names[i];
    EXPECT_TRUE(yes_expected[i] ? yes_highlighted(shot) : no_highlighted(shot)) << names[i];
  }
  EXPECT_EQ(run.exit_code(), 0);
}

// Left, Right and Escape leave YES highlighted and the dialog open, so the Enter
// after them ends the program; had one toggled the answer, Enter would have closed
// the dialog and the game would have outlived its script.
class GameQuitDialogIgnores : public testing::TestWithParam<const char*> {};

TEST_P(GameQuitDialogIgnores, KeyChangesNothing) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run =
      run_game(dir, std::string(kToMenu) + "key Escape\nwait pictures 1\nkey " + GetParam() + "\nkey Enter\n");
  EXPECT_TRUE(run.exited());
  EXPECT_EQ(run.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, GameQuitDialogIgnores, testing::Values("Left", "Right", "Escape"));

// ---- Missing and damaged files, fatal ends --------------------------------------------------------

TEST(GameFiles, MissingTitlePictureGivesTheMenuOverBlack) {
  RunDir dir;
  use_known_data(dir);
  dir.remove("qlix1.qlx");
  const ProcessResult run = run_game(dir, std::string(kToMenu) + "screenshot title.png\n" + kQuitFromMenu);
  const Screenshot title = screenshot(dir, "title.png");
  ASSERT_TRUE(title.ok());
  EXPECT_TRUE(title.rgb6_is(200, 50, 0, 0, 0));
  EXPECT_TRUE(title.rgb6_is(150, 20, 0, 0, 0));
  EXPECT_FALSE(title.rgb6_is(2, 86, 0, 0, 0));  // the box and its fill in the standard colours
  EXPECT_FALSE(title.rgb6_is(7, 91, 0, 0, 0));
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output,
            "Problem... File \"qlix1.qlx\" not found.\n"
            "Problem... File \"qlix1.qlx\" not found.\n");
}

TEST(GameFiles, TitlePictureOfVersionFiveEndsWithStatusThree) {
  RunDir dir;
  use_known_data(dir);
  dir.write("qlix1.qlx", banded_title("5.0"));
  const ProcessResult run = run_game(dir, std::string(kToMenu) + kQuitFromMenu);
  EXPECT_EQ(run.output, "Improper version");
  EXPECT_EQ(run.exit_code(), 3);
}

TEST(GameFatal, TransferBufferOf511BytesEndsWithScreenSetupFailed) {
  RunDir dir;
  use_known_data(dir);
  const ProcessResult run = run_game(dir, "wait pictures 1\n", "tb511");
  EXPECT_EQ(run.output, "PebbleDriftSaga: Internal Error.\n Screen Setup failed.\nStack Is Empty.\n");
  EXPECT_TRUE(run.exited());
  EXPECT_EQ(run.exit_code(), 0);
}

TEST(GameFatal, SigintPrintsTheReportAndEndsByTheSignal) {
  RunDir dir;
  use_known_data(dir);
  // The script leaves the game waiting for a key under the logo until the signal comes.
  const ProcessResult run = run_game(dir, "wait pictures 2\nwait idles 20\nscreenshot ready.png\nwait ms 1000000000000\n",
                                  "vbe2", [&dir](pid_t pid) {
                                    for (int tries = 0; tries < 3000; ++tries) {
                                      if (fs::exists(dir.path() / "ready.png")) break;
                                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                    }
                                    kill(pid, SIGINT);
                                  });
  EXPECT_EQ(run.output, "PebbleDriftSaga: Internal Error.\n SIGINT Recieved.\nStack Is Empty.\n");
  EXPECT_TRUE(run.killed_by(SIGINT));
}

}  // namespace
