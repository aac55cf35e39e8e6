// What the game asks of the virtual PC, linked into the game's programs (the one in the
// build tree and the installed one): its answers to --help and --version, which the
// launcher gives before the game starts (vpc/machine/launcher.h; the game itself takes
// no command line), and its program options (vpc/machine/program.h): the window's
// renderer chosen for what costs least here, the display's loss and a failed
// allocation ended with one line. The installed game starts in its data folder,
// PDS_GAME_DATA_FROM_PROGRAM from its own file. Both run from a constructor, before
// main: the launcher reads the command line as the C library hands it to it.
#include "vpc/machine/launcher.h"
#include "vpc/machine/program.h"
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

#ifdef PDS_GAME_DATA_FROM_PROGRAM
constexpr const char* kDataFolder = PDS_GAME_DATA_FROM_PROGRAM;
#else
constexpr const char* kDataFolder = nullptr;
#endif

[[gnu::constructor]] void before_the_game(int argc, char** argv, char** /*environment*/) {
  vpc::ProgramOptions options;
  options.folder_from_binary = kDataFolder;
  options.choose_renderer = true;
  options.end_at_display_loss = true;
  options.end_on_out_of_memory = true;
  vpc::ask_of_the_machine(options);
  vpc::answer_launch_options(argc, argv, kTexts);
}

}  // namespace
