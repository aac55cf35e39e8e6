// Machine profiles: the kinds of PC the virtual machine can be, by name.
#include "vpc/machine/profile.h"

namespace vpc {

MachineProfile default_profile() {
  MachineProfile p;
  // A VBE 2.0 card whose list holds text and high-resolution modes around the one
  // usable 320 x 200 x 8 linear mode, and a planar 320 x 200 mode that must be skipped.
  p.vbe_modes = {
      {0x0100, 0x009B, 640, 400, 1, 8, 4},
      {0x0101, 0x009B, 640, 480, 1, 8, 4},
      {0x010D, 0x001B, 320, 200, 1, 15, 6},
      {0x0150, 0x001B, 320, 200, 4, 4, 3},
      {0x0153, 0x009B, 320, 200, 1, 8, 4},
      {0x0103, 0x009B, 800, 600, 1, 8, 4},
  };
  return p;
}

bool profile_by_name(const std::string& name, MachineProfile& profile) {
  profile = default_profile();
  if (name == "vbe2" || name.empty()) return true;
  if (name == "novbe") { profile.vbe_present = false; return true; }
  if (name == "vbe12") { profile.vbe_version = 0x0102; return true; }
  if (name == "nolinear") {
    for (auto& m : profile.vbe_modes)
      if (m.width == 320 && m.height == 200 && m.bpp == 8) m.attributes &= ~0x80;
    return true;
  }
  if (name == "mapfail") { profile.physical_mapping_fails = true; return true; }
  if (name == "setfail") { profile.vbe_mode_set_fails = true; return true; }
  if (name == "tb511") { profile.transfer_buffer_size = 511; return true; }
  if (name == "nomouse") { profile.mouse_driver = false; return true; }
  if (name == "nogameport") { profile.game_port = false; return true; }
  if (name == "nosb") { profile.sound_blaster = false; return true; }
  if (name == "nosound") {
    profile.speaker = false;
    profile.sound_blaster = false;
    return true;
  }
  return false;
}

}  // namespace vpc
