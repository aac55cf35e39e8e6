// The keyboard handler's state made fresh for a test: the handler removed, a fresh silent
// machine, no key held, Caps Lock off, no E0h prefix pending. The state lives in the
// library, not in the machine, so a new boot alone keeps what the last test held.
#pragma once

#include "tests/support/machine.h"
#include "zeq/kb.h"
#include "zeq/kb_private.h"

namespace test_support {

inline void fresh_keyboard() {
  kb_closedown();
  boot_silent_machine();
  for (auto& held : __zeq_kb_state) held = 0;
  __zeq_caps_state = 0;
  __zeq_last_ext = 0;
}

}  // namespace test_support
