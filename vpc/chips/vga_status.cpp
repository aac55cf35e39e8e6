// The VGA's input status register 1 and the CRT timing behind it.
//
//   3DAh  read   bit 3: vertical retrace in progress; bit 0: display disabled (the
//                beam is in a horizontal or vertical blanking interval)
//         write  the feature control register (ignored)
//
// The display runs at 70 Hz from the machine's own clock: each 1/70 s frame is 449
// scan lines, 400 shown, and the vertical retrace takes the last 45 of them (about
// 1.4 ms); each line is blanked for its last fifth. A program that polls the register
// waits, when it idles, for the next start or end of the vertical retrace.
#include "vpc/machine/internal.h"

namespace vpc {

namespace {

constexpr uint64_t kFrameNs = 1000000000 / 70;
constexpr uint64_t kLines = 449;
constexpr uint64_t kShownLines = 400;
constexpr uint64_t kRetraceLines = 45;
// The first time in a frame whose line is in the retrace, as read_status finds it.
constexpr uint64_t kRetraceStartNs = ((kLines - kRetraceLines) * kFrameNs + kLines - 1) / kLines;

uint8_t read_status(Port) {
  idle_watch |= kWatchRetrace;
  uint64_t in_frame = machine_nanoseconds() % kFrameNs;
  uint64_t line = in_frame * kLines / kFrameNs;
  uint64_t in_line = in_frame * kLines % kFrameNs;  // in units of 1/kLines ns
  uint8_t status = 0;
  if (line >= kLines - kRetraceLines) status |= 0x08;
  if (line >= kShownLines || in_line >= kFrameNs * 4 / 5) status |= 0x01;
  return status;
}

void write_feature_control(Port, uint8_t) {}

}  // namespace

void vga_status_boot() { bus_register(0x3DA, read_status, write_feature_control); }

uint64_t vga_next_retrace_edge(uint64_t now_ns) {
  uint64_t frame_start = now_ns - now_ns % kFrameNs;
  return now_ns % kFrameNs < kRetraceStartNs ? frame_start + kRetraceStartNs : frame_start + kFrameNs;
}

}  // namespace vpc
