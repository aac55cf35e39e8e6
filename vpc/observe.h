// What tests and benchmarks observe of the virtual PC: its memory, its video state,
// a tap on its ports, its clock and the calls made of it, and input given at once.
// Hosts and the library never use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vpc/hosts/host.h"

namespace vpc {

uint8_t* conventional_memory();   // 1 MiB
uint8_t* frame_buffer_memory();   // the linear frame buffer, 64000 bytes and more
const uint8_t* visible_screen();  // what the current mode displays: A0000h or the LFB
int video_mode();                 // the BIOS mode number in force (3 at boot)
bool linear_frame_buffer_on();    // a VBE mode with the linear bit is in force
void dac_entry(int index, uint8_t rgb6[3]);
// A tap on every port access, in order (nullptr removes it).
using PortTap = std::function<void(uint16_t port, uint8_t value, bool is_write)>;
void set_port_tap(PortTap tap);
// The machine's own time since boot: the bus time of its port accesses and screen
// copies, the program's own work it was told of, and the time it idled.
// advance_machine_clock moves it on as long idle waits would, every device's timer
// running on the way, for tests of timed code (at period speed the host then waits it
// off).
uint64_t machine_time_ns();
void advance_machine_clock(uint64_t ns);
// Real-mode interrupt calls made since boot, by number and AX, in order. The log keeps
// the first 4096; asked for after more, it ends the process with a message.
struct BiosCall { int number; uint16_t ax; };
const std::vector<BiosCall>& bios_calls();
// The regions lock_linear_region was asked to lock since boot, in order.
struct LockedRegion { uintptr_t address; size_t size; };
const std::vector<LockedRegion>& locked_regions();

// Input applied now, as a host's step whose mark has been reached (host.h): a byte
// into the keyboard controller, the mouse's motion in mickeys, its buttons, the
// joystick on the game port.
void host_queue_key_byte(uint8_t byte);
void host_mouse_motion(int dx_mickeys, int dy_mickeys);
void host_mouse_buttons(unsigned buttons);
void host_joystick(const JoystickState& stick);

}  // namespace vpc
