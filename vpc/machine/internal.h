// The inside of the virtual PC: what its units (memory, the devices on the port bus,
// the BIOS services, the DPMI services, the machine's boot, pump and clock) share
// among themselves. Neither the library nor the hosts include this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vpc/hosts/host_table.h"
#include "vpc/observe.h"
#include "vpc/machine.h"

namespace vpc {

// ---- The port bus (port_bus.cpp) ---------------------------------------------------
using Port = uint16_t;
using PortReader = uint8_t (*)(Port port);
using PortWriter = void (*)(Port port, uint8_t value);

void bus_reset();                                        // every port open again
void bus_register(Port port, PortReader reader, PortWriter writer);  // nullptr: open bus
uint8_t bus_read(Port port);
void bus_write(Port port, uint8_t value);

// ---- Memory (memory.cpp) ---------------------------------------------------------
constexpr uint32_t kConventionalSize = 0x100000;  // the first MiB
constexpr uint32_t kShiftFlags = 0x417;           // BIOS data area: keyboard shift flags
constexpr uint32_t kTickCount = 0x46C;            // BIOS data area: timer ticks since midnight
constexpr uint32_t kVgaWindow = 0xA0000;          // VGA memory, 128 KiB up to C0000h
constexpr uint32_t kVgaWindowSize = 0x20000;
constexpr uint32_t kVideoRom = 0xC0000;           // the video BIOS ROM: VBE strings and mode list
constexpr uint32_t kTransferBuffer = 0x10000;     // 1000h:0000h
constexpr uint32_t kFrameBufferSize = 0x100000;   // the card's memory: 16 blocks of 64 KiB
constexpr int kScreenBytes = 320 * 200;

extern uint8_t conventional[kConventionalSize];
extern uint8_t frame_buffer[kFrameBufferSize];

void memory_boot(const MachineProfile& profile);
inline uint16_t peek16(uint32_t linear) {
  return static_cast<uint16_t>(conventional[linear] | (conventional[linear + 1] << 8));
}
inline void poke16(uint32_t linear, uint16_t v) {
  conventional[linear] = static_cast<uint8_t>(v);
  conventional[linear + 1] = static_cast<uint8_t>(v >> 8);
}
inline void poke32(uint32_t linear, uint32_t v) {
  poke16(linear, static_cast<uint16_t>(v));
  poke16(linear + 2, static_cast<uint16_t>(v >> 16));
}

// ---- Devices -------------------------------------------------------------------------
void pic_boot();
bool pic_can_deliver(int irq);       // not masked, nothing of equal or higher priority in service
void pic_request(int irq, bool on);  // the request line of an IRQ
void pic_set_in_service(int irq);

// What the program polled since its last idle wait: the wait ends at what it waits for.
constexpr uint8_t kWatchTimerCount = 1;  // a count of the timer (ports 40h-42h)
constexpr uint8_t kWatchRetrace = 2;     // the input status register (port 3DAh)
extern uint8_t idle_watch;

void pit_boot();
void pit_refresh_tick_count();                  // writes the BIOS tick count at 46Ch from the clock
uint64_t pit_next_interrupt(uint64_t now_ns);   // when channel 0 next reloads (IRQ 0), after now

void vga_dac_boot();
void dac_load_default_palette();
void dac_get(int index, uint8_t rgb6[3]);
void vga_status_boot();
uint64_t vga_next_retrace_edge(uint64_t now_ns);  // when the retrace bit next changes, after now
void delay_port_boot();

void keyboard_controller_boot();
void keyboard_queue_byte(uint8_t byte);
bool keyboard_byte_waiting();
void keyboard_latch_next();  // the next FIFO byte onto port 60h, as the controller does before IRQ 1

// ---- BIOS services -----------------------------------------------------------------
void video_bios_boot(const MachineProfile& profile);
void video_bios(RealModeRegs& regs);  // int 10h
const uint8_t* visible_screen_memory();
int current_video_mode();
bool linear_mode_on();

void bios_keyboard_boot(uint8_t lock_keys);  // 417h's lock bits (40h Caps, 20h Num, 10h Scroll)
void bios_keyboard_interrupt();  // the BIOS's IRQ 1 handler: keys into the buffer at 41Eh
void keyboard_bios(RealModeRegs& regs);  // int 16h

void mouse_driver_boot(const MachineProfile& profile);
void mouse_driver(RealModeRegs& regs);  // int 33h
void mouse_motion(int dx_mickeys, int dy_mickeys);
void mouse_buttons(unsigned buttons);
bool mouse_event_waiting();
void mouse_deliver_event();  // the driver's interrupt: its pointer follows, the handler is called
void mouse_video_mode_set();  // before a mode set: the pointer comes off the screen and hides
bool mouse_driver_used();     // a program has reset the driver since boot

// ---- DPMI services (dpmi.cpp) --------------------------------------------------------
void dpmi_boot();
InterruptHandler protected_mode_handler(int number);
// The callback registered at a real-mode address, or nullptr.
const RealModeCallback* real_mode_callback_at(uint16_t segment, uint16_t offset, RealModeRegs** regs);

// ---- The machine's life (boot.cpp) ---------------------------------------------------
extern bool booted;
void boot_from_environment();
void install_out_of_memory_handler();  // a failed allocation: one line, status 1 (out_of_memory.cpp)
Host* attached_host();                 // nullptr: none
bool at_period_speed();

inline void ensure_booted() {
  if (!booted) [[unlikely]] boot_from_environment();
}

// ---- Pump points and interrupts (pump.cpp) --------------------------------------------
extern bool interrupt_flag;     // IF: interrupts are delivered at pump points while set
extern bool in_interrupt;       // a handler or callback runs now; nothing is delivered
extern uint64_t pump_count;     // pump points passed
extern uint64_t slow_pump_at;   // the pump point at which the slow path runs next
extern Counters counter_values;
extern const Counters* wake_marks;

void pump_boot();
void watch_wake_marks(const Counters* marks);  // the host's Host::wake_at
void slow_pump();
void fire_wake();
bool interrupt_deliverable();     // an interrupt would be taken at the next pump point
void serve_clock_at_next_pump();  // the clock is served at the next pump point

// A pump point: cheap unless something waits for delivery or the clock is due.
inline void pump() {
  if (++pump_count >= slow_pump_at) [[unlikely]] slow_pump();
}
// Something became deliverable (input arrived, an EOI, interrupts enabled): the next
// pump point takes the slow path.
inline void request_attention() { slow_pump_at = 0; }

// ---- The clock (clock.cpp) --------------------------------------------------------------
void clock_boot();
uint64_t host_nanoseconds();     // the host's monotonic clock, from the machine's boot
uint64_t machine_nanoseconds();  // the machine's own clock, from its boot
void serve_clock();              // the tick count, the host's poll, the pacing: at the pump
void idle_wait();                // an idle wait passes: until the next interrupt is due
void advance_clock(uint64_t ns);  // the machine's time moves on, as a long idle wait would
void note_host_input();          // a wait of the machine for the host's clock ends early
void note_video_write(const uint8_t* destination, size_t count);  // bus time and pictures

// ---- What tests watch (observe.cpp) -----------------------------------------------------
extern PortTap port_tap;
void inspection_boot();  // no tap, an empty log
void note_bios_call(int number, uint16_t ax);

}  // namespace vpc
