// The virtual PC's settings from the environment, and the message and status of a
// bad value.
#include <gtest/gtest.h>

#include <cstdlib>

#include "vpc/inspect.h"

namespace {

struct PlatformSettings : ::testing::Test {
  void SetUp() override {
    for (const char* v : {"VPC_HOST", "VPC_SCRIPT", "VPC_SCALE", "VPC_ASPECT", "VPC_SPEED", "VPC_PROFILE",
                          "VPC_SCREENSHOTS", "VPC_RECORD"})
      unsetenv(v);
  }
};

TEST_F(PlatformSettings, DefaultsAreAPeriodWindowAtTheLargestScaleThatFits) {
  vpc::Settings s = vpc::settings_from_environment();
  EXPECT_EQ(s.host, "window");
  EXPECT_EQ(s.scale, 0);
  EXPECT_EQ(s.screenshots, "");
  EXPECT_EQ(s.record, "");
  EXPECT_FALSE(s.aspect);
  EXPECT_EQ(s.speed, vpc::Speed::period);
  EXPECT_TRUE(s.profile.vbe_present);
}

TEST_F(PlatformSettings, HeadlessDefaultsToUnthrottledAndEveryVariableIsRead) {
  setenv("VPC_HOST", "headless", 1);
  setenv("VPC_SCRIPT", "keys.txt", 1);
  setenv("VPC_SCALE", "10", 1);
  setenv("VPC_ASPECT", "1", 1);
  setenv("VPC_PROFILE", "novbe", 1);
  setenv("VPC_SCREENSHOTS", "shots", 1);
  setenv("VPC_RECORD", "session.txt", 1);
  vpc::Settings s = vpc::settings_from_environment();
  EXPECT_EQ(s.screenshots, "shots");
  EXPECT_EQ(s.record, "session.txt");
  EXPECT_EQ(s.host, "headless");
  EXPECT_EQ(s.script, "keys.txt");
  EXPECT_EQ(s.scale, 10);
  EXPECT_TRUE(s.aspect);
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
                 Case{"VPC_SCRIPT", "", "VPC_SCRIPT=\"\" is not valid: expected a file name"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          setenv(c.name, c.value, 1);
          vpc::settings_from_environment();
        },
        ::testing::ExitedWithCode(2), c.message);
  }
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
