// The virtual PC seen from outside: its settings and machine profile, the host
// backends that give it a screen and a keyboard, and the inspection points that
// tests use. The library (zeq/) never includes this header; it sees only
// machine.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// ---- The machine profile ----------------------------------------------------------
// What kind of PC boots: the video card's VBE support and modes, the DPMI host's
// transfer buffer and its behaviour on mapping. Tests set one before start-up.
struct VbeMode {
  uint16_t number;
  uint16_t attributes;  // bit 7: linear frame buffer available
  uint16_t width, height;
  uint8_t planes, bpp, memory_model;  // memory model 4 is packed pixel
};

struct MachineProfile {
  bool vbe_present = true;
  uint16_t vbe_version = 0x0200;
  std::vector<VbeMode> vbe_modes;      // the default: several modes, one usable 320x200x8 LFB
  bool physical_mapping_fails = false;
  bool vbe_mode_set_fails = false;
  uint32_t transfer_buffer_size = 16384;
  uint32_t frame_buffer_physical = 0xE0000000u;
  bool mouse_driver = true;            // false: nothing answers int 33h
};

MachineProfile default_profile();
// The named profiles: "vbe2" (the default), "novbe", "vbe12", "nolinear", "mapfail",
// "setfail", "tb511", "nomouse". Returns false for an unknown name.
bool profile_by_name(const std::string& name, MachineProfile& profile);

class Host;

// ---- Settings -------------------------------------------------------------------
enum class Speed { period, unthrottled };

struct Settings {
  std::string host = "window";  // "window", "headless" or "none" (no input, no output)
  std::string script;           // headless: the input script's file
  int scale = 0;                // window: whole-number scale; 0: the largest that fits the desktop
  bool aspect = false;          // window: 4:3 aspect correction
  Speed speed = Speed::period;  // the headless host defaults to unthrottled
  std::string screenshots;      // window: the folder screenshots go to; empty: the working directory
  std::string record;           // window: the file a recording of the session goes to; empty: none
  MachineProfile profile = default_profile();
  // The lock keys on at boot, as the BIOS flags at 417h hold them (40h Caps Lock,
  // 20h Num Lock, 10h Scroll Lock); unset: the host's keyboard says (Host::lock_keys).
  std::optional<uint8_t> lock_keys;
};

// Reads VPC_HOST, VPC_SCRIPT, VPC_SCALE, VPC_ASPECT, VPC_SPEED, VPC_PROFILE, VPC_LOCKS,
// VPC_SCREENSHOTS, VPC_RECORD; a bad value ends the process with a clear message.
Settings settings_from_environment();

// ---- The machine's life -------------------------------------------------------------
// The machine boots by itself on the first call of machine.h, with the settings of
// the environment. Tests boot it explicitly (and again, for a fresh machine).
void machine_boot(const Settings& settings);
// The same with a host of the caller's making in place of the one settings.host names.
void machine_boot(const Settings& settings, std::unique_ptr<Host> host);
bool machine_booted();

// ---- Counters that headless input is keyed to -------------------------------------
struct Counters {
  uint64_t pictures = 0;       // full-screen copies that reached the visible screen
  uint64_t idles = 0;          // idle() calls: the program waited for an interrupt
  uint64_t port_accesses = 0;  // inportb and outportb calls
};
const Counters& counters();

// ---- What a host backend gives the machine and takes from it ------------------------
void host_queue_key_byte(uint8_t byte);            // the keyboard controller's FIFO
// Mouse movement in mickeys: 8 to 8 units of the driver's 640-wide horizontal range
// (a 320-pixel screen's pixel is 2 units), 16 to 8 lines vertically.
void host_mouse_motion(int dx_mickeys, int dy_mickeys);
void host_mouse_buttons(unsigned buttons);          // bit 0 left, bit 1 right, bit 2 middle
// Input is waiting in the host for the machine's next counter step (a wake mark): a
// wait of the machine ends now, so that the step comes soon.
void host_input_waiting();
// What the monitor shows now: the visible screen memory through the DAC,
// 320 x 200 pixels of red, green, blue (the 6-bit DAC values scaled to 8 bits).
void host_render_screen(uint8_t rgb[320 * 200 * 3]);
// What the monitor shows besides video memory and the DAC: the mouse driver's own
// pointer (mode 13h). The value changes whenever the pointer moves, shows or hides.
uint64_t host_pointer_signature();
// True once the program has reset the mouse driver: it uses the mouse and shows a
// pointer of its own (drawn by the driver or by the program), so a window hides the
// host's pointer over it.
bool host_mouse_in_use();

class Host {
 public:
  virtual ~Host() = default;
  // Called at pump points now and then (about every millisecond of host time).
  virtual void poll() {}
  // Called when a counter reaches the mark the backend last asked for.
  virtual void wake() {}
  // The lock keys on the host's keyboard at boot, as the BIOS flags hold them.
  virtual uint8_t lock_keys() { return 0; }
  // The machine waits `ns` nanoseconds of host time: at period speed it runs ahead of the
  // host's clock, or it idles until its next interrupt. The window and headless hosts
  // sleep; a browser host yields to the page. Returning early (input arrived) is allowed.
  virtual void wait(uint64_t ns);   // the default sleeps
  // The counters at which the backend wants wake() called; 0 means no mark.
  Counters wake_at;
};

// ---- The hosts this build offers ----------------------------------------------------
// Each host unit registers itself before main() runs; settings.host picks one by its
// name at boot ("none" is always there: no input, no output).
using HostFactory = std::unique_ptr<Host> (*)(const Settings& settings);
void register_host(const char* name, HostFactory make);  // each host unit registers itself
std::vector<std::string> host_names();  // the registered names, sorted
std::string host_choices();             // for messages: "headless, window or none"

// ---- Inspection, for tests -----------------------------------------------------------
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
// copies and the time it idled. advance_machine_clock moves it on as a long idle wait
// would, for tests of timed code (at period speed the host then waits it off).
uint64_t machine_time_ns();
void advance_machine_clock(uint64_t ns);
// Real-mode interrupt calls made since boot, by number and AX, in order.
struct BiosCall { int number; uint16_t ax; };
const std::vector<BiosCall>& bios_calls();
// The regions lock_linear_region was asked to lock since boot, in order.
struct LockedRegion { uintptr_t address; size_t size; };
const std::vector<LockedRegion>& locked_regions();

}  // namespace pc
