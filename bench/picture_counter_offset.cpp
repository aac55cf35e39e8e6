// Where the machine's picture counter lies in its state record, for bench/window_cpu.sh,
// which reads it from a running game's memory: the offset of the counter from
// vpc::pc_storage, printed in hexadecimal. Built with the machine's own headers, so that
// the offset is the one of this build.
#include <cstddef>
#include <cstdio>

#include "vpc/machine/pc.h"

int main() {
  std::printf("%zx\n", offsetof(vpc::PC, pump) + offsetof(vpc::Pump, counters) + offsetof(vpc::Counters, pictures));
}
