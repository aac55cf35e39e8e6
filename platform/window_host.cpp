// The window host (SDL2). Placeholder until the window backend lands.
#include "platform/host.h"

namespace pc {
std::unique_ptr<Host> make_window_host(const Settings&) { return nullptr; }
}  // namespace pc
