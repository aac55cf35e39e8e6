// The virtual PC's settings from the environment, the folder the program starts in
// and the output folder, the hosts' own settings read with them, and the message and
// status of a bad value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "vpc/hosts/common/host_settings.h"
#include "vpc/hosts/headless/headless_host.h"
#include "vpc/observe.h"
#if PDS_HAVE_WINDOW
#include "vpc/hosts/window/window_host.h"
#endif

namespace {

namespace fs = std::filesystem;

// Every setting of the environment read as at a boot: the machine's, then the hosts'.
vpc::Settings read_every_setting() {
  vpc::Settings s = vpc::settings_from_environment();
  vpc::headless_settings_from_environment(s);
  vpc::player_settings_from_environment();
#if PDS_HAVE_WINDOW
  vpc::window_settings_from_environment(s);
#endif
  return s;
}

std::string screenshots_of(const vpc::Settings& s) {
  std::string refused;
  return vpc::screenshots_from_environment(s, refused);
}

// Where the window's recording of VPC_RECORD goes.
std::string recording_of(const vpc::Settings& s, const std::string& name) {
  std::string refused;
  return vpc::written_name(s, name, "", refused);
}

struct PlatformSettings : ::testing::Test {
  void SetUp() override {
    for (const char* v : {"VPC_HOST", "VPC_SCRIPT", "VPC_SCALE", "VPC_ASPECT", "VPC_SCALING", "VPC_SPEED",
                          "VPC_PROFILE", "VPC_SCREENSHOTS", "VPC_RECORD", "VPC_RENDERER", "VPC_GAMEPAD", "VPC_KEYS",
                          "VPC_VERBOSE", "VPC_DIR", "VPC_SOUND", "VPC_AUDIO"})
      unsetenv(v);
  }
};

TEST_F(PlatformSettings, DefaultsAreAPeriodWindowAtTheLargestScaleThatFits) {
  vpc::Settings s = vpc::settings_from_environment();
  EXPECT_EQ(s.host, "window");
  EXPECT_EQ(s.speed, vpc::Speed::period);
  EXPECT_TRUE(s.profile.vbe_present);
  EXPECT_FALSE(s.verbose);
  EXPECT_TRUE(s.profile.sound_blaster);
  EXPECT_TRUE(s.profile.speaker);
  EXPECT_EQ(s.dir, "");  // the working directory, as it is
  EXPECT_EQ(s.output_dir, "");
  EXPECT_EQ(screenshots_of(s), "");
  const vpc::PlayerSettings player = vpc::player_settings_from_environment();
  EXPECT_TRUE(player.aspect);  // 4:3, as the monitors of the time showed 320 x 200
  EXPECT_TRUE(player.gamepad);
  EXPECT_EQ(player.scaling, vpc::Scaling::sharp);
  EXPECT_EQ(player.keys, "");
  EXPECT_TRUE(player.sound);
  EXPECT_EQ(vpc::headless_settings_from_environment(s).audio, "");
#if PDS_HAVE_WINDOW
  const vpc::WindowSettings window = vpc::window_settings_from_environment(s);
  EXPECT_EQ(window.scale, 0);
  EXPECT_EQ(window.record, "");
  EXPECT_EQ(window.renderer, "");  // the program's own choice
#endif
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
  setenv("VPC_SCALING", "whole", 1);
  setenv("VPC_KEYS", "W:Up,PadX:Space", 1);
  setenv("VPC_SOUND", "0", 1);
  setenv("VPC_AUDIO", "sound.wav", 1);
  vpc::Settings s = vpc::settings_from_environment();
  EXPECT_EQ(vpc::player_settings_from_environment().scaling, vpc::Scaling::whole);
  EXPECT_EQ(vpc::player_settings_from_environment().keys, "W:Up,PadX:Space");
  EXPECT_FALSE(vpc::player_settings_from_environment().sound);
  EXPECT_EQ(vpc::headless_settings_from_environment(s).audio, "sound.wav");
  EXPECT_TRUE(s.verbose);
  EXPECT_EQ(s.host, "headless");
  EXPECT_EQ(vpc::headless_settings_from_environment(s).script, "keys.txt");
  EXPECT_EQ(screenshots_of(s), "shots");
  EXPECT_FALSE(vpc::player_settings_from_environment().gamepad);
  EXPECT_TRUE(vpc::player_settings_from_environment().aspect);
  setenv("VPC_ASPECT", "0", 1);
  EXPECT_FALSE(vpc::player_settings_from_environment().aspect);
#if PDS_HAVE_WINDOW
  const vpc::WindowSettings window = vpc::window_settings_from_environment(s);
  EXPECT_EQ(window.renderer, "software");
  EXPECT_EQ(window.record, "session.txt");
  EXPECT_EQ(window.scale, 10);
#endif
  EXPECT_EQ(s.speed, vpc::Speed::unthrottled);
  EXPECT_FALSE(s.profile.vbe_present);
  setenv("VPC_SPEED", "period", 1);
  EXPECT_EQ(vpc::settings_from_environment().speed, vpc::Speed::period);
}

TEST_F(PlatformSettings, BadValueEndsTheProcessWithStatusTwo) {
  struct Case {
    const char *name, *value, *message;
  };
  std::vector<Case> cases = {
                 Case{"VPC_HOST", "tv", "VPC_HOST=\"tv\" is not valid"},
                 Case{"VPC_ASPECT", "yes", "VPC_ASPECT=\"yes\""}, Case{"VPC_SPEED", "fast", "VPC_SPEED=\"fast\""},
                 Case{"VPC_PROFILE", "vbe3", "VPC_PROFILE=\"vbe3\""},
                 // An empty value is refused like any other word that is no choice.
                 Case{"VPC_PROFILE", "", "VPC_PROFILE=\"\" is not valid: expected vbe2, "},
                 Case{"VPC_SPEED", "", "VPC_SPEED=\"\" is not valid"}, Case{"VPC_LOCKS", "", "VPC_LOCKS=\"\" is not valid"},
                 Case{"VPC_SCREENSHOTS", "", "VPC_SCREENSHOTS=\"\" is not valid: expected a folder"},
                 Case{"VPC_SCRIPT", "", "VPC_SCRIPT=\"\" is not valid: expected a file name"},
                 Case{"VPC_GAMEPAD", "off", "VPC_GAMEPAD=\"off\" is not valid: expected 0 or 1"},
                 Case{"VPC_SCALING", "smooth", "VPC_SCALING=\"smooth\" is not valid: expected sharp or whole"},
                 Case{"VPC_KEYS", "W:Upp", "VPC_KEYS=\"W:Upp\" is not valid: expected FROM:TO pairs joined by commas, "
                                          "as CapsLock:LeftCtrl,PadX:Space \\(\"Upp\" is no PC key\\)"},
                 Case{"VPC_VERBOSE", "", "VPC_VERBOSE=\"\" is not valid: expected 0 or 1"},
                 Case{"VPC_SOUND", "on", "VPC_SOUND=\"on\" is not valid: expected 0 or 1"},
                 Case{"VPC_AUDIO", "", "VPC_AUDIO=\"\" is not valid: expected a file name"},
                 Case{"VPC_DIR", "", "VPC_DIR=\"\" is not valid: expected a folder"},
                 Case{"VPC_DIR", "/no/such/folder", "VPC_DIR=\"/no/such/folder\" is not valid: expected a folder"}};
#if PDS_HAVE_WINDOW  // the window's own, which only a build with the window reads
  cases.insert(cases.end(), {
                 Case{"VPC_SCALE", "0", "VPC_SCALE=\"0\" is not valid: expected a whole number from 1 to 10"},
                 Case{"VPC_SCALE", "3x", "VPC_SCALE=\"3x\""}, Case{"VPC_SCALE", "11", "VPC_SCALE=\"11\""},
                 Case{"VPC_RECORD", "", "VPC_RECORD=\"\" is not valid: expected a file name"},
                 // Its name goes into the recording's first line: a line break would split it.
                 Case{"VPC_RECORD", "session.txt\nexit 7",
                      "VPC_RECORD=\"session.txt\\?exit 7\" is not valid: expected a file name without control"},
                 Case{"VPC_RENDERER", "gpu", "VPC_RENDERER=\"gpu\" is not valid: expected auto, software or accelerated"}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          setenv(c.name, c.value, 1);
          read_every_setting();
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
  EXPECT_EQ(vpc::headless_settings_from_environment(s).script, (root_ / "player/keys.vpc").string());
  EXPECT_EQ(screenshots_of(s), (root_ / "player").string());
  EXPECT_EQ(recording_of(s, "session.txt"), (root_ / "player/session.txt").string());
  setenv("VPC_SCREENSHOTS", "shots", 1);
  setenv("VPC_DIR", "../game", 1);  // relative to where the player is
  s = vpc::settings_from_environment();
  EXPECT_EQ(s.dir, (root_ / "game").string());
  EXPECT_EQ(screenshots_of(s), (root_ / "player/shots").string());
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
  EXPECT_EQ(screenshots_of(s), (root_ / "home/Pictures").string());
  setenv("XDG_PICTURES_DIR", (root_ / "shots").c_str(), 1);
  s = vpc::settings_from_environment();
  EXPECT_EQ(s.output_dir, (root_ / "shots").string());
  EXPECT_EQ(recording_of(s, "session.txt"), (root_ / "shots/session.txt").string());
}

// Folders the environment names by relative paths are no folders (as the XDG rules
// say): started in the program's own folder, they would lead among its data. The
// pictures folder of XDG_PICTURES_DIR, of a relative XDG_CONFIG_HOME's user-dirs.dirs
// and of a relative line in ~/.config/user-dirs.dirs are each passed over for home.
TEST_F(ProgramFolder, RelativeXdgFoldersAreIgnored) {
  fs::current_path(root_ / "game");
  for (const char* folder : {"game/pictures", "game/conf", "game/Pictures"}) fs::create_directories(root_ / folder);
  std::ofstream(root_ / "game/conf/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << (root_ / "game/pictures").string()
                                                     << "\"\n";
  setenv("XDG_PICTURES_DIR", "pictures", 1);
  EXPECT_EQ(vpc::settings_from_environment().output_dir, (root_ / "home").string());
  unsetenv("XDG_PICTURES_DIR");
  setenv("XDG_CONFIG_HOME", "conf", 1);
  EXPECT_EQ(vpc::settings_from_environment().output_dir, (root_ / "home").string());
  unsetenv("XDG_CONFIG_HOME");
  std::ofstream(root_ / "home/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"Pictures\"\n";
  EXPECT_EQ(vpc::settings_from_environment().output_dir, (root_ / "home").string());
}

// Started in its own folder with no home (HOME unset, relative, or the program's folder
// itself), nothing goes among its data: the screenshots and a recording named relatively
// are refused, with a message that says why, and one named by a full path still goes there.
TEST_F(ProgramFolder, WithNoFolderToWriteInNothingGoesAmongTheProgramsDataAndTheRefusalSaysWhy) {
  fs::current_path(root_ / "game");
  setenv("VPC_RECORD", "session.txt", 1);
  for (const char* home : {"", "home", "game"}) {
    SCOPED_TRACE(std::string("HOME=") + home);
    if (*home == '\0') unsetenv("HOME");
    else setenv("HOME", *home == 'g' ? (root_ / home).c_str() : home, 1);
    const vpc::Settings s = vpc::settings_from_environment();
    EXPECT_EQ(s.output_dir, "");
    std::string screenshots_refused, record_refused;
    EXPECT_EQ(vpc::screenshots_from_environment(s, screenshots_refused), "");
    vpc::written_name(s, "session.txt", "VPC_RECORD may name a file in a folder that can be written", record_refused);
    const std::string started = "the folder the program was started from ('" + (root_ / "game").string() + "') is the program's own";
    const std::string no_home = *home == 'g' ? "the home folder ('" + (root_ / "game").string() + "') is the program's own"
                                             : "there is no home folder (HOME does not name one by its full path)";
    EXPECT_EQ(screenshots_refused, "nowhere to write it: " + started + ", there is no pictures folder, and " + no_home +
                                       "; VPC_SCREENSHOTS may name a folder that can be written");
    EXPECT_EQ(record_refused.substr(0, record_refused.find(';')), screenshots_refused.substr(0, screenshots_refused.find(';')));
  }
  setenv("VPC_SCREENSHOTS", (root_ / "shots").c_str(), 1);
  const vpc::Settings named = vpc::settings_from_environment();
  std::string screenshots_refused, record_refused;
  EXPECT_EQ(vpc::screenshots_from_environment(named, screenshots_refused), (root_ / "shots").string());
  vpc::written_name(named, (root_ / "shots/session.txt").string(), "", record_refused);
  EXPECT_EQ(screenshots_refused, "");
  EXPECT_EQ(record_refused, "");
}

// The headless host says so before the program starts, for each screenshot line, and
// writes nothing.
TEST_F(ProgramFolder, AHeadlessScreenshotWithNowhereToGoIsRefusedBeforeTheRunStarts) {
  fs::current_path(root_ / "game");
  unsetenv("HOME");
  std::ofstream(root_ / "player/script.vpc") << "wait pictures 1\nscreenshot shot.png\n";
  setenv("VPC_HOST", "headless", 1);
  setenv("VPC_SCRIPT", (root_ / "player/script.vpc").c_str(), 1);
  EXPECT_EXIT(vpc::machine_boot(vpc::settings_from_environment()), ::testing::ExitedWithCode(2),
              "^headless: [^\n]*script.vpc:2: screenshot 'shot.png': nowhere to write it: the folder the program was "
              "started from [^\n]* is the program's own, there is no pictures folder, and there is no home folder");
  EXPECT_FALSE(fs::exists(root_ / "game/shot.png"));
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
