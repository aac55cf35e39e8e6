// The virtual PC's settings from the environment, the folder the program starts in
// and the output folder, and the message and status of a bad value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "vpc/observe.h"

namespace {

namespace fs = std::filesystem;

struct PlatformSettings : ::testing::Test {
  void SetUp() override {
    for (const char* v : {"VPC_HOST", "VPC_SCRIPT", "VPC_SCALE", "VPC_ASPECT", "VPC_SPEED", "VPC_PROFILE",
                          "VPC_SCREENSHOTS", "VPC_RECORD", "VPC_RENDERER", "VPC_GAMEPAD", "VPC_VERBOSE", "VPC_DIR",
                          "VPC_SOUND", "VPC_AUDIO"})
      unsetenv(v);
  }
};

TEST_F(PlatformSettings, DefaultsAreAPeriodWindowAtTheLargestScaleThatFits) {
  vpc::Settings s = vpc::settings_from_environment();
  EXPECT_EQ(s.host, "window");
  EXPECT_EQ(s.scale, 0);
  EXPECT_EQ(s.screenshots, "");
  EXPECT_EQ(s.record, "");
  EXPECT_TRUE(s.aspect);  // 4:3, as the monitors of the time showed 320 x 200
  EXPECT_EQ(s.speed, vpc::Speed::period);
  EXPECT_TRUE(s.profile.vbe_present);
  EXPECT_EQ(s.renderer, "");  // the program's own choice
  EXPECT_TRUE(s.gamepad);
  EXPECT_FALSE(s.verbose);
  EXPECT_TRUE(s.sound);
  EXPECT_EQ(s.audio, "");
  EXPECT_TRUE(s.profile.sound_blaster);
  EXPECT_TRUE(s.profile.speaker);
  EXPECT_EQ(s.dir, "");  // the working directory, as it is
  EXPECT_EQ(s.output_dir, "");
}

TEST_F(PlatformSettings, HeadlessDefaultsToUnthrottledAndEveryVariableIsRead) {
  setenv("VPC_HOST", "headless", 1);
  setenv("VPC_SCRIPT", "keys.txt", 1);
  setenv("VPC_SCALE", "10", 1);
  setenv("VPC_ASPECT", "1", 1);
  setenv("VPC_PROFILE", "novbe", 1);
  setenv("VPC_SCREENSHOTS", "shots", 1);
  setenv("VPC_RECORD", "session.txt", 1);
  setenv("VPC_RENDERER", "software", 1);
  setenv("VPC_GAMEPAD", "0", 1);
  setenv("VPC_VERBOSE", "1", 1);
  setenv("VPC_SOUND", "0", 1);
  setenv("VPC_AUDIO", "sound.wav", 1);
  vpc::Settings s = vpc::settings_from_environment();
  EXPECT_FALSE(s.sound);
  EXPECT_EQ(s.audio, "sound.wav");
  EXPECT_EQ(s.renderer, "software");
  EXPECT_FALSE(s.gamepad);
  EXPECT_TRUE(s.verbose);
  EXPECT_EQ(s.screenshots, "shots");
  EXPECT_EQ(s.record, "session.txt");
  EXPECT_EQ(s.host, "headless");
  EXPECT_EQ(s.script, "keys.txt");
  EXPECT_EQ(s.scale, 10);
  EXPECT_TRUE(s.aspect);
  setenv("VPC_ASPECT", "0", 1);
  EXPECT_FALSE(vpc::settings_from_environment().aspect);
  EXPECT_EQ(s.speed, vpc::Speed::unthrottled);
  EXPECT_FALSE(s.profile.vbe_present);
  setenv("VPC_SPEED", "period", 1);
  EXPECT_EQ(vpc::settings_from_environment().speed, vpc::Speed::period);
}

TEST_F(PlatformSettings, BadValueEndsTheProcessWithStatusTwo) {
  struct Case {
    const char *name, *value, *message;
  };
  for (Case c : {Case{"VPC_HOST", "tv", "VPC_HOST=\"tv\" is not valid"},
                 Case{"VPC_SCALE", "0", "VPC_SCALE=\"0\" is not valid: expected a whole number from 1 to 10"},
                 Case{"VPC_SCALE", "3x", "VPC_SCALE=\"3x\""}, Case{"VPC_SCALE", "11", "VPC_SCALE=\"11\""},
                 Case{"VPC_ASPECT", "yes", "VPC_ASPECT=\"yes\""}, Case{"VPC_SPEED", "fast", "VPC_SPEED=\"fast\""},
                 Case{"VPC_PROFILE", "vbe3", "VPC_PROFILE=\"vbe3\""},
                 // An empty value is refused like any other word that is no choice.
                 Case{"VPC_PROFILE", "", "VPC_PROFILE=\"\" is not valid: expected vbe2, "},
                 Case{"VPC_SPEED", "", "VPC_SPEED=\"\" is not valid"}, Case{"VPC_LOCKS", "", "VPC_LOCKS=\"\" is not valid"},
                 Case{"VPC_SCREENSHOTS", "", "VPC_SCREENSHOTS=\"\" is not valid: expected a folder"},
                 Case{"VPC_RECORD", "", "VPC_RECORD=\"\" is not valid: expected a file name"},
                 // Its name goes into the recording's first line: a line break would split it.
                 Case{"VPC_RECORD", "session.txt\nexit 7",
                      "VPC_RECORD=\"session.txt\\?exit 7\" is not valid: expected a file name without control"},
                 Case{"VPC_SCRIPT", "", "VPC_SCRIPT=\"\" is not valid: expected a file name"},
                 Case{"VPC_RENDERER", "gpu", "VPC_RENDERER=\"gpu\" is not valid: expected auto, software or accelerated"},
                 Case{"VPC_GAMEPAD", "off", "VPC_GAMEPAD=\"off\" is not valid: expected 0 or 1"},
                 Case{"VPC_VERBOSE", "", "VPC_VERBOSE=\"\" is not valid: expected 0 or 1"},
                 Case{"VPC_SOUND", "on", "VPC_SOUND=\"on\" is not valid: expected 0 or 1"},
                 Case{"VPC_AUDIO", "", "VPC_AUDIO=\"\" is not valid: expected a file name"},
                 Case{"VPC_DIR", "", "VPC_DIR=\"\" is not valid: expected a folder"},
                 Case{"VPC_DIR", "/no/such/folder", "VPC_DIR=\"/no/such/folder\" is not valid: expected a folder"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          setenv(c.name, c.value, 1);
          vpc::settings_from_environment();
        },
        ::testing::ExitedWithCode(2), c.message);
  }
}

// The program starts in VPC_DIR (here a game's folder of data files), started from a
// player's folder; the environment's other names then keep to where the player is.
class ProgramFolder : public PlatformSettings {
 protected:
  void SetUp() override {
    PlatformSettings::SetUp();
    root_ = fs::temp_directory_path() / ("vpc_settings_" + std::to_string(getpid()));
    for (const char* folder : {"game", "player", "home/Pictures", "home/.config", "shots"})
      fs::create_directories(root_ / folder);
    root_ = fs::canonical(root_);
    was_in_ = fs::current_path();
    for (const char* v : {"XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(v);
      saved_.emplace_back(v, value ? value : "");
    }
    setenv("HOME", (root_ / "home").c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    unsetenv("XDG_CONFIG_HOME");
    setenv("VPC_DIR", (root_ / "game").c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(was_in_);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(root_);
  }
  fs::path root_, was_in_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ProgramFolder, ProgramStartsInItsFolderAndFilesAreNamedFromThePlayersFolder) {
  fs::current_path(root_ / "player");
  setenv("VPC_SCRIPT", "keys.vpc", 1);
  setenv("VPC_RECORD", "session.txt", 1);
  vpc::Settings s = vpc::settings_from_environment();
  EXPECT_EQ(s.dir, (root_ / "game").string());
  EXPECT_EQ(s.output_dir, (root_ / "player").string());
  EXPECT_EQ(s.script, (root_ / "player/keys.vpc").string());
  EXPECT_EQ(s.screenshots, (root_ / "player").string());
  EXPECT_EQ(s.record, (root_ / "player/session.txt").string());
  setenv("VPC_SCREENSHOTS", "shots", 1);
  setenv("VPC_DIR", "../game", 1);  // relative to where the player is
  s = vpc::settings_from_environment();
  EXPECT_EQ(s.dir, (root_ / "game").string());
  EXPECT_EQ(s.screenshots, (root_ / "player/shots").string());
}

// Started in the program's own folder, nothing of the player's goes there: the
// pictures folder takes it (the environment's, or the one user-dirs.dirs names), else home.
TEST_F(ProgramFolder, StartedInItsOwnFolderThePlayersFilesGoToThePicturesFolderOrHome) {
  fs::current_path(root_ / "game");
  vpc::Settings s = vpc::settings_from_environment();
  EXPECT_EQ(s.dir, "");  // there already
  EXPECT_EQ(s.output_dir, (root_ / "home").string());
  std::ofstream(root_ / "home/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                          "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  s = vpc::settings_from_environment();
  EXPECT_EQ(s.output_dir, (root_ / "home/Pictures").string());
  EXPECT_EQ(s.screenshots, (root_ / "home/Pictures").string());
  setenv("XDG_PICTURES_DIR", (root_ / "shots").c_str(), 1);
  setenv("VPC_RECORD", "session.txt", 1);
  s = vpc::settings_from_environment();
  EXPECT_EQ(s.output_dir, (root_ / "shots").string());
  EXPECT_EQ(s.record, (root_ / "shots/session.txt").string());
}

// A long value is cut in its message, and characters a terminal would act on are
// shown as '?': the line stays one line of a readable length.
TEST_F(PlatformSettings, BadValueMessageShowsOnlyTheStartOfALongValue) {
  const std::string value = "\x1b[2J" + std::string(100000, 'x');
  EXPECT_EXIT(
      {
        setenv("VPC_SPEED", value.c_str(), 1);
        vpc::settings_from_environment();
      },
      ::testing::ExitedWithCode(2),
      "^vpc: VPC_SPEED=\"\\?\\[2J" + std::string(56, 'x') + "\\.\\.\\.\" is not valid: expected period or unthrottled\n$");
}

// Every host this build makes registers itself, even from a static library, and the
// message for a name it lacks lists them; a build without SDL2 says it has no window.
TEST_F(PlatformSettings, HostNameOutsideTheBuildsHostsListsThem) {
  const char* choices = PDS_HAVE_WINDOW ? "expected headless, window or none" : "expected headless or none";
  EXPECT_EXIT(
      {
        setenv("VPC_HOST", "tv", 1);
        vpc::settings_from_environment();
      },
      ::testing::ExitedWithCode(2), choices);
  if (!PDS_HAVE_WINDOW) {
    EXPECT_EXIT(
        {
          setenv("VPC_HOST", "window", 1);
          vpc::settings_from_environment();
        },
        ::testing::ExitedWithCode(2), "this build has no window host");
    vpc::Settings s;
    s.host = "window";
    EXPECT_EXIT(vpc::machine_boot(s), ::testing::ExitedWithCode(2), "this build has no window host");
  }
}

}  // namespace
