// The port bus: every device registers the I/O ports it answers on. A port that no
// device answers behaves as the ISA bus's open lines do: reads give 0FFh and writes
// go nowhere; each such port is reported once on stderr.
#include <cstdio>

#include "vpc/machine/pc.h"

namespace vpc {

namespace {

void report_open_port(Port port, const char* what) {
  uint8_t& reported = pc.bus.reported[port / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (port % 8));
  if (reported & bit) return;
  reported |= bit;
  std::fprintf(stderr, "vpc: %s of port %03Xh, which no device answers (open bus)\n", what, port);
}

}  // namespace

void bus_register(Port port, PortReader reader, PortWriter writer) {
  std::unique_ptr<PortBus::Block>& block = pc.bus.blocks[port >> 8];
  if (!block) block = std::make_unique<PortBus::Block>();
  block->readers[port & 0xFF] = reader;
  block->writers[port & 0xFF] = writer;
}

uint8_t bus_read(Port port) {
  if (const PortBus::Block* block = pc.bus.blocks[port >> 8].get())
    if (PortReader r = block->readers[port & 0xFF]) return r(port);
  report_open_port(port, "read");
  return 0xFF;
}

void bus_write(Port port, uint8_t value) {
  if (const PortBus::Block* block = pc.bus.blocks[port >> 8].get())
    if (PortWriter w = block->writers[port & 0xFF]) return w(port, value);
  report_open_port(port, "write");
}

}  // namespace vpc
