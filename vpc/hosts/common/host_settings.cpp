// The settings the hosts read for themselves (host_settings.h).
//
//   VPC_ASPECT       0 | 1: square pixels, or 4:3 as a monitor    default 1
//                    of the time showed 320 x 200
//   VPC_GAMEPAD      0 | 1, gamepads as arrows, Enter, Escape     default 1
//   VPC_SCALING      sharp | whole: the picture's exact shape       default sharp
//                    in sharp blocks, or whole-number blocks
//   VPC_KEYS         FROM:TO pairs joined by commas: keys and       default none
//                    gamepad buttons that play as other PC keys
//                    (vpc/hosts/keys/key_map.h)
//   VPC_SOUND        0 | 1, the machine's sound played              default 1
//   VPC_SCREENSHOTS  the folder screenshots go to                 default the output folder
#include "vpc/hosts/common/host_settings.h"

#include "vpc/hosts/keys/key_map.h"  // what VPC_KEYS may say

namespace vpc {

PlayerSettings player_settings_from_environment() {
  PlayerSettings s;
  read_switch_setting("VPC_ASPECT", s.aspect);
  read_switch_setting("VPC_GAMEPAD", s.gamepad);
  read_switch_setting("VPC_SOUND", s.sound);
  std::string v;
  if (read_setting("VPC_SCALING", v)) {
    if (v != "sharp" && v != "whole") bad_setting("VPC_SCALING", v, "sharp or whole");
    s.scaling = v == "sharp" ? Scaling::sharp : Scaling::whole;
  }
  if (read_setting("VPC_KEYS", v)) {
    KeyMap map;
    if (std::string why = KeyMap::parse(v, map); !why.empty())
      bad_setting("VPC_KEYS", v, ("FROM:TO pairs joined by commas, as CapsLock:LeftCtrl,PadX:Space (" + why + ")").c_str());
    s.keys = v;
  }
  return s;
}

std::string screenshots_from_environment(const Settings& machine, std::string& refused) {
  std::string folder;
  if (read_setting("VPC_SCREENSHOTS", folder) && folder.empty()) bad_setting("VPC_SCREENSHOTS", folder, "a folder");
  return written_name(machine, folder, "VPC_SCREENSHOTS may name a folder that can be written", refused);
}

}  // namespace vpc
