// The machine's state as one record: the port bus, the clock and the pump, memory's
// tables, the input waiting for its marks, the requests for the next boundary, every
// chip and every service. A boot makes it anew, in one place (boot.cpp); the machine's
// RAM (core.h) is cleared beside it. The record is never destroyed: a program's fatal
// report may still call the machine while the process ends.
#pragma once

#include <memory>

#include "vpc/chips/chips.h"
#include "vpc/services/services.h"

namespace vpc {

struct PC {
  // First, where a benchmark reading a running program's memory finds the pictures.
  Counters counters;  // pictures, idles, port accesses and the time (counters.time_ns)
  PortBus bus;
  Clock clock;
  Pump pump;
  Memory memory;
  Input input;
  Requests requests;
  Observations observed;
  Pics pics;
  Pit pit;
  SystemPort system_port;
  PcSpeaker speaker;
  Dma dma;
  SoundBlaster sound_blaster;
  Audio audio;
  KeyboardController keyboard;
  VgaDac dac;
  VideoBios video;
  MouseDriver mouse;
  Dpmi dpmi;
};

union PcStorage {
  PC pc;
  PcStorage() {}
  ~PcStorage() {}
};
extern PcStorage pc_storage;
inline PC& pc = pc_storage.pc;

void make_pc_anew();  // the record as at power-on (boot.cpp)

// ---- The hot paths of core.h, now that the record is known ----------------------------
inline uint64_t machine_now() { return pc.clock.now; }

inline void pump() {
  if (pc.clock.now >= pc.clock.next_due) [[unlikely]] slow_pump();
}

inline void request_attention() { pc.clock.next_due = 0; }

}  // namespace vpc
