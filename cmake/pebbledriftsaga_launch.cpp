// The game's answers to --help and --version, which the virtual PC's launcher gives
// before the game starts (vpc/machine/launcher.h); the game itself takes no command
// line. Linked into the game's programs, the one in the build tree and the installed
// one: the launcher reads the command line as the C library hands it to the
// program's constructors, before main.
#include "vpc/machine/launcher.h"
#include "zeq/version.h"

namespace {

constexpr vpc::LaunchTexts kTexts = {
    "pebbledriftsaga", ZEQ_VERSION_STRING, "pebbledriftsaga(6)",
    "PebbleDriftSaga, a small 320 x 200, 256-colour DOS game, on a virtual PC of its\n"
    "own. It takes nothing else on its command line.\n"
    "\n"
    "Keys:\n"
    "  any key       past the producer logo\n"
    "  Up, Down      the title menu's entries (Left and Right too, and each entry's\n"
    "                first letter); Enter chooses\n"
    "  Escape        asks to quit: Y or N (or Up and Down), then Enter\n"
    "  arrow keys    move the character in play; Q or Escape goes back to the title\n"
    "  a gamepad     the d-pad or the left stick as the arrows, A or Start as Enter,\n"
    "                B as Escape\n"};

[[gnu::constructor]] void answer_before_the_game(int argc, char** argv, char** /*environment*/) {
  vpc::answer_launch_options(argc, argv, kTexts);
}

}  // namespace
