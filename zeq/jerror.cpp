// The library's runtime backbone: the call trace and its printed form, diagnostic
// lines, the message table, the fatal-exit path with its replaceable exit function
// and the report it prints, the argument validators and the fatal-signal handlers.
#include "zeq/jerror_private.h"

#include <csignal>   // sigaction, raise, pthread_sigmask
#include <cstdarg>
#include <cstdio>
#include <cstdlib>   // exit
#include <stdio_ext.h>  // __fbufsize
#include <unistd.h>     // isatty

#include "zeq/bblit.h"
#include "zeq/bmisc.h"
#include "zeq/kb.h"
#include "zeq/misc.h"
#include "zeq/mouse.h"
#include "zeq/sound.h"
#include "zeq/sprite.h"
#include "vpc/machine.h"  // the program's title for its window

const char* const __zeq_err_malloc = "Memory Allocation Failure.";
const char* const __zeq_err_nullparm = "NULL Parameter.";
const char* const __zeq_err_fileio = "File I/O Failure.";
const char* const __zeq_err_kbinit = "Keyboard Initialisation Failure.";
const char* const __zeq_err_init = "Function Requires Screen Initialisation.";
const char* const __zeq_err_unknown = "Unrecognised Failure.";

const char __zeq_default_title[19] = "ZeqLib Application";

// ---- Module state --------------------------------------------------------------------
char __zeq_debug_level = 0;
const char* __zeq_stack[256] = {};
int32_t __zeq_stack_end = 0;
char ZEQ_MESSAGE_STRING[81] = {};
const char* __zeq_app_title = __zeq_default_title;
exit_function __zeq_error_handler = nullptr;

struct sigaction __zeq_old_sigint;
struct sigaction __zeq_old_sigfpe;
struct sigaction __zeq_old_sigsegv;
struct sigaction __zeq_old_sigill;

int32_t __zeq_trace_dropped = 0;

