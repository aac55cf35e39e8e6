// The virtual PC's settings, read from the environment when it boots by itself.
//
//   VPC_HOST     window | headless | none                 default window
//                (the hosts this build offers, and none)
//   VPC_SCRIPT   the headless host's input script         default none
//   VPC_SCALE    1 to 10, the window's whole-number scale  default the largest that
//                                                          fits the desktop
//   VPC_ASPECT   0 | 1, stretch the window to 4:3          default 0
//   VPC_SPEED    period | unthrottled                      default period in a window,
//                                                          unthrottled otherwise
//   VPC_PROFILE  vbe2 | novbe | vbe12 | nolinear | mapfail | setfail | tb511 | nomouse
//   VPC_LOCKS    none, or caps, num and scroll joined by commas: the lock keys on
//                at boot                                   default the window's keyboard,
//                                                          none otherwise
//   VPC_SCREENSHOTS  the folder screenshots go to          default the working directory
//   VPC_RECORD   a file: the window records the session    default no recording
//                there as a headless script
// A value outside these ends the process with a message on stderr and status 2.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vpc/machine/settings.h"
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
  if (read_variable("VPC_ASPECT", v)) {
    if (v != "0" && v != "1") bad_value("VPC_ASPECT", v, "0 or 1");
    s.aspect = v == "1";
  }
  s.speed = s.host == "window" ? Speed::period : Speed::unthrottled;
  if (read_variable("VPC_SPEED", v)) {
    if (v != "period" && v != "unthrottled") bad_value("VPC_SPEED", v, "period or unthrottled");
    s.speed = v == "period" ? Speed::period : Speed::unthrottled;
  }
  if (read_variable("VPC_PROFILE", v)) {
    if (v.empty() || !profile_by_name(v, s.profile))
      bad_value("VPC_PROFILE", v, "vbe2, novbe, vbe12, nolinear, mapfail, setfail, tb511 or nomouse");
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
  return s;
}

}  // namespace vpc
