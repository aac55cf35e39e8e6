// The settings the hosts read for themselves, behind their constructors, from the VPC_
// environment variables (docs/settings.md): what the window and the page share, and the
// screenshots' folder that the window and the headless host share. A bad value ends
// the process as a bad setting of the machine's does (vpc/machine/settings.h).
#pragma once

#include <string>

#include "vpc/hosts/common/placement.h"  // Scaling
#include "vpc/machine/settings.h"

namespace vpc {

// The window's and the page's.
struct PlayerSettings {
  bool aspect = true;   // VPC_ASPECT: 4:3, as a monitor of the time; false: square pixels
  bool gamepad = true;  // VPC_GAMEPAD: gamepads play as the arrows, Enter and Escape
  Scaling scaling = Scaling::sharp;  // VPC_SCALING: sharp blocks filling the room, or whole ones
  // VPC_KEYS: the keys and gamepad buttons that stand for other PC keys
  // ("CapsLock:LeftCtrl,PadX:Space"; vpc/hosts/keys/key_map.h), checked
  std::string keys;
  bool sound = true;    // VPC_SOUND: the machine's sound played (its devices run either way)
};
PlayerSettings player_settings_from_environment();

// VPC_SCREENSHOTS in the output folder (the output folder itself when unset); where
// no folder may take them, why not in `refused`.
std::string screenshots_from_environment(const Settings& machine, std::string& refused);

}  // namespace vpc
