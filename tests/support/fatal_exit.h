// Catches a fatal end inside the test process: a custom exit function throws the
// message, and the test reads which message ended the call.
#pragma once

#include <string>

#include "zeq/jerror.h"

struct Exited {
  std::string message;
};

[[noreturn]] inline void throwing_exit(const char* message) { throw Exited{message ? message : ""}; }

// Runs `call` with the throwing exit function, then puts the default one back; gives
// the exit message, or "" when the call returned.
template <typename Call>
std::string exit_message_of(Call call) {
  zeq_set_exit_function(throwing_exit);
  std::string message;
  try {
    call();
  } catch (const Exited& e) {
    message = e.message;
  }
  zeq_set_exit_function(nullptr);
  return message;
}
