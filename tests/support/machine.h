// A silent machine for the tests that call the library or the virtual PC directly:
// no host (no input, no output), unthrottled, the machine profile chosen by name.
// Each boot is a fresh machine; the library's own state is the test's to reset.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "vpc/hosts/headless/headless_host.h"
#include "vpc/observe.h"
#include "vpc/machine.h"

namespace test_support {

// The settings of a silent machine; a profile name the machine does not know fails
// the test and leaves the default profile.
inline vpc::Settings silent_settings(const char* profile = "vbe2", vpc::Speed speed = vpc::Speed::unthrottled) {
  vpc::Settings settings;
  settings.host = "none";
  settings.speed = speed;
  if (!vpc::profile_by_name(profile, settings.profile)) ADD_FAILURE() << "unknown machine profile " << profile;
  return settings;
}

// A joystick plugged in: its axes X1, Y1, X2, Y2 from -1000 to 1000, its buttons a mask
// (1, 2, 4, 8).
inline vpc::JoystickState stick(int x1, int y1, int x2, int y2, uint8_t buttons = 0) {
  vpc::JoystickState s;
  s.plugged = true;
  s.axes[0] = static_cast<int16_t>(x1);
  s.axes[1] = static_cast<int16_t>(y1);
  s.axes[2] = static_cast<int16_t>(x2);
  s.axes[3] = static_cast<int16_t>(y2);
  s.buttons = buttons;
  return s;
}

// Boots a fresh silent machine.
inline void boot_silent_machine(const char* profile = "vbe2", vpc::Speed speed = vpc::Speed::unthrottled) {
  vpc::machine_boot(silent_settings(profile, speed));
}

// Boots a fresh machine with a host of the test's making in place of none.
inline void boot_silent_machine(std::unique_ptr<vpc::Host> host, vpc::Speed speed = vpc::Speed::unthrottled) {
  vpc::machine_boot(silent_settings("vbe2", speed), std::move(host));
}

// Boots a fresh machine with the headless host, its script, screenshots and sound file
// given.
inline void boot_headless(const vpc::Settings& settings, const std::string& script, const std::string& screenshots = "",
                          const std::string& audio = "") {
  vpc::machine_boot_with(settings, [&] {
    vpc::HeadlessSettings headless;
    headless.script = script;
    headless.screenshots = screenshots;
    headless.audio = audio;
    return vpc::make_headless_host(settings, headless);
  });
}

// A call of the mouse driver, interrupt 33h, with the registers it reads.
inline vpc::RealModeRegs int33(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
  vpc::RealModeRegs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.es = es;
  vpc::real_mode_int(0x33, r);
  return r;
}

}  // namespace test_support
