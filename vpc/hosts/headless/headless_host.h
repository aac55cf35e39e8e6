// The headless host (headless_host.cpp): no window, an input script replayed against
// the machine's counters, PNG screenshots. It reads its settings behind its factory;
// a test may give them itself.
#pragma once

#include <memory>
#include <string>

#include "vpc/hosts/host.h"

namespace vpc {

struct HeadlessSettings {
  std::string script;               // VPC_SCRIPT: the input script's file
  std::string screenshots;          // the folder screenshots go to; empty: the working directory
  std::string screenshots_refused;  // "" or why no screenshot can be written
  std::string audio;                // VPC_AUDIO: the WAV file the machine's sound goes to; empty: none
  std::string audio_refused;        // "" or why it cannot be written
};
//   VPC_SCRIPT   the headless host's input script         default none
//   VPC_AUDIO    a file: the machine's sound written      default none
//                there as a WAV file
HeadlessSettings headless_settings_from_environment(const Settings& machine);

std::unique_ptr<Host> make_headless_host(const Settings& machine);  // with the environment's settings
std::unique_ptr<Host> make_headless_host(const Settings& machine, const HeadlessSettings& settings);

}  // namespace vpc
