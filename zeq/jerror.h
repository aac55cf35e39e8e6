/// \file
/// The library's runtime services for programs: the debug level, the application
/// title, the fatal-exit path with its replaceable exit function, the message table
/// and the argument validators. The call trace, the diagnostic lines and the signal
/// handlers behind them are the library's own (jerror_private.h).
#pragma once

#include "zeq/bmisc.h"

struct image;
struct sprite_system;

// ---- State ---------------------------------------------------------------------------
extern char __zeq_debug_level;  ///< 0 silent; non-zero diagnostics; 2 also the trace
typedef void (*exit_function)(const char* message);

// ---- The application title ----------------------------------------------------------------
void screen_set_app_title(const char* title);  ///< kept by pointer, not copied; none: the default

// ---- Messages and the fatal-exit path -------------------------------------------------------
const char* zeq_msg(int error);              ///< codes 1 to 5; any other: "Unrecognised Failure."
void zeq_set_exit_function(exit_function funct);  ///< none restores the default
void zeq_exit(const char* message);          ///< returns only if a custom exit function returns
void zeq_exit_details(const char* message);  ///< restore keyboard, mouse, video; print the report
[[noreturn]] void zeq_default_exit_function(const char* message);

// ---- Validators: return, or end the program through zeq_exit ----------------------------------
void zeq_check_buffer(const buffer_rec* buff);
void zeq_check_image(const image* img);
void zeq_check_sprite_system(const sprite_system* sys);
void zeq_check_sprite(const sprite_system* sys, int snum);
void zeq_check_frame(const sprite_system* sys, int frame);
void zeq_check_palette(const unsigned char* pal);
