// The virtual PC's settings: which host, how fast, what it reads and writes, which
// machine. They come from the VPC_ environment variables (docs/settings.md); the game and
// the library keep none of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vpc/machine/profile.h"

namespace vpc {

enum class Speed { period, unthrottled };

struct Settings {
  std::string host = "window";  // "window", "headless" or "none" (no input, no output)
  std::string script;           // headless: the input script's file
  int scale = 0;                // window: whole-number scale; 0: the largest that fits the desktop
  bool aspect = false;          // window: 4:3 aspect correction
  Speed speed = Speed::period;  // the headless host defaults to unthrottled
  std::string screenshots;      // the folder screenshots go to; empty: the working directory
  std::string record;           // window: the file a recording of the session goes to; empty: none
  MachineProfile profile = default_profile();
  std::string profile_name;     // the VPC_PROFILE that chose `profile`; empty: the default
  // The lock keys on at boot, as the BIOS flags at 417h hold them (40h Caps Lock,
  // 20h Num Lock, 10h Scroll Lock); unset: the host's keyboard says (Host::lock_keys).
  std::optional<uint8_t> lock_keys;
};

// Reads VPC_HOST, VPC_SCRIPT, VPC_SCALE, VPC_ASPECT, VPC_SPEED, VPC_PROFILE, VPC_LOCKS,
// VPC_SCREENSHOTS, VPC_RECORD; a bad value ends the process with a clear message.
Settings settings_from_environment();

}  // namespace vpc
