// The game port: a joystick adapter with four one-shots that time the joystick's four
// potentiometers, and its four buttons.
//
//   201h  write  any value fires the four one-shots: bits 0-3 go to 1
//         read   bits 0-3: the one-shots of X1, Y1, X2, Y2 still running (1) or ended
//                (0); bits 4-7: buttons 1 to 4, 0 while pressed
//
// Each axis is a 100 kOhm potentiometer charging the one-shot's capacitor: its one-shot
// runs 24 us plus 11 us for each kOhm, from 24 us at one end (left, up) through 574 us at
// the centre to 1124 us at the other (right, down), on the machine's own time from the
// write that fired it. A write while one-shots run fires them all again. An axis with no
// potentiometer (no joystick plugged in) never charges, so its bit stays 1 from the first
// write until a joystick is plugged in; before any write every bit 0-3 reads 0. Buttons
// not pressed, or with no joystick, read 1.
//
// A program times each axis by counting its reads of the port until the axis's bit
// falls; every read is a bus cycle, a microsecond, so a centred stick counts 574.
// A program that idles while it polls the port wakes when the next one-shot ends.
// Without a game port (the profile "nogameport") nothing answers 201h: the open bus
// reads 0FFh, and every axis looks like one that never ends.
//
// For example: the host's joystick at X1 = 0, Y1 = 1000; a write at the machine's time T
// makes bit 0 read 1 until T + 574 us and bit 1 until T + 1124 us.
#include "vpc/machine/pc.h"

namespace vpc {

namespace {

constexpr Port kGamePort = 0x201;
constexpr uint64_t kOneShotBaseNs = 24000;  // the one-shot's own time, with no resistance
constexpr uint64_t kNsPerKiloOhm = 11000;
constexpr uint64_t kKiloOhms = 100;           // the whole potentiometer
constexpr int kEnd = JoystickState::kAxisEnd;  // positions run from -kEnd to kEnd

GamePort& port = pc.game_port;

uint8_t read_port(Port) {
  port.read = true;
  pc.clock.idle_watch |= kWatchGamePort;
  uint8_t value = 0xF0;
  if (port.stick.plugged) value = static_cast<uint8_t>(value & ~(port.stick.buttons << 4));
  for (int axis = 0; axis < JoystickState::kAxes; ++axis)
    if (port.ends[axis] > pc.clock.now) value |= static_cast<uint8_t>(1 << axis);
  return value;
}

void write_port(Port, uint8_t) { game_port_fire(); }

}  // namespace

void game_port_fire() {
  const uint64_t now = pc.clock.now;
  for (int axis = 0; axis < JoystickState::kAxes; ++axis)
    port.ends[axis] = port.stick.plugged ? now + port.one_shot_ns[axis] : kNever;
}

uint64_t game_port_next_end(uint64_t now) {
  uint64_t next = kNever;
  for (uint64_t end : port.ends)
    if (end > now && end < next) next = end;
  return next;
}

// Each axis's one-shot is worked out here, as its state arrives, from its share of the
// 100 kOhm counted from the left or upper end; a position beyond an end is at the end.
// (Not at each write: GCC 12 at -O1 and -O2 took write_port, with the loop of a write
// over a helper that worked the lengths out, for a call without effects, and dropped
// it. The game port's tests of the one-shots' lengths catch that.)
void game_port_joystick(const JoystickState& stick) {
  const bool plugged_in = stick.plugged && !port.stick.plugged;
  const bool unplugged = !stick.plugged && port.stick.plugged;
  port.stick = stick;
  for (int axis = 0; axis < JoystickState::kAxes; ++axis) {
    const int position = stick.axes[axis] < -kEnd ? -kEnd : stick.axes[axis] > kEnd ? kEnd : stick.axes[axis];
    port.one_shot_ns[axis] =
        kOneShotBaseNs + static_cast<uint64_t>(position + kEnd) * kKiloOhms * kNsPerKiloOhm / (2 * kEnd);
  }
  // A one-shot that ran on for want of a potentiometer charges from the moment it has
  // one; one that loses its potentiometer runs on.
  const uint64_t now = pc.clock.now;
  for (int axis = 0; axis < JoystickState::kAxes; ++axis) {
    uint64_t& end = port.ends[axis];
    if (plugged_in && end == kNever) end = now + port.one_shot_ns[axis];
    if (unplugged && end > now) end = kNever;
  }
}

void game_port_connect(const MachineProfile& profile) {
  port.present = profile.game_port;
  if (port.present) bus_register(kGamePort, read_port, write_port);
}

}  // namespace vpc
