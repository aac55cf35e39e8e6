// The machine profile: what kind of PC boots. The video card's VBE support and modes,
// the DPMI host's transfer buffer and its behaviour on mapping, the mouse driver, the
// game port.
// Tests set one before start-up; VPC_PROFILE names one (settings.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vpc {

struct VbeMode {
  uint16_t number;
  uint16_t attributes;  // bit 7: linear frame buffer available
  uint16_t width, height;
  uint8_t planes, bpp, memory_model;  // memory model 4 is packed pixel
};

struct MachineProfile {
  bool vbe_present = true;
  uint16_t vbe_version = 0x0200;
  std::vector<VbeMode> vbe_modes;      // the default: several modes, one usable 320x200x8 LFB
  bool physical_mapping_fails = false;
  bool vbe_mode_set_fails = false;
  uint32_t transfer_buffer_size = 16384;
  uint32_t frame_buffer_physical = 0xE0000000u;
  bool mouse_driver = true;            // false: nothing answers int 33h
  bool game_port = true;               // false: nothing answers port 201h, nor int 15h's joystick
  bool speaker = true;                 // false: nothing at port 61h, no PC speaker
  bool sound_blaster = true;           // a Sound Blaster 16 at 220h, IRQ 5, DMA 1 and 5
};

MachineProfile default_profile();
// The named profiles: "vbe2" (the default), "novbe", "vbe12", "nolinear", "mapfail",
// "setfail", "tb511", "nomouse", "nogameport", "nosb" (the speaker, no sound card),
// "nosound" (neither). Returns false for an unknown name.
bool profile_by_name(const std::string& name, MachineProfile& profile);

}  // namespace vpc
