// The VGA's input status register 1 and the CRT timing behind it.
//
//   3DAh  read   bit 3: vertical retrace in progress; bit 0: display disabled (the
//                beam is outside the shown part of a line or of the frame)
//         write  the feature control register (ignored)
//
// The CRT runs from the machine's own clock with mode 13h's timing: a 25.175 MHz dot
// clock, lines of 800 dots (640 shown) and frames of 449 lines (400 shown, each of
// the 200 rows twice), that is 70.086 frames a second. As the CRT controller's
// registers set it for the mode, the vertical blanking runs from line 406 to 440 and
// the vertical sync inside it, the retrace that bit 3 shows, is lines 412 and 413:
// about 64 us a frame. A program that polls the register waits, when it idles, for
// the next start or end of the vertical retrace.
#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
constexpr uint64_t kDotHz = 25175000;
constexpr uint64_t kLineDots = 800;
constexpr uint64_t kShownDots = 640;
constexpr uint64_t kFrameDots = kLineDots * 449;
constexpr uint64_t kShownLines = 400;
constexpr uint64_t kRetraceStart = 412 * kLineDots;  // dots into the frame
constexpr uint64_t kRetraceEnd = 414 * kLineDots;

// Dots that have passed by the machine's time `ns`, and the first time at which
// `dots` have passed; both split by whole seconds, so nothing overflows.
uint64_t dots_at(uint64_t ns) { return ns / kNsPerSecond * kDotHz + ns % kNsPerSecond * kDotHz / kNsPerSecond; }
uint64_t time_of_dot(uint64_t dots) {
  return dots / kDotHz * kNsPerSecond + (dots % kDotHz * kNsPerSecond + kDotHz - 1) / kDotHz;
}

uint8_t read_status(Port) {
  pc.clock.idle_watch |= kWatchRetrace;
  const uint64_t in_frame = dots_at(pc.clock.now) % kFrameDots;
  uint8_t status = 0;
  if (in_frame >= kRetraceStart && in_frame < kRetraceEnd) status |= 0x08;
  if (in_frame / kLineDots >= kShownLines || in_frame % kLineDots >= kShownDots) status |= 0x01;
  return status;
}

void write_feature_control(Port, uint8_t) {}

}  // namespace

void vga_status_connect() { bus_register(0x3DA, read_status, write_feature_control); }

uint64_t vga_next_retrace_edge(uint64_t now_ns) {
  const uint64_t dots = dots_at(now_ns);
  const uint64_t frame_start = dots - dots % kFrameDots;
  const uint64_t in_frame = dots % kFrameDots;
  const uint64_t edge = in_frame < kRetraceStart ? frame_start + kRetraceStart
                        : in_frame < kRetraceEnd ? frame_start + kRetraceEnd
                                                 : frame_start + kFrameDots + kRetraceStart;
  return time_of_dot(edge);
}

}  // namespace vpc
