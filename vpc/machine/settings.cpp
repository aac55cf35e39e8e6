// The virtual PC's settings, read from the environment when it boots by itself.
//
//   VPC_HOST     window | headless | none                 default window
//                (the hosts this build offers, and none)
//   VPC_SCRIPT   the headless host's input script         default none
//   VPC_SCALE    1 to 10, the window's whole-number scale  default the largest that
//                                                          fits the desktop
//   VPC_ASPECT   0 | 1: square pixels, or 4:3 as a monitor  default 1
//                of the time showed 320 x 200
//   VPC_SPEED    period | unthrottled                      default period in a window,
//                                                          unthrottled otherwise
//   VPC_PROFILE  vbe2 | novbe | vbe12 | nolinear | mapfail | setfail | tb511 | nomouse |
//                nosb | nosound
//   VPC_LOCKS    none, or caps, num and scroll joined by commas: the lock keys on
//                at boot                                   default the window's keyboard,
//                                                          none otherwise
//   VPC_SCREENSHOTS  the folder screenshots go to          default the output folder
//   VPC_RECORD   a file: the window records the session    default no recording
//                there as a headless script
//   VPC_RENDERER auto | software | accelerated             default auto
//   VPC_GAMEPAD  0 | 1, gamepads as arrows, Enter, Escape  default 1
//   VPC_VERBOSE  0 | 1, the hosts say what they chose      default 0
//   VPC_SOUND    0 | 1, the hosts play the machine's sound  default 1
//   VPC_AUDIO    a file: the headless host writes the       default none
//                machine's sound there as a WAV file
//   VPC_DIR      the folder the program starts in          default the build's folder
//                                                          for the program, else the
//                                                          working directory
// A value outside these ends the process with a message on stderr and status 2.
//
// The output folder. What the virtual PC writes under a relative name (the window's
// screenshots and recording, a headless script's screenshots) goes to the folder the
// program was started from, unless that is the program's own folder (an installed
// game's data, which is no place for a player's files) or cannot be written to: then
// to $XDG_PICTURES_DIR (the environment's, or the one user-dirs.dirs names), else to
// the home folder.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "vpc/machine/settings.h"

#include "vpc/machine/program.h"
#include "vpc/hosts/host_table.h"  // the hosts VPC_HOST may name

namespace vpc {

namespace {

constexpr size_t kShownValueLength = 60;  // of a bad value in its message; "..." stands for the rest

// The message names the value as far as a line can show it: its first characters,
// any that a terminal would act on shown as '?'.
[[noreturn]] void bad_value(const char* name, const std::string& value, const char* expected) {
  std::string shown;
  for (char c : value.substr(0, kShownValueLength)) shown += c >= 32 && c < 127 ? c : '?';
  if (value.size() > kShownValueLength) shown += "...";
  std::fprintf(stderr, "vpc: %s=\"%s\" is not valid: expected %s\n", name, shown.c_str(), expected);
  std::exit(2);
}

bool read_variable(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value = v;
  return true;
}

bool read_switch(const char* name, bool& value) {
  std::string v;
  if (!read_variable(name, v)) return false;
  if (v != "0" && v != "1") bad_value(name, v, "0 or 1");
  value = v == "1";
  return true;
}

namespace fs = std::filesystem;

bool writable(const fs::path& folder) { return !folder.empty() && ::access(folder.c_str(), W_OK) == 0; }

// The folder the program asked to start in, from the program's own file.
fs::path folder_from_binary() {
  const char* folder = program_options().folder_from_binary;
  if (folder == nullptr) return {};
  std::error_code error;
  const fs::path binary = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (binary.parent_path() / folder).lexically_normal();
}

// The player's pictures folder, as the desktop names it: the environment's
// XDG_PICTURES_DIR, or the line of user-dirs.dirs (XDG_PICTURES_DIR="$HOME/Pictures").
fs::path pictures_folder(const std::string& home) {
  if (const char* v = std::getenv("XDG_PICTURES_DIR"); v && *v) return v;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path dirs = (config && *config ? fs::path(config) : fs::path(home) / ".config") / "user-dirs.dirs";
  std::ifstream in(dirs);
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value;
  }
  return {};
}

// The output folder (above); "" when it is the working directory as it is.
std::string output_folder(const fs::path& started_in, const fs::path& program_dir) {
  std::error_code error;
  const bool own_folder = !program_dir.empty() && fs::equivalent(started_in, program_dir, error);
  if (!own_folder && writable(started_in)) return program_dir.empty() ? "" : started_in.string();
  const char* home = std::getenv("HOME");
  const std::string home_folder = home && *home ? home : "";
  for (const fs::path& folder : {pictures_folder(home_folder), fs::path(home_folder)})
    if (writable(folder)) return folder.string();
  return started_in.string();  // nowhere better: what is written there says why it fails
}

std::string absolute_from(const fs::path& folder, const std::string& name) {
  if (name.empty() || folder.empty() || fs::path(name).is_absolute()) return name;
  return (folder / name).string();
}

}  // namespace



