// The settings the hosts read for themselves (host_settings.h).
//
//   VPC_ASPECT       0 | 1: square pixels, or 4:3 as a monitor    default 1
//                    of the time showed 320 x 200
//   VPC_GAMEPAD      0 | 1, gamepads as arrows, Enter, Escape     default 1
//   VPC_SCREENSHOTS  the folder screenshots go to                 default the output folder
#include "vpc/hosts/common/host_settings.h"

namespace vpc {

PlayerSettings player_settings_from_environment() {
  PlayerSettings s;
  read_switch_setting("VPC_ASPECT", s.aspect);
  read_switch_setting("VPC_GAMEPAD", s.gamepad);
  return s;
}

std::string screenshots_from_environment(const Settings& machine, std::string& refused) {
  std::string folder;
  if (read_setting("VPC_SCREENSHOTS", folder) && folder.empty()) bad_setting("VPC_SCREENSHOTS", folder, "a folder");
  return written_name(machine, folder, "VPC_SCREENSHOTS may name a folder that can be written", refused);
}

}  // namespace vpc
