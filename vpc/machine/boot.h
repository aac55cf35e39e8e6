// The machine's life. It boots by itself on the first call of machine.h, with the
// settings of the environment and the host they name; tests and small host programs
// boot it explicitly (and again, for a fresh machine).
#pragma once

#include <functional>
#include <memory>

#include "vpc/machine/settings.h"

namespace vpc {

class Host;

void machine_boot(const Settings& settings);  // with the host settings.host names
// The same with a host of the caller's making (none: no input, no output).
void machine_boot(const Settings& settings, std::unique_ptr<Host> host);
// The same with a host the caller makes once the fresh machine is there (a host that
// posts its input as it is made: the headless host with settings of a test's own).
void machine_boot_with(const Settings& settings, const std::function<std::unique_ptr<Host>()>& make_host);
bool machine_booted();

}  // namespace vpc
