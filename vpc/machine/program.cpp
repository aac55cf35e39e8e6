// What a program asked of the virtual PC (program.h): nothing, until it asks.
#include "vpc/machine/program.h"

namespace vpc {

namespace {
ProgramOptions asked;
}  // namespace

void ask_of_the_machine(const ProgramOptions& options) { asked = options; }

const ProgramOptions& program_options() { return asked; }

}  // namespace vpc
