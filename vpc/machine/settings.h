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
  bool aspect = true;           // window and page: 4:3, as a monitor of the time; false: square pixels
  Speed speed = Speed::period;  // the headless host defaults to unthrottled
  std::string screenshots;      // the folder screenshots go to; empty: the working directory
  std::string record;           // window: the file a recording of the session goes to; empty: none
  // window: "auto", "software" or "accelerated" (renderer_choice.h); empty: the program's
  // own choice (the game asks for "auto"), else SDL's
  std::string renderer;
  bool gamepad = true;            // window and page: gamepads play as the arrows, Enter and Escape
  bool verbose = false;           // hosts say on stderr what they chose (the window: its renderer)
  bool sound = true;              // the window and the page play the machine's sound
  std::string audio;              // headless: the WAV file the machine's sound goes to; empty: none
  // The folder the program starts in, as a PC starts a game in its own folder: where
  // it finds its data files. Empty: the working directory as it is.
  std::string dir;
  // Where relative names of what the virtual PC writes go (the window's screenshots and
  // recording, a headless script's screenshots); empty: the working directory.
  std::string output_dir;
  MachineProfile profile = default_profile();
  std::string profile_name;     // the VPC_PROFILE that chose `profile`; empty: the default
  // The lock keys on at boot, as the BIOS flags at 417h hold them (40h Caps Lock,
  // 20h Num Lock, 10h Scroll Lock); unset: the host's keyboard says (Host::lock_keys).
  std::optional<uint8_t> lock_keys;
};

// Reads VPC_HOST, VPC_SCRIPT, VPC_SCALE, VPC_ASPECT, VPC_SPEED, VPC_PROFILE, VPC_LOCKS,
// VPC_SCREENSHOTS, VPC_RECORD, VPC_RENDERER, VPC_GAMEPAD, VPC_VERBOSE, VPC_SOUND, VPC_AUDIO
// and VPC_DIR; a bad
// value ends the process with a clear message. Where the program will start in another
// folder than the working directory, the names of files are made absolute, from the
// folder the program was started from (read) or the output folder (written).
Settings settings_from_environment();

}  // namespace vpc
