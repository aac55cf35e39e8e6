// The hosts a build offers, from the one table the build writes (host_table.cpp.in):
// VPC_HOST picks one of them by its name, and "none" (no input, no output) is always there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vpc/hosts/host.h"

namespace vpc {

using HostFactory = std::unique_ptr<Host> (*)(const Settings& settings);
struct HostEntry {
  const char* name;
  HostFactory make;
};
extern const HostEntry kHostTable[];  // ends with an entry of no name

// The host settings.host names (none for "none"); an unknown name ends the process
// with a message that lists the choices.
std::unique_ptr<Host> make_host(const Settings& settings);
std::vector<std::string> host_names();  // the table's names, sorted
std::string host_choices();             // for messages: "headless, window or none"

}  // namespace vpc
