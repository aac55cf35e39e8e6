// The joystick: the game port's one-shots fired and counted, the axes found, their
// calibration, and the positions and buttons read from them.
//
// Port 201h: a write fires the four one-shots; a read gives in bits 0-3 those still
// running (X1, Y1, X2, Y2) and in bits 4-7 the buttons 1 to 4, 0 while pressed. A count
// is the number of reads from the firing up to the first that finds the axis's bit
// clear: on a bus of a microsecond a read, about the one-shot's length in microseconds.
// For example, with X1 centred (574 us) and Y1 at its lower end (1124 us), one reading
// fires the one-shots and reads the port 1124 times: X1 counts 574 and Y1 1124.
#include "zeq/joy_private.h"

#include <algorithm>
#include <cstring>

#include "vpc/machine.h"
#include "zeq/jerror_private.h"  // the guard
#include "zeq/misc_private.h"    // the screen check

// ---- Constants ---------------------------------------------------------------------
namespace {
constexpr uint16_t kGamePort = 0x201;
constexpr int kAxes = 4;
constexpr int kTimeOutReads = 4000;  // 4 ms: far past a 100 kOhm stick's 1124 us
constexpr uint8_t kButtonBits = 0xF0;
constexpr int kLowest = -128, kHighest = 127;
// An end recorded by joy_calibrate_extreme must lie this far (the centre's count over
// it) from the centre.
constexpr int kEndMarginDivisor = 8;
// Without recorded ends each side's travel is the centre's count less this part of it.
constexpr int kDefaultEndDivisor = 16;
}  // namespace

// ---- State ----------------------------------------------------------------------------
int __zeq_joy_axes = 0;
int __zeq_joy_centre[4] = {};
int __zeq_joy_low[4] = {};
int __zeq_joy_high[4] = {};

// ---- Internal helpers ----------------------------------------------------------------
namespace {

// Fires the one-shots and counts each axis of `axes` (zeq_joy_axes_found bits) until it
// ends, or until the time-out (its count then 0); gives the port's last value, whose
// high bits are the buttons. The reads are the count: the loop neither idles nor lets
// an interrupt in.
uint8_t count_axes(int axes, int counts[kAxes]) {
  std::fill_n(counts, kAxes, 0);
  vpc::disable();
  vpc::outportb(kGamePort, 0xFF);
  uint8_t bits = 0xFF;
  int running = axes;
  for (int reads = 1; running && reads <= kTimeOutReads; ++reads) {
    bits = vpc::inportb(kGamePort);
    for (int axis = 0; axis < kAxes; ++axis) {
      const int bit = 1 << axis;
      if ((running & bit) && !(bits & bit)) {
        counts[axis] = reads;
        running &= ~bit;
      }
    }
  }
  vpc::enable();
  return bits;
}

int buttons_of(uint8_t port_value) { return (~port_value & kButtonBits) >> 4; }

void set_centre(const int counts[kAxes]) {
  for (int axis = 0; axis < kAxes; ++axis) {
    __zeq_joy_centre[axis] = counts[axis];
    __zeq_joy_low[axis] = counts[axis] / kDefaultEndDivisor;
    __zeq_joy_high[axis] = 2 * counts[axis] - __zeq_joy_low[axis];
  }
}

// A count as a position, -128 to 127, by the axis's calibration.
int position_of(int axis, int count) {
  const int centre = __zeq_joy_centre[axis];
  if (count >= centre) {
    const int travel = std::max(1, __zeq_joy_high[axis] - centre);
    return std::min(kHighest, (count - centre) * kHighest / travel);
  }
  const int travel = std::max(1, centre - __zeq_joy_low[axis]);
  return std::max(kLowest, (count - centre) * -kLowest / travel);
}

}  // namespace

// ---- Operations ---------------------------------------------------------------------------
int joy_detect() {
  if (!__zeq_screen_ready()) return 0;
  int counts[kAxes];
  count_axes(JOY_STICK_A | JOY_STICK_B, counts);
  __zeq_joy_axes = 0;
  for (int axis = 0; axis < kAxes; ++axis)
    if (counts[axis]) __zeq_joy_axes |= 1 << axis;
  set_centre(counts);
  return __zeq_joy_axes;
}

void joy_calibrate_centre() {
  if (!__zeq_screen_ready() || !__zeq_joy_axes) return;
  int counts[kAxes];
  count_axes(__zeq_joy_axes, counts);
  for (int axis = 0; axis < kAxes; ++axis)
    if (!counts[axis]) counts[axis] = __zeq_joy_centre[axis];  // an axis that did not answer keeps its centre
  set_centre(counts);
}

void joy_calibrate_extreme() {
  if (!__zeq_screen_ready() || !__zeq_joy_axes) return;
  int counts[kAxes];
  count_axes(__zeq_joy_axes, counts);
  for (int axis = 0; axis < kAxes; ++axis) {
    const int centre = __zeq_joy_centre[axis];
    const int margin = centre / kEndMarginDivisor;
    if (!counts[axis]) continue;
    if (counts[axis] < centre - margin) __zeq_joy_low[axis] = counts[axis];
    if (counts[axis] > centre + margin) __zeq_joy_high[axis] = counts[axis];
  }
}

void joy_get_status(joy_status* status) {
  if (!__zeq_screen_ready() || !__zeq_require(status != nullptr, __zeq_err_nullparm)) return;
  std::memset(status, 0, sizeof *status);
  if (!__zeq_joy_axes) return;
  const uint8_t bits = count_axes(__zeq_joy_axes, status->raw);
  for (int axis = 0; axis < kAxes; ++axis)
    if (status->raw[axis]) status->axis[axis] = position_of(axis, status->raw[axis]);
  status->buttons = buttons_of(bits);
}

int joy_get_buttons() {
  if (!__zeq_screen_ready() || !__zeq_joy_axes) return 0;
  return buttons_of(vpc::inportb(kGamePort));
}
