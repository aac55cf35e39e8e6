// What every fuzz target shares: a custom exit function that hands control back to
// the target instead of ending the process, and the reset of the library's
// process-wide state between runs so that each input is judged on its own.
#pragma once

#include <cstdint>
#include <string>

#include "zeq/jerror_private.h"

// Thrown by the custom exit function: a load that ends the program through zeq_exit
// by design is an expected outcome, not a crash.
struct FuzzExit {
  std::string message;
};

inline void fuzz_exit_function(const char* message) { throw FuzzExit{message ? message : ""}; }

// Called at the start of every run. The exit function is set again each time in case
// an input changed it; the trace goes back to empty because a run that left through
// the exit function may have left entries behind (setting the exit function is itself
// a traced call, so the depth is cleared after it).
inline void fuzz_reset_library() {
  __zeq_debug_level = 0;
  __zeq_stack_end = 0;
  __zeq_trace_dropped = 0;
  zeq_set_exit_function(fuzz_exit_function);
  __zeq_stack_end = 0;
}
