// Where the machine's picture counter lies in its state record, for bench/window_cpu.sh,
// which reads it from a running game's memory: the offset of the counter from
// vpc::pc_storage, printed in hexadecimal. Built with the machine's own headers, so that
// the offset is the one of this build.
#include <cstdio>

#include "vpc/machine/pc.h"

int main() {
  static vpc::PC record;  // vpc::pc_storage holds one at its start
  const auto at = [](const void* p) { return reinterpret_cast<const char*>(p); };
  std::printf("%tx\n", at(&record.counters.pictures) - at(&record));
}
