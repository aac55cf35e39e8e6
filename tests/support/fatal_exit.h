// Catches a fatal end inside the test process: a custom exit function throws the
// message, and the test reads which message ended the call; or one returns, and the test
// reads every refusal the call met.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the call trace, read at a refusal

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

// ---- An exit function that returns ----------------------------------------------------------
// As a program's play loop, a test or a fuzz target may set one: each refusal's message and the
// call trace at that moment (outermost first, the refusing check last) are kept, and the call
// goes on as the library lets it.
struct Refusal {
  std::string message;
  std::vector<std::string> trace;
};

inline std::vector<Refusal>& refusals_seen() {
  static std::vector<Refusal> seen;
  return seen;
}

inline void recording_exit(const char* message) {
  Refusal r{message ? message : "", {}};
  for (int32_t i = 0; i < __zeq_stack_end; ++i) r.trace.emplace_back(__zeq_stack[i]);
  refusals_seen().push_back(r);
}

// Runs `call` with the recording exit function, then puts the default one back; gives the
// refusals it met, in order.
template <typename Call>
std::vector<Refusal> refusals_of(Call call) {
  refusals_seen().clear();
  zeq_set_exit_function(recording_exit);
  call();
  zeq_set_exit_function(nullptr);
  return refusals_seen();
}
