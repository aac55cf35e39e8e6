// The window host (window_host.cpp): the machine's monitor, keyboard, mouse and gamepads
// in an SDL window. It reads its settings behind its factory.
#pragma once

#include <memory>
#include <string>

#include "vpc/hosts/common/host_settings.h"
#include "vpc/hosts/host.h"

namespace vpc {

struct WindowSettings {
  PlayerSettings player;            // VPC_ASPECT, VPC_GAMEPAD
  int scale = 0;                    // VPC_SCALE: whole-number scale; 0: the largest that fits the desktop
  // VPC_RENDERER: "auto", "software" or "accelerated" (renderer_choice.h); empty: the
  // program's own choice (the game asks for "auto"), else SDL's
  std::string renderer;
  std::string screenshots, screenshots_refused;  // VPC_SCREENSHOTS in the output folder
  std::string record, record_refused;            // VPC_RECORD: the recording's file; empty: none
};
//   VPC_SCALE    1 to 10, the window's whole-number scale  default the largest that fits
//   VPC_RECORD   a file: the window records the session    default no recording
//                there as a headless script
//   VPC_RENDERER auto | software | accelerated             default the program's choice
WindowSettings window_settings_from_environment(const Settings& machine);

std::unique_ptr<Host> make_window_host(const Settings& machine);

}  // namespace vpc
