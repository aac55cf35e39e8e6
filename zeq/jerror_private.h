// The runtime's own state and machinery: the call trace that every traced operation
// pushes and pops, the diagnostic lines, the saved signal actions, the message texts
// and the signal handlers. The library's own; programs use jerror.h.
#pragma once

#include <atomic>  // atomic_signal_fence: a quiet entry in place for a signal handler
#include <csignal>  // struct sigaction: the saved signal actions
#include <cstdint>

#include "zeq/jerror.h"

// ---- State ---------------------------------------------------------------------------
extern const char* __zeq_stack[256];  // the call trace, outermost first
extern char ZEQ_MESSAGE_STRING[81];   // where a diagnostic line with numbers is composed
extern const char* __zeq_app_title;     // printed at the head of every fatal report
extern const char __zeq_default_title[19];  // "ZeqLib Application"

extern exit_function __zeq_error_handler;  // none: the default exit function

extern struct sigaction __zeq_old_sigint;  // the actions in force before the library's own
extern struct sigaction __zeq_old_sigfpe;
extern struct sigaction __zeq_old_sigsegv;
extern struct sigaction __zeq_old_sigill;

extern const char* const __zeq_err_malloc;    // "Memory Allocation Failure."
extern const char* const __zeq_err_nullparm;  // "NULL Parameter."
extern const char* const __zeq_err_fileio;    // "File I/O Failure."
extern const char* const __zeq_err_kbinit;    // "Keyboard Initialisation Failure."
extern const char* const __zeq_err_init;      // "Function Requires Screen Initialisation."
extern const char* const __zeq_err_unknown;   // "Unrecognised Failure."

// ---- The call trace -------------------------------------------------------------------
// Enter steps refused on a full stack (the exit function returned): their leave
// steps pop nothing.
extern int32_t __zeq_trace_dropped;
void __zeq_trace_enter_slow(const char* name);  // the full step: overflow, level 2 lines
void __zeq_trace_leave_slow();

// Push; at level 2 print "| "... "/" name. A silent push is a store and an
// increment, kept inline because every small drawing call pays it.
inline void __zeq_trace_enter(const char* name) {
  if (__zeq_stack_end < __zeq_trace_capacity && __zeq_debug_level != 2) {
    __zeq_stack[__zeq_stack_end++] = name;
    return;
  }
  __zeq_trace_enter_slow(name);
}

// Pop; at level 2 print "| "... "\end".
inline void __zeq_trace_leave() {
  if (__zeq_stack_end > 0 && __zeq_trace_dropped == 0 && __zeq_debug_level != 2) {
    --__zeq_stack_end;
    return;
  }
  __zeq_trace_leave_slow();
}

// True when trace entries up to `deepest` levels below the current depth would all be silent
// pushes and pops: not printed, not overflowing, with no refused entry waiting for its leave.
// A call that knows it will pass its checks may then put its entries in the stack where the
// full steps would and leave the depth as it found it, without moving it up and down.
inline bool __zeq_trace_silent_for(int32_t deepest) {
  return __zeq_debug_level != 2 && __zeq_trace_dropped == 0 && __zeq_stack_end + deepest < __zeq_trace_capacity;
}

// Enter on construction, leave on every return path.
// A silent push remembers the depth it pushed at, and its leave puts that depth
// back: the same as the decrement, since every operation it calls leaves the depth
// as it found it, and it needs no reload of the trace state that the operation's own
// byte stores might, for all the compiler knows, have changed.
struct __zeq_trace_scope {
  explicit __zeq_trace_scope(const char* name) {
    const int32_t depth = __zeq_stack_end;
    if (depth < __zeq_trace_capacity && __zeq_debug_level != 2) {
      __zeq_stack[depth] = name;
      __zeq_stack_end = depth + 1;
      silent_depth_ = depth;
    } else {
      __zeq_trace_enter_slow(name);
    }
  }
  ~__zeq_trace_scope() {
    if (silent_depth_ >= 0 && __zeq_trace_dropped == 0) __zeq_stack_end = silent_depth_;
    else __zeq_trace_leave_slow();
  }
  int32_t silent_depth_ = -1;  // -1: the push took the full step
  __zeq_trace_scope(const __zeq_trace_scope&) = delete;
  __zeq_trace_scope& operator=(const __zeq_trace_scope&) = delete;
};
#define ZEQ_TRACE(name) __zeq_trace_scope __zeq_trace_this_call_(name)

// ---- Quiet calls ------------------------------------------------------------------------------
// Below level 2, with room on the trace for an operation's entry and its validators' ones and no
// refused entry waiting for its leave, a call whose checks pass shows nothing but its own entry.
// Such a call is made quietly: its entry is pushed, the validators' tests are made inline and,
// when they all pass, the work is done; then the entry is popped. A call that fails a test
// takes its full path instead, where the validators themselves run in their order and the
// failure is reported as ever. Quiet work changes no trace state and calls no traced operation.

// Entries a quiet call has put in place above the depth, on the stack for the span of its
// work. A signal handler may read the stack at any moment, so the depth is raised before the
// work and lowered after it, even where nothing else in the call would read the depth, and
// lowered on every way out of the call, as a full step's entry is.
struct __zeq_quiet_span {
  __zeq_quiet_span(int32_t depth, int32_t entries) : depth_(depth) {
    __zeq_stack_end = depth + entries;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~__zeq_quiet_span() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    __zeq_stack_end = depth_;
  }
  __zeq_quiet_span(const __zeq_quiet_span&) = delete;
  __zeq_quiet_span& operator=(const __zeq_quiet_span&) = delete;
  const int32_t depth_;
};

// A quiet call's own entry: its name stored at `depth`, then on the stack for the call.
struct __zeq_quiet_entry : __zeq_quiet_span {
  __zeq_quiet_entry(int32_t depth, const char* name) : __zeq_quiet_span((__zeq_stack[depth] = name, depth), 1) {}
};

// Runs `body` under the quiet entry `name` when the trace allows it. The body makes the tests
// and the work, and gives false when a test fails, before any work. True when the work is done;
// false sends the caller down its full path.
template <class Body>
[[gnu::always_inline]] inline bool __zeq_quietly(const char* name, Body body) {
  if (!__zeq_trace_silent_for(1)) return false;
  const __zeq_quiet_entry entry(__zeq_stack_end, name);
  return body();
}

// ---- Diagnostic lines (printed only at a non-zero debug level) -------------------------
void __zeq_diag(const char* text);              // "| " x depth, the text, a line break
void __zeq_diagf(const char* format, ...)       // composed in ZEQ_MESSAGE_STRING first
    __attribute__((format(printf, 1, 2)));

// ---- Signals ---------------------------------------------------------------------------------
void __zeq_setup_signals();  // SIGINT, SIGFPE, SIGSEGV, SIGILL; called by the screen set-up
void __zeq_sigint(int sig_number);
void __zeq_sigfpe(int sig_number);
void __zeq_sigsegv(int sig_number);
void __zeq_sigill(int sig_number);
