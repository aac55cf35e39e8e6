// Running the unmodified game binary headless, for the end-to-end tests: a
// temporary run directory with the data files, small data files of known content
// to replace them with, a run under an input script, and screenshots read back.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/png_image.h"

namespace game_e2e {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- The run directory ---------------------------------------------------------------
// A fresh directory with copies of the four data files, removed again at the end.
class RunDir {
 public:
  RunDir() {
    std::string pattern = (fs::temp_directory_path() / "pds-game-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    for (const char* name : {"qlix1.fnt", "qlix1.qlx", "pal.qlx", "kelpo.qlx"}) {
      fs::copy_file(fs::path(PDS_RUN_DIR) / name, path_ / name);
    }
  }
  ~RunDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;

  const fs::path& path() const { return path_; }
  void remove(const char* name) const { fs::remove(path_ / name); }
  void write(const char* name, const Bytes& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  fs::path path_;
};

// ---- Data files of known content -------------------------------------------------------
// A palette in which every entry has a colour of its own on the display (6 bits a
// component), so a screenshot tells the palette index of every pixel: red carries
// the low six bits of the index, green the top two.
inline Bytes distinct_palette() {
  Bytes pal(768);
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = static_cast<uint8_t>((i & 63) << 2);
    pal[3 * i + 1] = static_cast<uint8_t>((i >> 6) << 6);
    pal[3 * i + 2] = 0;
  }
  return pal;
}

// A font whose every character lights the left half of its cell: in a text cell at
// (x, y), columns x to x + 3 show the foreground and x + 4 to x + 7 the background.
inline Bytes half_cell_font() {
  Bytes font(4096, 0);
  for (int c = 0; c < 256; ++c) {
    for (int row = 0; row < 8; ++row) font[16 * c + row] = 0xF0;
  }
  return font;
}

// The colour of row y in the test title picture: bands ten rows high.
inline int title_colour(int y) { return 160 + y / 10; }

// A 320 x 200 title picture with the distinct palette, one run per row (a 12-bit
// pair per three bytes: colour, then count). The version field is given so that a
// test can make a picture of the wrong version.
inline Bytes banded_title(const char* version = "6.0") {
  Bytes file;
  auto pair = [&file](int first, int second) {
    file.push_back(static_cast<uint8_t>(first >> 4));
    file.push_back(static_cast<uint8_t>(((first & 15) << 4) | (second >> 8)));
    file.push_back(static_cast<uint8_t>(second & 255));
  };
  for (const char* c = "GRAVENIXV"; *c; ++c) file.push_back(static_cast<uint8_t>(*c));
  for (int i = 0; i < 3; ++i) file.push_back(static_cast<uint8_t>(version[i]));
  pair(319, 199);
  pair(0, 0);
  const Bytes pal = distinct_palette();
  file.insert(file.end(), pal.begin(), pal.end());
  for (int y = 0; y < 200; ++y) pair(title_colour(y), 320);
  return file;
}

// The character's frames: frame f is an 8 x 8 square of colour 10 + f, frames 0 to
// count - 1, with no collision rectangles.
constexpr int kFrameSize = 8;
inline Bytes square_sprites(int count = 4) {
  Bytes file = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (int f = 0; f < count; ++f) {
    file.push_back(kFrameSize);
    file.push_back(kFrameSize);
    file.insert(file.end(), kFrameSize * kFrameSize, static_cast<uint8_t>(10 + f));
    file.push_back(0);
  }
  return file;
}

// All four data files replaced by the ones above.
inline void use_known_data(const RunDir& dir) {
  dir.write("qlix1.fnt", half_cell_font());
  dir.write("qlix1.qlx", banded_title());
  dir.write("pal.qlx", distinct_palette());
  dir.write("kelpo.qlx", square_sprites());
}

// ---- Running the game --------------------------------------------------------------------
struct GameResult {
  std::string output;  // what the game printed on standard output
  int status = 0;      // as waitpid gives it
  bool exited() const { return WIFEXITED(status); }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  bool killed_by(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

// Runs the game in `dir` under `script`. The run is bounded: the script's host ends
// a game that outlives its script, and an alarm one that never reaches the host.
// `while_running` is called in the parent with the child's process id before its
// output is collected.
inline GameResult run_game(const RunDir& dir, const std::string& script, const char* profile = "vbe2",
                           const std::function<void(pid_t)>& while_running = {}) {
  {
    std::ofstream out(dir.path() / "script.txt");
    out << "time-limit 60\n" << script;
  }
  std::fflush(stdout);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    setenv("VPC_HOST", "headless", 1);
    setenv("VPC_SCRIPT", "script.txt", 1);
    setenv("VPC_SPEED", "unthrottled", 1);
    setenv("VPC_PROFILE", profile, 1);
    alarm(90);  // the last resort against a game that neither ends nor reaches its host

    execl(PDS_GAME_BINARY, PDS_GAME_BINARY, static_cast<char*>(nullptr));
    _exit(121);
  }
  close(pipe_ends[1]);
  if (while_running) while_running(pid);
  GameResult result;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipe_ends[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, static_cast<size_t>(n));
  close(pipe_ends[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

// ---- Screenshots ---------------------------------------------------------------------------
struct Screenshot {
  Bytes rgb;  // 320 x 200 x 3, empty when the file could not be read
  bool ok() const { return rgb.size() == 320u * 200u * 3u; }
  const uint8_t* at(int x, int y) const { return &rgb[3 * (320 * y + x)]; }
  // The index of the distinct palette that shows this pixel's colour, or -1.
  int index(int x, int y) const {
    const uint8_t* p = at(x, y);
    if (p[2] >> 2 != 0 || (p[1] >> 2) % 16 != 0) return -1;
    return (p[0] >> 2) + 64 * ((p[1] >> 2) / 16);
  }
  bool rgb6_is(int x, int y, int red, int green, int blue) const {
    const uint8_t* p = at(x, y);
    return p[0] >> 2 == red >> 2 && p[1] >> 2 == green >> 2 && p[2] >> 2 == blue >> 2;
  }
  bool all_black() const {
    for (uint8_t c : rgb) {
      if (c != 0) return false;
    }
    return true;
  }
};

inline Screenshot screenshot(const RunDir& dir, const char* name) {
  pc::PngImage image;
  Screenshot shot;
  if (!pc::read_png((dir.path() / name).string(), image).empty()) return shot;
  if (image.width != 320 || image.height != 200) return shot;
  shot.rgb = pc::png_rgb_pixels(image);
  return shot;
}

// ---- Script pieces -------------------------------------------------------------------------
// From start-up to the menu of the first title pass: the logo is shown, any key ends it.
inline const char* const kToMenu =
    "wait pictures 2\n"
    "wait idles 20\n"
    "key Space\n"
    "wait pictures 20\n";

// Ends a run from the menu: Escape opens the quit dialog, Enter answers YES.
inline const char* const kQuitFromMenu =
    "key Escape\n"
    "wait pictures 1\n"
    "key Enter\n";

}  // namespace game_e2e
