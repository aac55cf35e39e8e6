// The virtual PC's settings: which host, how fast, which machine, where the program
// starts and where what the virtual PC writes goes. They come from the VPC_ environment
// variables (docs/settings.md); the game and the library keep none of their own. Each
// host reads its own settings (the window's scale, the headless host's script...)
// behind its constructor, with the helpers at the end of this header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vpc/machine/profile.h"

namespace vpc {

enum class Speed { period, unthrottled };

struct Settings {
  std::string host = "window";  // "window", "headless" or "none" (no input, no output)
  Speed speed = Speed::period;  // the headless host defaults to unthrottled
  bool verbose = false;         // hosts say on stderr what they chose (the window: its renderer)
  MachineProfile profile = default_profile();
  std::string profile_name;     // the VPC_PROFILE that chose `profile`; empty: the default
  // The lock keys on at boot, as the BIOS flags at 417h hold them (40h Caps Lock,
  // 20h Num Lock, 10h Scroll Lock); unset: the host's keyboard says (Host::lock_keys).
  std::optional<uint8_t> lock_keys;
  // The folder the program starts in, as a PC starts a game in its own folder: where
  // it finds its data files. Empty: the working directory as it is.
  std::string dir;
  // The folder the program was started from: relative names the player gave are read
  // from there. Empty: the working directory as it is.
  std::string started_in;
  // Where relative names of what the virtual PC writes go (the window's screenshots and
  // recording, a headless script's screenshots); empty: the working directory. Where
  // no folder may take them, why not, in `output_refused`.
  std::string output_dir;
  std::string output_refused;
};

// Reads VPC_HOST, VPC_SPEED, VPC_PROFILE, VPC_LOCKS, VPC_VERBOSE and VPC_DIR; a bad value
// ends the process with a clear message.
Settings settings_from_environment();

// ---- For the hosts, which read their own settings ------------------------------------
// The variable's value, when it is set.
bool read_setting(const char* name, std::string& value);
// 0 or 1; true when it is set.
bool read_switch_setting(const char* name, bool& value);
// Ends the process: "vpc: NAME="VALUE" is not valid: expected EXPECTED", status 2.
[[noreturn]] void bad_setting(const char* name, const std::string& value, const char* expected);
// A name the player gave of a file the host reads, as it must be opened from the
// program's folder: absolute where the program starts elsewhere.
std::string read_name(const Settings& settings, const std::string& name);
// A name of a file or folder the host writes, in the output folder (an empty name is
// the output folder itself). Where no folder may take it and the name is relative,
// `refused` says why, and then `way_out` ("VPC_SCREENSHOTS may name a folder that can
// be written").
std::string written_name(const Settings& settings, const std::string& name, const char* way_out,
                         std::string& refused);

}  // namespace vpc
