// The virtual PC's launcher: --help and --version answered before the program starts
// (launcher.h). The help is the program's own part, then the virtual PC's: the keys
// the window keeps for itself and where its settings are told.
#include "vpc/machine/launcher.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vpc {

namespace {

constexpr const char* kHostPart =
    "The window's own keys:\n"
    "  Alt+Enter     fullscreen and back\n"
    "  Ctrl+F5       a screenshot, pds-0001.png, pds-0002.png, ... in the folder the\n"
    "                program was started from, or the pictures folder\n"
    "  Alt+Pause     pause, and again to go on\n"
    "  F12           these keys over the picture, and again to hide them\n"
    "\n"
    "The virtual PC it runs on takes its settings from the environment, for\n"
    "instance VPC_SCALE=3 (the window's scale), VPC_ASPECT=0 (square pixels),\n"
    "VPC_SCALING=whole (whole-number blocks), VPC_KEYS=W:Up,PadX:Space (keys and\n"
    "gamepad buttons as other keys), VPC_SCREENSHOTS (the screenshots' folder) or\n"
    "VPC_HOST=headless with VPC_SCRIPT (no window, input from a script). More in\n"
    "the manual page %s,\n"
    "and every setting in docs/settings.md in the source tree.\n";

// Ends the process after an answer: status 0 once it is all written.
[[noreturn]] void end_after_answer(const char* name) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    std::fprintf(stderr, "%s: cannot write the answer on standard output: %s\n", name,
                 error != 0 ? std::strerror(error) : "write error");
    std::exit(1);
  }
  std::exit(0);
}

}  // namespace

void answer_launch_options(int argc, char* const argv[], const LaunchTexts& texts) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("Usage: %s [--help | --version]\n\n%s\n", texts.name, texts.about);
      std::printf(kHostPart, texts.manual);
      end_after_answer(texts.name);
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", texts.name, texts.version);
      end_after_answer(texts.name);
    }
  }
}

}  // namespace vpc