namespace {

// The folder the program starts in, the output folder, and the names of files made
// absolute where the program will not start in the working directory.
void place_files(Settings& s) {
  std::error_code error;
  const fs::path started_in = fs::current_path(error);
  std::string v;
  fs::path dir;
  if (read_variable("VPC_DIR", v)) {
    dir = v.empty() ? fs::path() : fs::absolute(v, error).lexically_normal();
    if (dir.empty() || !fs::is_directory(dir, error)) bad_value("VPC_DIR", v, "a folder");
  } else {
    dir = folder_from_binary();
    if (!dir.empty() && !fs::is_directory(dir, error)) {
      std::fprintf(stderr, "vpc: the program's folder %s is not there: set VPC_DIR to the folder of its files\n",
                   dir.c_str());
      std::exit(2);
    }
  }
  s.output_dir = output_folder(started_in, dir);
  if (!dir.empty() && fs::equivalent(dir, started_in, error)) dir.clear();  // where it is already
  s.dir = dir.string();
  if (!s.dir.empty()) s.script = absolute_from(started_in, s.script);
  if (!s.output_dir.empty()) {
    s.screenshots = s.screenshots.empty() ? s.output_dir : absolute_from(s.output_dir, s.screenshots);
    s.record = absolute_from(s.output_dir, s.record);
    s.audio = absolute_from(s.output_dir, s.audio);
  }
}

}  // namespace

Settings settings_from_environment() {
  Settings s;
  std::string v;
  if (read_variable("VPC_HOST", v)) {
    std::vector<std::string> names = host_names();
    if (v != "none" && std::find(names.begin(), names.end(), v) == names.end()) {
      const std::string choices = host_choices();
      if (v == "window") {
        std::fprintf(stderr, "vpc: VPC_HOST=window: this build has no window host (it was built without SDL2): use %s\n",
                     choices.c_str());
        std::exit(2);
      }
      bad_value("VPC_HOST", v, choices.c_str());
    }
    s.host = v;
  }
  if (read_variable("VPC_SCRIPT", v)) {
    if (v.empty()) bad_value("VPC_SCRIPT", v, "a file name");
    s.script = v;
  }
  if (read_variable("VPC_SCALE", v)) {
    if (v.size() < 1 || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(v) < 1 || std::stoi(v) > 10)
      bad_value("VPC_SCALE", v, "a whole number from 1 to 10");
    s.scale = std::stoi(v);
  }
  read_switch("VPC_ASPECT", s.aspect);
  s.speed = s.host == "window" ? Speed::period : Speed::unthrottled;
  if (read_variable("VPC_SPEED", v)) {
    if (v != "period" && v != "unthrottled") bad_value("VPC_SPEED", v, "period or unthrottled");
    s.speed = v == "period" ? Speed::period : Speed::unthrottled;
  }
  if (read_variable("VPC_PROFILE", v)) {
    if (v.empty() || !profile_by_name(v, s.profile))
      bad_value("VPC_PROFILE", v, "vbe2, novbe, vbe12, nolinear, mapfail, setfail, tb511, nomouse, nosb or nosound");
    s.profile_name = v;
  }
  if (read_variable("VPC_LOCKS", v)) {
    uint8_t locks = 0;
    if (v != "none") {
      size_t start = 0;
      for (;;) {
        size_t end = v.find(',', start);
        std::string word = v.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (word == "caps") locks |= 0x40;
        else if (word == "num") locks |= 0x20;
        else if (word == "scroll") locks |= 0x10;
        else bad_value("VPC_LOCKS", v, "none, or caps, num and scroll joined by commas");
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    s.lock_keys = locks;
  }
  if (read_variable("VPC_SCREENSHOTS", v)) {
    if (v.empty()) bad_value("VPC_SCREENSHOTS", v, "a folder");
    s.screenshots = v;
  }
  if (read_variable("VPC_RECORD", v)) {
    // Its name goes into the recording's first line, which a line break would split.
    if (v.empty() || std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
      bad_value("VPC_RECORD", v, "a file name without control characters");
    s.record = v;
  }
  if (read_variable("VPC_RENDERER", v)) {
    if (v != "auto" && v != "software" && v != "accelerated") bad_value("VPC_RENDERER", v, "auto, software or accelerated");
    s.renderer = v;
  }
  read_switch("VPC_GAMEPAD", s.gamepad);
  read_switch("VPC_VERBOSE", s.verbose);
  read_switch("VPC_SOUND", s.sound);
  if (read_variable("VPC_AUDIO", v)) {
    if (v.empty()) bad_value("VPC_AUDIO", v, "a file name");
    s.audio = v;
  }
  place_files(s);
  return s;
}

}  // namespace vpc
