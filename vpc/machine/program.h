// What a program asks of the virtual PC besides the machine itself. A program that asks
// nothing gets a machine and no effect on its process it did not ask for: no child
// process, no handlers of Xlib's or of failed allocations swapped, SDL's own choice of
// renderer. The game asks for all of them, from a file of its own programs
// (cmake/pebbledriftsaga_program.cpp), through a constructor that runs before main.
#pragma once

namespace vpc {

struct ProgramOptions {
  // The folder the program starts in, relative to its own file (the installed game's
  // "../share/games/pebbledriftsaga"), or nullptr: the working directory as it is.
  const char* folder_from_binary = nullptr;
  // The window asks OpenGL, in a child process before SDL starts, which of SDL's
  // renderers costs least here (vpc/hosts/window/renderer_choice.h).
  bool choose_renderer = false;
  // The display's loss, or the window destroyed from outside, ends the process at once
  // with status 1 and one line, through Xlib's handlers (display_loss.h).
  bool end_at_display_loss = false;
  // A failed allocation of the virtual PC or a host ends the process with one line and
  // status 1 (the global new-handler), not an abort.
  bool end_on_out_of_memory = false;
};

void ask_of_the_machine(const ProgramOptions& options);  // before the machine boots
const ProgramOptions& program_options();

}  // namespace vpc