namespace {

// The fatal path: while the machine is being restored a second fatal error (a full
// trace stack in a restoring operation, say) must neither print a second report nor
// end the process before the first report is out.
enum class FatalPath { idle, restoring, reported };
volatile std::sig_atomic_t fatal_path = static_cast<int>(FatalPath::idle);

FatalPath fatal_state() { return static_cast<FatalPath>(fatal_path); }
void set_fatal_state(FatalPath s) { fatal_path = static_cast<int>(s); }

// ---- Internal helpers ----------------------------------------------------------------
void print_indent(int32_t depth) {
  for (int32_t i = 0; i < depth; ++i) std::fputs("| ", stdout);
}

void print_banner(const char* text) {
  if (__zeq_debug_level == 0) return;
  print_indent(__zeq_stack_end);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void print_report(const char* message) {
  std::printf("%s: Internal Error.\n %s\n", __zeq_app_title, message);
  if (__zeq_stack_end <= 0) {
    std::puts("Stack Is Empty.");
  } else {
    std::puts("Stack Dump:");
    for (int32_t i = 0; i < __zeq_stack_end && i < __zeq_trace_capacity; ++i)
      std::puts(__zeq_stack[i]);
    std::puts("End of Stack Dump.");
  }
  std::fflush(stdout);
}

// A validator's failing test: its diagnostic line, then the exit.
void fail(const char* diagnostic, const char* message) {
  __zeq_diag(diagnostic);
  zeq_exit(message);
}
}  // namespace

// ---- The application title ------------------------------------------------------------
void screen_set_app_title(const char* title) {
  // No title means the default one, so that the report always has a title to print.
  __zeq_app_title = title ? title : __zeq_default_title;
  vpc::set_program_title(title);  // the window's title, and the page's
}

// ---- The call trace --------------------------------------------------------------------
void __zeq_trace_enter_slow(const char* name) {
  if (__zeq_stack_end >= __zeq_trace_capacity) {
    zeq_exit("Debug Stack Overflow.");
    ++__zeq_trace_dropped;  // the exit function returned: this call runs untraced
    return;
  }
  const int32_t depth = __zeq_stack_end;
  __zeq_stack[depth] = name;
  __zeq_stack_end = depth + 1;
  if (__zeq_debug_level == 2) {
    print_indent(depth);
    std::fputc('/', stdout);
    std::fputs(name, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

void __zeq_trace_leave_slow() {
  if (__zeq_trace_dropped > 0) {
    --__zeq_trace_dropped;
    return;
  }
  if (__zeq_stack_end <= 0) {
    zeq_exit("Debug Stack Underflow.");
    return;
  }
  const int32_t depth = --__zeq_stack_end;
  if (__zeq_debug_level == 2) {
    print_indent(depth);
    std::fputs("\\end\n", stdout);
    std::fflush(stdout);
  }
}

// ---- Diagnostic lines --------------------------------------------------------------------
void __zeq_diag(const char* text) {
  if (__zeq_debug_level == 0) return;
  print_indent(__zeq_stack_end);
  std::fputs(text, stdout);  // the text is written out as it is, never used as a format
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A composed text longer than 80 characters is cut at 80.
void __zeq_diagf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(ZEQ_MESSAGE_STRING, sizeof ZEQ_MESSAGE_STRING, format, args);
  va_end(args);
  __zeq_diag(ZEQ_MESSAGE_STRING);
}

// ---- Messages and the fatal-exit path -------------------------------------------------------
const char* zeq_msg(int error) {
  switch (error) {
    case ZEQ_ERR_MALLOC: return __zeq_err_malloc;
    case ZEQ_ERR_NULLPARM: return __zeq_err_nullparm;
    case ZEQ_ERR_FILEIO: return __zeq_err_fileio;
    case ZEQ_ERR_KBINIT: return __zeq_err_kbinit;
    case ZEQ_ERR_INIT: return __zeq_err_init;
    default: return __zeq_err_unknown;
  }
}

void zeq_set_exit_function(exit_function funct) {
  ZEQ_TRACE("zeq_set_exit_function");
  __zeq_error_handler = funct;
}

void zeq_exit(const char* message) {
  // A fatal error inside the fatal path itself: the program is ending already and
  // its report is on the way, so the failing restore step simply carries on.
  if (fatal_state() != FatalPath::idle) return;
  if (__zeq_error_handler) {
    print_banner("Custom Exit:");
    __zeq_error_handler(message);
    return;
  }
  print_banner("Default Exit:");
  zeq_default_exit_function(message);
}

void zeq_default_exit_function(const char* message) {
  zeq_exit_details(message);
  std::exit(0);
}

void zeq_exit_details(const char* message) {
  if (!message) message = __zeq_err_unknown;
  if (fatal_state() == FatalPath::reported) return;
  if (fatal_state() == FatalPath::restoring) {
    // Re-entered from a signal while the machine was being restored: report now,
    // once, and leave the restoring to the interrupted call.
    set_fatal_state(FatalPath::reported);
    print_report(message);
    return;
  }
  set_fatal_state(FatalPath::restoring);
  kb_closedown();
  mouse_closedown();
  sound_closedown();
  screen_restore_video_mode();
  if (fatal_state() == FatalPath::restoring) print_report(message);
  set_fatal_state(FatalPath::idle);
}

// ---- Validators ----------------------------------------------------------------------------
// The library's operations run these where they would show (jerror_private.h): on a failing
// test, at level 2, or on a full stack. Each stops at its first failing test, nested checks
// included, should the exit function return.
void zeq_check_buffer(const buffer_rec* buff) {
  ZEQ_TRACE("zeq_check_buffer");
  if (!buff) return fail("NULL buffer_rec ptr", __zeq_err_nullparm);
  if (!B_BUFF_PTR(buff)) return fail("NULL B_BUFF_PTR()", __zeq_err_nullparm);
  if (!B_OFFSET_PTR(buff)) return fail("NULL B_OFFSET_PTR", __zeq_err_nullparm);
}

void zeq_check_image(const image* img) {
  ZEQ_TRACE("zeq_check_image");
  if (!img) return fail("NULL image ptr", __zeq_err_nullparm);
  if (!IMG_DATA_PTR(img)) return fail("NULL IMG_DATA_PTR", __zeq_err_nullparm);
  if (!IMG_PALETTE(img)) return fail("NULL IMG_PALETTE", __zeq_err_nullparm);
  if (!IMG_BUFFER(img)) return fail("NULL IMG_BUFFER", __zeq_err_nullparm);
  if (!__zeq_buffer_passes(IMG_BUFFER(img))) return;
  zeq_check_palette(IMG_PALETTE(img));
}

void zeq_check_sprite_system(const sprite_system* sys) {
  ZEQ_TRACE("zeq_check_sprite_system");
  if (!sys) return fail("sprite system is NULL", __zeq_err_nullparm);
}

// An absent system has no sprite and no frame to number: its own check reports it, nested
// (a present one is not checked again, and shows no nested entry).
void zeq_check_sprite(const sprite_system* sys, int snum) {
  ZEQ_TRACE("zeq_check_sprite");
  if (!sys) return zeq_check_sprite_system(sys);
  if (snum >= sys->no_sprites || snum < 0) {
    __zeq_diagf("Sprite number %d invalid", snum);
    zeq_exit("Invalid sprite number");
  }
}

void zeq_check_frame(const sprite_system* sys, int frame) {
  ZEQ_TRACE("zeq_check_frame");
  if (!sys) return zeq_check_sprite_system(sys);
  if (frame >= sys->number_loaded || frame < 0) {
    __zeq_diagf("Frame number %d invalid", frame);
    zeq_exit("Invalid frame number");
    return;
  }
  if (!sys->sprite_data || !sys->sprite_data[frame]) {
    __zeq_diagf("Frame %d,record is NULL", frame);
    zeq_exit(__zeq_err_nullparm);
  }
}

void zeq_check_palette(const unsigned char* pal) {
  ZEQ_TRACE("zeq_check_palette");
  if (!pal) return fail("Palette is NULL", __zeq_err_nullparm);
}

// ---- Signals --------------------------------------------------------------------------------
namespace {
void install(int sig, void (*handler)(int), struct sigaction& saved) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(sig, &action, &previous);
  // A second set-up finds the library's own handler in force; keeping the first
  // saved action makes the re-raised signal still take its original course.
  if (previous.sa_handler != handler) saved = previous;
}

// The signal is blocked while its handler runs, so the raised one is let through
// here, where the previous action then takes its course. An action that does not end
// the process (an inherited ignore, a handler that returns) would leave it running
// after its report: the default action then ends it by the same signal.
void report_and_reraise(int sig, const char* text, const struct sigaction& saved) {
  zeq_exit_details(text);
  sigaction(sig, &saved, nullptr);
  std::raise(sig);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, sig);
  pthread_sigmask(SIG_UNBLOCK, &only_this, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  std::raise(sig);
}
// The report is printed from a signal's handler, which may have interrupted the
// allocator in the middle of its work (a free, say): standard output is given its
// buffer here, as the C library would give it on the first write (by lines on a
// terminal, whole otherwise), so that printing the report never asks for memory.
// A program that has written, or chosen its own buffering, keeps what it has.
void keep_report_output_ready() {
  static char report_output[BUFSIZ];
  if (__fbufsize(stdout) != 0) return;
  std::setvbuf(stdout, report_output, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof report_output);
}
}  // namespace

void __zeq_setup_signals() {
  keep_report_output_ready();
  install(SIGINT, __zeq_sigint, __zeq_old_sigint);
  install(SIGFPE, __zeq_sigfpe, __zeq_old_sigfpe);
  install(SIGSEGV, __zeq_sigsegv, __zeq_old_sigsegv);
  install(SIGILL, __zeq_sigill, __zeq_old_sigill);
}

void __zeq_sigint(int sig_number) {
  report_and_reraise(sig_number, "SIGINT Recieved.", __zeq_old_sigint);
}
void __zeq_sigfpe(int sig_number) {
  report_and_reraise(sig_number, "SIGFPE Recieved.", __zeq_old_sigfpe);
}
void __zeq_sigsegv(int sig_number) {
  report_and_reraise(sig_number, "SIGSEGV Recieved.", __zeq_old_sigsegv);
}
void __zeq_sigill(int sig_number) {
  report_and_reraise(sig_number, "SIGILL Recieved.", __zeq_old_sigill);
}
