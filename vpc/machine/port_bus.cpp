// The port bus: every device registers the I/O ports it answers on. A port that no
// device answers behaves as the ISA bus's open lines do: reads give 0FFh and writes
// go nowhere; each such port is reported once on stderr.
#include <bitset>
#include <cstdio>

#include "vpc/machine/internal.h"

namespace vpc {

namespace {

constexpr int kPorts = 0x10000;

struct Bus {
  PortReader readers[kPorts];
  PortWriter writers[kPorts];
  std::bitset<kPorts> reported;  // open ports already named on stderr
};
Bus bus;

void report_open_port(Port port, const char* what) {
  if (bus.reported.test(port)) return;
  bus.reported.set(port);
  std::fprintf(stderr, "vpc: %s of port %03Xh, which no device answers (open bus)\n", what, port);
}

}  // namespace

void bus_reset() {
  for (int p = 0; p < kPorts; ++p) {
    bus.readers[p] = nullptr;
    bus.writers[p] = nullptr;
  }
  bus.reported.reset();
}

void bus_register(Port port, PortReader reader, PortWriter writer) {
  bus.readers[port] = reader;
  bus.writers[port] = writer;
}

uint8_t bus_read(Port port) {
  if (PortReader r = bus.readers[port]) return r(port);
  report_open_port(port, "read");
  return 0xFF;
}

void bus_write(Port port, uint8_t value) {
  if (PortWriter w = bus.writers[port]) return w(port, value);
  report_open_port(port, "write");
}

}  // namespace vpc
