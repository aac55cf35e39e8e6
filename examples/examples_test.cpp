// Each example program run headless under its script: it ends with status 0, and
// every screenshot it takes is the picture kept in expected/ for it. Pictures that
// must not differ (the mouse's picture before the pointer passed over it and after)
// are compared with each other as well.
//
// With PDS_REFRESH_EXAMPLE_PICTURES=1 in the environment (scripts/example-pictures)
// the screenshots are kept as the new expected pictures instead of being compared.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "io/png_image.h"

namespace {

namespace fs = std::filesystem;

struct ExampleRun {
  const char* name;     // the test's name, and the prefix of its expected pictures
  const char* program;  // the example's binary
  const char* script;   // examples/SCRIPT.vpc
  const char* profile;  // the PC it runs on (VPC_PROFILE)
  std::vector<const char*> shots;                  // the script's screenshots, compared with expected/
  std::vector<std::vector<const char*>> the_same;  // screenshots that must be identical
  const char* sound = nullptr;                     // its sound, compared with expected/SOUND.wav
};

const ExampleRun kRuns[] = {
    {"mouse_paint", "mouse_paint", "mouse_paint", "vbe2",
     {"start", "over", "colour", "drawn", "cleared"}, {{"start", "away"}}},
    {"mouse_paint_13h", "mouse_paint", "mouse_paint", "novbe",
     {"start", "over", "colour", "drawn", "cleared"}, {{"start", "away"}}},
    // Without a mouse driver the program runs as usual, and nothing follows the mouse.
    {"mouse_paint_nomouse", "mouse_paint", "mouse_paint", "nomouse",
     {"start"}, {{"start", "over", "away", "colour", "drawn", "cleared"}}},
    {"palette_fades", "palette_fades", "palette_fades", "vbe2",
     {"colours", "grey", "red", "turned", "black"}, {}},
    {"lines_rects_stencils", "lines_rects_stencils", "lines_rects_stencils", "vbe2", {"picture"}, {}},
    {"sprite_collisions", "sprite_collisions", "sprite_collisions", "vbe2", {"walking", "met"}, {{"met", "later"}}},
    {"held_keys", "held_keys", "held_keys", "vbe2", {"right", "left-up"}, {}},
    {"clock_timing", "clock_timing", "clock_timing", "vbe2", {"fast", "slow"}, {}},
    {"sprite_file", "sprite_file", "sprite_file", "vbe2", {"walking", "bumped", "both"}, {}},
    {"palette_file", "palette_file", "palette_file", "vbe2", {"in", "again"}, {}},
    {"title_text", "title_text", "title_text", "vbe2", {"title"}, {}},
    {"joystick", "joystick", "joystick", "vbe2", {"none", "centred", "pushed", "calibrated"}, {}},
    // Without a game port the program finds no joystick, whatever the script plugs in.
    {"joystick_nogameport", "joystick", "joystick", "nogameport", {"none"}, {{"none", "centred", "pushed", "calibrated"}}},
    {"sound_keys", "sound_keys", "sound_keys", "vbe2", {"playing", "looped", "stopped"}, {}, "sound_keys"},
    // Without a card the keys play tones on the speaker, and the program runs the same.
    {"sound_keys_nosb", "sound_keys", "sound_keys", "nosb", {"playing"}, {}, "sound_keys_nosb"},
    {"breakout", "breakout", "breakout", "vbe2", {"serve", "play", "over"}, {}, "breakout"},
    // Without a card its sounds are tones on the speaker, which hold the game up while they
    // play: the game ends all the same, its sound is the speaker's.
    {"breakout_nosb", "breakout", "breakout", "nosb", {}, {}, "breakout_nosb"},
};

void PrintTo(const ExampleRun& run, std::ostream* out) { *out << run.name; }

bool refreshing() {
  const char* v = std::getenv("PDS_REFRESH_EXAMPLE_PICTURES");
  return v && std::string(v) == "1";
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pds-example-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs the program in `dir` (its data files are beside the program, where it finds
// them from any folder) under its script; the exit status as waitpid gives it.
int run_headless(const ExampleRun& run, const fs::path& dir) {
  const std::string program = std::string(PDS_EXAMPLES_BINARY_DIR) + "/" + run.program;
  const std::string script = std::string(PDS_EXAMPLES_SOURCE_DIR) + "/" + run.script + ".vpc";
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("VPC_HOST", "headless", 1);
    setenv("VPC_SCRIPT", script.c_str(), 1);
    setenv("VPC_SPEED", "unthrottled", 1);
    setenv("VPC_PROFILE", run.profile, 1);
    unsetenv("VPC_LOCKS");
    if (run.sound) setenv("VPC_AUDIO", (dir / "sound.wav").c_str(), 1);
    alarm(120);  // the last resort against a program that never reaches its host
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The screenshot as RGB pixels, or empty when it cannot be read.
std::vector<uint8_t> pixels(const fs::path& file) {
  io::PngImage image;
  if (!io::read_png(file.string(), image).empty() || image.width != 320 || image.height != 200) return {};
  return io::png_rgb_pixels(image);
}

// Where two pictures first differ, for the failure message.
std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) {
      const size_t p = i / 3;
      return "first at (" + std::to_string(p % 320) + ", " + std::to_string(p / 320) + ")";
    }
  return "in size";
}

std::vector<char> file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Example : public ::testing::TestWithParam<ExampleRun> {};

TEST_P(Example, HeadlessScreenshotsAreTheExpectedPictures) {
  const ExampleRun& run = GetParam();
  TempDir dir;
  const int status = run_headless(run, dir.path());
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const fs::path expected_dir = fs::path(PDS_EXAMPLES_SOURCE_DIR) / "expected";
  for (const char* shot : run.shots) {
    SCOPED_TRACE(shot);
    const fs::path taken = dir.path() / (std::string(shot) + ".png");
    const fs::path expected = expected_dir / (std::string(run.name) + "-" + shot + ".png");
    const std::vector<uint8_t> got = pixels(taken);
    ASSERT_FALSE(got.empty()) << "no screenshot " << taken;
    if (refreshing()) {
      fs::copy_file(taken, expected, fs::copy_options::overwrite_existing);
      continue;
    }
    const std::vector<uint8_t> want = pixels(expected);
    ASSERT_FALSE(want.empty()) << "no expected picture " << expected << " (scripts/example-pictures makes it)";
    EXPECT_TRUE(got == want) << "differs from " << expected << ", " << first_difference(got, want);
  }
  if (run.sound) {
    const fs::path taken = dir.path() / "sound.wav";
    const fs::path expected = expected_dir / (std::string(run.sound) + ".wav");
    ASSERT_TRUE(fs::exists(taken)) << "no sound file";
    if (refreshing()) {
      fs::copy_file(taken, expected, fs::copy_options::overwrite_existing);
    } else {
      ASSERT_TRUE(fs::exists(expected)) << "no expected sound " << expected << " (scripts/example-pictures makes it)";
      EXPECT_TRUE(file_bytes(taken) == file_bytes(expected)) << "the sound differs from " << expected;
    }
  }
  for (const auto& group : run.the_same) {
    const std::vector<uint8_t> first = pixels(dir.path() / (std::string(group[0]) + ".png"));
    ASSERT_FALSE(first.empty()) << "no screenshot " << group[0];
    for (size_t i = 1; i < group.size(); ++i) {
      const std::vector<uint8_t> other = pixels(dir.path() / (std::string(group[i]) + ".png"));
      EXPECT_TRUE(other == first) << group[i] << " differs from " << group[0] << ", "
                                  << first_difference(other, first);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Example, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<ExampleRun>& info) { return std::string(info.param.name); });

}  // namespace
