// The runtime's own state and machinery: the call trace that every traced operation
// pushes and pops, the validators as the operations run them, the diagnostic lines, the
// saved signal actions, the message texts and the signal handlers. The library's own;
// programs use jerror.h.
#pragma once

#include <csignal>  // struct sigaction: the saved signal actions
#include <cstdint>

#include "zeq/bblit.h"   // image, for its validator's tests
#include "zeq/bmisc.h"   // buffer_rec
#include "zeq/jerror.h"
#include "zeq/sprite.h"  // sprite_system, for the sprite validators' tests

// ---- State ---------------------------------------------------------------------------
extern const char* __zeq_stack[256];  // the call trace, outermost first
extern int32_t __zeq_stack_end;       // its depth: the number of entries in use
// The most operations on the trace at once: entries 0 to 254 are used, never entry 255. An
// enter step at this depth ends the program with "Debug Stack Overflow.".
constexpr int32_t __zeq_trace_capacity = 255;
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
// Enter steps refused on a full stack (the exit function returned): their leave steps pop
// nothing. While one is waiting for its leave the stack is full, so every entry made
// inside it takes the full step too.
extern int32_t __zeq_trace_dropped;
[[gnu::cold]] void __zeq_trace_enter_slow(const char* name);  // overflow, the level-2 line
[[gnu::cold]] void __zeq_trace_leave_slow();                  // underflow, the level-2 line

// A traced operation's entry: pushed on construction, popped on every way out. Below
// level 2 with room on the stack the push is a store of the name and of the depth one
// higher, and the pop a store of the depth it found, inline: every small drawing call pays
// them. The full steps, which print, overflow and underflow, are out of line. Every
// operation called in between leaves the depth as it found it, so putting back the depth
// the push found is the decrement of the leave step.
struct __zeq_trace_scope {
  explicit __zeq_trace_scope(const char* name) : depth_(__zeq_stack_end) {
    if (depth_ < __zeq_trace_capacity && __zeq_debug_level != 2) [[likely]] {
      __zeq_stack[depth_] = name;
      __zeq_stack_end = depth_ + 1;
    } else {
      __zeq_trace_enter_slow(name);
      depth_ = -1;
    }
  }
  ~__zeq_trace_scope() {
    if (depth_ >= 0) [[likely]] __zeq_stack_end = depth_;
    else __zeq_trace_leave_slow();
  }
  __zeq_trace_scope(const __zeq_trace_scope&) = delete;
  __zeq_trace_scope& operator=(const __zeq_trace_scope&) = delete;

 private:
  int32_t depth_;  // the depth the push found; -1 when it took the full step
};
#define ZEQ_TRACE(name) const __zeq_trace_scope __zeq_trace_this_call_(name)

// ---- The guard: how every operation runs its checks -------------------------------------
// Every test an operation makes of its arguments or of the library's state, a validator's as
// much as its own, gives whether the operation may go on: true when the test passed, false
// once zeq_exit() has been called with the test's message. zeq_exit() comes back only when a
// custom exit function returns; the operation then returns at once, with its failure value
// when it has a result, reading nothing the test refused. Its trace entry goes as on every
// return. Every check is [[nodiscard]], so a check whose answer is dropped is a compiler
// warning:
//
//   if (!__zeq_buffer_passes(buff)) return;
//   if (!__zeq_require(remap != nullptr, __zeq_err_nullparm)) return nullptr;

// An operation's own test: its message goes to zeq_exit() when the test fails.
[[nodiscard]] inline bool __zeq_require(bool sound, const char* message) {
  if (sound) [[likely]] return true;
  zeq_exit(message);
  return false;
}

// ---- Validators, as the operations run them -------------------------------------------
// A validator whose tests pass pushes its name and its nested validators' names, pops them
// again and does nothing else. Below level 2, with room on the stack for those entries, that
// is seen by no one: nothing is printed, nothing is left for a report to dump, and no entry
// overflows (nor is a refused entry waiting, which would leave the stack full). Only then is
// its call left out.
inline bool __zeq_passing_check_unseen(int32_t entries) {
  return __zeq_debug_level != 2 && __zeq_stack_end + entries <= __zeq_trace_capacity;
}

// The validators (jerror.h), out of line and, as the operations call them, cold.
[[gnu::cold]] void zeq_check_buffer(const buffer_rec* buff);
[[gnu::cold]] void zeq_check_image(const image* img);
[[gnu::cold]] void zeq_check_sprite_system(const sprite_system* sys);
[[gnu::cold]] void zeq_check_sprite(const sprite_system* sys, int snum);
[[gnu::cold]] void zeq_check_frame(const sprite_system* sys, int frame);
[[gnu::cold]] void zeq_check_palette(const unsigned char* pal);

// An operation's run of a validator, in the guard's form: the validator's own tests of the
// sound case inline, the validator itself (trace entry, diagnostic line, exit), out of line,
// whenever it would show.
template <class... Params, class... Args>
[[nodiscard, gnu::always_inline]] inline bool __zeq_validated(bool sound, int32_t entries,
                                                              void (*validator)(Params...), Args... args) {
  if (sound && __zeq_passing_check_unseen(entries)) [[likely]] return true;
  validator(args...);
  return sound;
}

// Each validator's tests, in that form.
[[nodiscard]] inline bool __zeq_buffer_passes(const buffer_rec* b) {
  return __zeq_validated(b && b->buffer && b->offset, 1, zeq_check_buffer, b);
}
[[nodiscard]] inline bool __zeq_image_passes(const image* i) {  // with the buffer's and palette's checks inside
  return __zeq_validated(i && i->data && i->palette && i->buff && i->buff->buffer && i->buff->offset, 2,
                         zeq_check_image, i);
}
[[nodiscard]] inline bool __zeq_palette_passes(const uint8_t* pal) {
  return __zeq_validated(pal != nullptr, 1, zeq_check_palette, pal);
}
[[nodiscard]] inline bool __zeq_sprite_system_passes(const sprite_system* s) {
  return __zeq_validated(s != nullptr, 1, zeq_check_sprite_system, s);
}
// The sprite and frame checks refuse an absent system too (through the system's check),
// although the operations check the system first.
[[nodiscard]] inline bool __zeq_sprite_passes(const sprite_system* s, int32_t snum) {
  return __zeq_validated(s && snum < s->no_sprites && snum >= 0, 1, zeq_check_sprite, s, snum);
}
[[nodiscard]] inline bool __zeq_frame_passes(const sprite_system* s, int32_t frame) {
  return __zeq_validated(s && frame < s->number_loaded && frame >= 0 && s->sprite_data && s->sprite_data[frame], 1,
                         zeq_check_frame, s, frame);
}

// The buffer check of an untraced operation (the text unit's): run only when it fails, so
// that the operation shows in no trace where its buffer is sound.
[[nodiscard]] inline bool __zeq_buffer_usable(const buffer_rec* b) {
  if (b && b->buffer && b->offset) [[likely]] return true;
  zeq_check_buffer(b);
  return false;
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
