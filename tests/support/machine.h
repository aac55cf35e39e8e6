// A silent machine for the tests that call the library or the virtual PC directly:
// no host (no input, no output), unthrottled, the machine profile chosen by name.
// Each boot is a fresh machine; the library's own state is the test's to reset.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/host.h"

namespace test_support {

// The settings of a silent machine; a profile name the machine does not know fails
// the test and leaves the default profile.
inline pc::Settings silent_settings(const char* profile = "vbe2", pc::Speed speed = pc::Speed::unthrottled) {
  pc::Settings settings;
  settings.host = "none";
  settings.speed = speed;
  if (!pc::profile_by_name(profile, settings.profile)) ADD_FAILURE() << "unknown machine profile " << profile;
  return settings;
}

// Boots a fresh silent machine.
inline void boot_silent_machine(const char* profile = "vbe2", pc::Speed speed = pc::Speed::unthrottled) {
  pc::machine_boot(silent_settings(profile, speed));
}

// Boots a fresh machine with a host of the test's making in place of none.
inline void boot_silent_machine(std::unique_ptr<pc::Host> host, pc::Speed speed = pc::Speed::unthrottled) {
  pc::machine_boot(silent_settings("vbe2", speed), std::move(host));
}

}  // namespace test_support
