// The headless host: scripted input and PNG screenshots. Placeholder until it lands.
#include "platform/host.h"

namespace pc {
std::unique_ptr<Host> make_headless_host(const Settings&) { return nullptr; }
}  // namespace pc
