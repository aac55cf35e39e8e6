// The virtual PC's launcher: what it answers on a program's command line before the
// program starts, for a program that gives it its texts (the game; a program takes no
// command line of the launcher otherwise). The program itself never sees the answer's
// options, and anything else on the command line is left as it is.
//   pebbledriftsaga --help       the usage, the program's keys, the window's, the settings
//   pebbledriftsaga --version    "pebbledriftsaga 1.8"
#pragma once

namespace vpc {

struct LaunchTexts {
  const char* name;     // the program's command, "pebbledriftsaga"
  const char* version;  // "1.8"
  const char* manual;   // its manual page, "pebbledriftsaga(6)"
  const char* about;    // what the program is and its own keys: --help's first part
};

// The first --help or --version on the command line is answered on standard output and
// the process ends with status 0 (1, with a message on stderr, when the answer cannot
// be written); with neither, it returns at once and the program starts.
void answer_launch_options(int argc, char* const argv[], const LaunchTexts& texts);

}  // namespace vpc
