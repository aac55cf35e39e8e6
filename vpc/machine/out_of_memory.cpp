// Running out of memory in the virtual PC or a host: the machine's own allocations
// (its start-up, a script, the list of locked regions, a screenshot's buffer) are
// C++ allocations, and a failed one would throw std::bad_alloc past every frame to
// an abort. For a program that asks for it (the game: vpc/machine/program.h), from the
// machine's boot on, a failed allocation ends the process with one line and status 1
// instead. The library allocates with malloc and keeps its own
// fatal path for a failure; this handler never sees those.
#include <unistd.h>  // write, _exit

#include <cstdio>
#include <new>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr int kStatusOutOfMemory = 1;

// Nothing here may allocate: the program's output so far is flushed from the
// buffer it already has, and the line goes straight to the descriptor.
[[noreturn]] void end_out_of_memory() {
  std::fflush(stdout);
  static const char kMessage[] = "vpc: out of memory\n";
  ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(kStatusOutOfMemory);
}

}  // namespace

void install_out_of_memory_handler() { std::set_new_handler(end_out_of_memory); }

}  // namespace vpc
