// The virtual PC's settings, read from the environment when it boots by itself.
//
//   VPC_HOST     window | headless | none                 default window
//                (the hosts this build offers, and none)
//   VPC_SPEED    period | unthrottled                      default period in a window,
//                                                          unthrottled otherwise
//   VPC_PROFILE  vbe2 | novbe | vbe12 | nolinear | mapfail | setfail | tb511 | nomouse |
//                nosb | nosound
//   VPC_LOCKS    none, or caps, num and scroll joined by commas: the lock keys on
//                at boot                                   default the window's keyboard,
//                                                          none otherwise
//   VPC_VERBOSE  0 | 1, the hosts say what they chose      default 0
//   VPC_DIR      the folder the program starts in          default the build's folder
//                                                          for the program, else the
//                                                          working directory
// The hosts read theirs (VPC_SCRIPT, VPC_SCALE, VPC_ASPECT, VPC_SCREENSHOTS, VPC_RECORD,
// VPC_RENDERER, VPC_GAMEPAD, VPC_KEYS, VPC_SOUND, VPC_AUDIO) behind their constructors,
// with the helpers below.
// A value outside these ends the process with a message on stderr and status 2.
//
// The output folder. What the virtual PC writes under a relative name (the window's
// screenshots and recording, a headless script's screenshots) goes to the folder the
// program was started from, unless that is the program's own folder (an installed
// game's data, which is no place for a player's files) or cannot be written to: then
// to $XDG_PICTURES_DIR (the environment's, or the one user-dirs.dirs names), else to
// the home folder ($HOME). Folders named by relative paths are ignored, as the XDG
// rules ask, and the program's own folder is never taken, whatever names it. Where none
// can be written, the hosts say so plainly in place of writing.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "io/quoted.h"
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

// A folder named by the environment, by its full path; none for a relative one, which
// would lead wherever the program happens to be (the XDG rules ignore those).
fs::path absolute_folder(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0' || v[0] != '/') return {};
  return v;
}

// The player's pictures folder, as the desktop names it: the environment's
// XDG_PICTURES_DIR, or the line of user-dirs.dirs (XDG_PICTURES_DIR="$HOME/Pictures"),
// in $XDG_CONFIG_HOME or else ~/.config. None without a home folder, or where they
// name a folder by a relative path.
fs::path pictures_folder(const fs::path& home) {
  if (fs::path v = absolute_folder("XDG_PICTURES_DIR"); !v.empty()) return v;
  fs::path config = absolute_folder("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home / ".config";
  if (config.empty()) return {};
  std::ifstream in(config / "user-dirs.dirs");
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME/", 0) == 0 && !home.empty()) return home / value.substr(6);
    if (!value.empty() && value[0] == '/') return value;
    return {};
  }
  return {};
}

// The output folder (above), "" when it is the working directory as it is; or, when no
// folder may take what is written, why not, in `refused`. The program's own folder is
// never taken, whatever names it.
std::string output_folder(const fs::path& started_in, const fs::path& program_dir, std::string& refused) {
  std::error_code error;
  const auto own = [&](const fs::path& folder) { return !program_dir.empty() && fs::equivalent(folder, program_dir, error); };
  if (!own(started_in) && writable(started_in)) return program_dir.empty() ? "" : started_in.string();
  const fs::path home = absolute_folder("HOME");
  const fs::path pictures = pictures_folder(home);
  for (const fs::path& folder : {pictures, home})
    if (!folder.empty() && !own(folder) && writable(folder)) return folder.string();
  // Nowhere: what is written there says so, in place of trying a folder again.
  const auto why = [&](const fs::path& folder) {
    return " (" + io::quoted(folder.string()) + ")" + (own(folder) ? " is the program's own" : " cannot be written");
  };
  refused = "nowhere to write it: the folder the program was started from" + why(started_in) + ", " +
            (pictures.empty() ? std::string("there is no pictures folder") : "the pictures folder" + why(pictures)) +
            ", and " +
            (home.empty() ? std::string("there is no home folder (HOME does not name one by its full path)")
                          : "the home folder" + why(home));
  return "";
}

std::string absolute_from(const fs::path& folder, const std::string& name) {
  if (name.empty() || folder.empty() || fs::path(name).is_absolute()) return name;
  return (folder / name).string();
}

}  // namespace

namespace {

// The folder the program starts in, the folder it was started from, and the output
// folder.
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
  s.output_dir = output_folder(started_in, dir, s.output_refused);
  if (!dir.empty() && fs::equivalent(dir, started_in, error)) dir.clear();  // where it is already
  s.dir = dir.string();
  if (!s.dir.empty()) s.started_in = started_in.string();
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
  read_switch("VPC_VERBOSE", s.verbose);
  place_files(s);
  return s;
}

// ---- For the hosts ------------------------------------------------------------------

bool read_setting(const char* name, std::string& value) { return read_variable(name, value); }

bool read_switch_setting(const char* name, bool& value) { return read_switch(name, value); }

void bad_setting(const char* name, const std::string& value, const char* expected) { bad_value(name, value, expected); }

std::string read_name(const Settings& settings, const std::string& name) {
  return settings.started_in.empty() ? name : absolute_from(settings.started_in, name);
}

std::string written_name(const Settings& settings, const std::string& name, const char* way_out,
                         std::string& refused) {
  if (!settings.output_refused.empty() && (name.empty() || fs::path(name).is_relative())) {
    refused = settings.output_refused + "; " + way_out;
    return name;
  }
  if (settings.output_dir.empty()) return name;
  return name.empty() ? settings.output_dir : absolute_from(settings.output_dir, name);
}

}  // namespace vpc
