// The machine interface: everything the zeq library asks of the PC it runs on.
//
// It has the shape of what a 32-bit DOS extender gave a program: port input and
// output, the interrupt flag, real-mode interrupt calls with a register record,
// conventional memory reached through the transfer buffer and through selectors,
// physical address mapping and descriptors for a frame buffer, memory locking,
// protected-mode interrupt vectors and real-mode callbacks. Behind it stands the
// virtual PC of vpc/.
//
// The machine keeps a PC's time: each call costs what it costs there (a port access
// a microsecond, a copy to video memory its bus time), and every call is a pump point,
// where the interrupts that became due are delivered before the call returns, unless
// interrupts are disabled. A busy-wait loop calls idle() on every turn, the way a
// program waits for its next interrupt; a call that returns at once on a PC (a read
// of a key queue) costs its few microseconds through spend(). The machine boots on
// the first call, with the settings of the environment (docs/settings.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vpc {

// ---- I/O ports -------------------------------------------------------------------
void outportb(uint16_t port, uint8_t value);
uint8_t inportb(uint16_t port);

// ---- The interrupt flag and waiting ------------------------------------------------
void disable();  // cli: interrupts wait until enable()
void enable();   // sti: interrupts that became pending meanwhile are delivered now
void idle();     // wait for the next interrupt; every busy-wait loop calls this
void spend(uint32_t ns);  // the program's own work of ns nanoseconds: a call that returns at once

// ---- Real-mode interrupt calls (BIOS and driver services) ---------------------------
// The register record that goes in and comes back; 8-bit halves by accessor.
struct RealModeRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  uint16_t es = 0, ds = 0, flags = 0;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
};
void real_mode_int(int number, RealModeRegs& regs);  // int 10h, 16h, 33h

// ---- Conventional memory and the transfer buffer ----------------------------------
uint32_t transfer_buffer_address();  // linear address, below 1 MiB, paragraph aligned
uint32_t transfer_buffer_size();     // bytes; set by the machine profile
void dos_put(const void* source, size_t count, uint32_t linear);  // into the first MiB
void dos_get(uint32_t linear, size_t count, void* destination);   // out of the first MiB

// ---- Selectors ---------------------------------------------------------------------
using Selector = uint16_t;
Selector first_megabyte_selector();  // base 0, the first MiB: screen at 0xA0000
void copy_to_selector(Selector selector, uint32_t offset, const void* source, size_t count);
void copy_from_selector(Selector selector, uint32_t offset, void* destination, size_t count);
uint8_t far_peek8(Selector selector, uint32_t offset);
uint16_t far_peek16(Selector selector, uint32_t offset);
uint32_t far_peek32(Selector selector, uint32_t offset);
void far_poke8(Selector selector, uint32_t offset, uint8_t value);
void far_poke16(Selector selector, uint32_t offset, uint16_t value);
void far_poke32(Selector selector, uint32_t offset, uint32_t value);

// ---- Memory services (each returns false on failure) --------------------------------
bool map_physical_address(uint32_t physical, uint32_t size, uint32_t& linear);
bool allocate_descriptor(Selector& selector);
bool set_segment_base(Selector selector, uint32_t base);
bool set_segment_limit(Selector selector, uint32_t limit);
Selector code_selector();  // the program's own code and data segments (base 0)
Selector data_selector();
bool get_segment_base(Selector selector, uintptr_t& base);
int lock_linear_region(uintptr_t address, size_t size);  // 0 when locked

// ---- DOS memory (the DPMI host's int 31h functions 0100h and 0101h) -----------------
// A block of conventional memory, for what a device reads there itself (a DMA buffer):
// `paragraphs` of 16 bytes, its real-mode segment and a selector for it. The blocks
// come from DOS's free memory below A0000h; a program that needs a block within one
// 64 KiB page (a DMA buffer) asks for twice its size and uses the part that fits.
bool allocate_dos_memory(uint16_t paragraphs, uint16_t& segment, Selector& selector);
bool free_dos_memory(Selector selector);

// ---- The DOS environment ------------------------------------------------------------
// A variable of the environment the program was started with, or nullptr: BLASTER
// ("A220 I5 D1 H5 T6": the port, IRQ, DMA channels and card type) where the machine
// has a Sound Blaster 16.
const char* dos_environment(const char* name);

// ---- Protected-mode interrupt vectors --------------------------------------------
// A handler runs at interrupt time with interrupts disabled; it must send its own
// end-of-interrupt to the interrupt controller.
using InterruptHandler = void (*)();
struct InterruptVector {
  InterruptHandler handler = nullptr;  // the protected-mode entry
  bool wrapped = false;                // true once an interrupt-return wrapper exists
};
bool get_protected_mode_vector(int number, InterruptVector& vector);
bool allocate_iret_wrapper(InterruptVector& vector);
bool set_protected_mode_vector(int number, const InterruptVector& vector);
void free_iret_wrapper(InterruptVector& vector);

// ---- Real-mode callbacks (a driver calls back into the program) ----------------------
using RealModeCallbackHandler = void (*)(RealModeRegs& regs);
struct RealModeCallback {
  RealModeCallbackHandler handler = nullptr;  // the protected-mode entry
  uint16_t rm_segment = 0, rm_offset = 0;     // the address a driver is given
};
// Allocates a callback that returns with a far return; the driver's registers
// reach the handler in *regs.
bool allocate_real_mode_callback(RealModeCallback& callback, RealModeRegs* regs);
void free_real_mode_callback(RealModeCallback& callback);

// ---- Standard input -----------------------------------------------------------------
void flush_standard_input();  // discard what the console has buffered

// ---- The program's window and its files ------------------------------------------------
// True once the player asked to close the program's window (or its page). A program
// that asks this ends itself in its own way; one that never asks is ended by the
// machine at once, with status 0.
bool close_requested();
// The program's title, which its host shows (the window's title, the page's); nullptr:
// the program's own name. Kept by pointer; it may come before the machine boots, and it
// is no pump point.
void set_program_title(const char* title);
// The folder of the program's own files, ending in '/': the folder of its executable,
// or on a page the folder the page's files are in.
const char* program_folder();

}  // namespace vpc
