// Memory: the first megabyte (BIOS data area, VGA window, video ROM, the transfer
// buffer), the card's linear frame buffer at its physical address, the linear
// address space that mappings make, and the descriptor table whose selectors reach
// it. An access beyond a descriptor's limit or outside mapped memory is a general
// protection fault, delivered as SIGSEGV as the real machine's DPMI host would.
//
// Linear address space:
//   00000000h-000FFFFFh  conventional memory (always there)
//   40000000h-...        physical mappings, 4 KiB aligned, in the order they are made
// Selectors are LDT selectors with privilege level 3: index * 8 + 7.
//   index 1: code (base 0, limit 4 GiB)     index 2: data (base 0, limit 4 GiB)
//   index 3: the first megabyte (base 0, limit FFFFFh)
//   index 4 onward: allocate_descriptor, base 0 and limit 0 until set
#include <csignal>
#include <sys/mman.h>  // madvise: RAM cleared by giving its pages back

#include <cstdio>
#include <cstring>
#include <vector>

#include "vpc/machine/pc.h"

namespace vpc {

// Page-aligned, in the program's zero-filled memory, so that their pages can be given back.
alignas(4096) uint8_t conventional[kConventionalSize];
alignas(4096) uint8_t frame_buffer[kFrameBufferSize];

void clear_ram(uint8_t* at, size_t size) {
#if defined(__linux__)
  constexpr uintptr_t kPage = 4096;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(at), end = begin + size;
  const uintptr_t first = (begin + kPage - 1) & ~(kPage - 1), last = end & ~(kPage - 1);
  if (first < last && madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
    std::memset(at, 0, first - begin);
    std::memset(reinterpret_cast<uint8_t*>(last), 0, end - last);
    return;
  }
#endif
  std::memset(at, 0, size);
}

namespace {

constexpr uint32_t kMappingBase = 0x40000000u;
constexpr int kDescriptors = Memory::kDescriptors;
constexpr int kCodeIndex = 1, kDataIndex = 2, kFirstMegabyteIndex = 3, kFirstFreeIndex = 4;

Memory& mem = pc.memory;

constexpr Selector selector_of(int index) { return static_cast<Selector>(index * 8 + 7); }

Descriptor* descriptor(Selector selector) {
  int index = selector >> 3;
  if ((selector & 7) != 7 || index <= 0 || index >= kDescriptors) return nullptr;
  Descriptor& d = mem.descriptors[index];
  return d.in_use ? &d : nullptr;
}

// Host memory behind [linear, linear + count), or nullptr when any of it is unmapped.
uint8_t* resolve(uint64_t linear, uint64_t count) {
  if (linear + count <= kConventionalSize) return conventional + linear;
  for (int i = 0; i < mem.mapping_count; ++i) {
    const Mapping& m = mem.mappings[i];
    if (linear >= m.linear && linear + count <= uint64_t{m.linear} + m.size)
      return frame_buffer + (m.physical - mem.frame_buffer_physical) + (linear - m.linear);
  }
  return nullptr;
}

[[gnu::cold]] void protection_fault(const char* what, Selector selector, uint64_t offset, size_t count) {
  std::fprintf(stderr,
               "vpc: general protection fault: %s of %zu bytes at %04Xh:%08llXh is outside the "
               "segment's limit or mapped memory\n",
               what, count, selector, static_cast<unsigned long long>(offset));
  std::fflush(stderr);
  std::raise(SIGSEGV);
}

// Host memory for an access through a selector, checked against its limit and the
// mapped memory; nullptr (after the fault) when the access is refused.
uint8_t* access(Selector selector, uint32_t offset, size_t count, const char* what) {
  const Descriptor* d = descriptor(selector);
  if (d == nullptr || uint64_t{offset} + count > uint64_t{d->limit} + 1) [[unlikely]] {
    if (count == 0 && d != nullptr) return nullptr;
    protection_fault(what, selector, offset, count);
    return nullptr;
  }
  uint64_t linear = uint64_t{d->base} + offset;
  uint8_t* p = resolve(linear, count);
  if (p == nullptr) [[unlikely]] {
    if (count != 0) protection_fault(what, selector, offset, count);
    return nullptr;
  }
  return p;
}

inline bool is_video(const uint8_t* p) {
  return (p >= conventional + kVgaWindow && p < conventional + kVgaWindow + kVgaWindowSize) ||
         (p >= frame_buffer && p < frame_buffer + kFrameBufferSize);
}

template <typename T>
T peek(Selector selector, uint32_t offset) {
  ensure_booted();
  T value = 0;
  if (const uint8_t* p = access(selector, offset, sizeof(T), "read")) std::memcpy(&value, p, sizeof(T));
  pump();
  return value;
}

template <typename T>
void poke(Selector selector, uint32_t offset, T value) {
  ensure_booted();
  if (uint8_t* p = access(selector, offset, sizeof(T), "write")) {
    std::memcpy(p, &value, sizeof(T));
    if (is_video(p)) note_video_write(p, sizeof(T));
  }
  pump();
}

}  // namespace

void memory_boot(const MachineProfile& profile) {
  clear_ram(conventional, sizeof conventional);
  clear_ram(frame_buffer, sizeof frame_buffer);
  mem.next_index = kFirstFreeIndex;
  mem.next_linear = kMappingBase;
  mem.frame_buffer_physical = profile.frame_buffer_physical;
  mem.mapping_fails = profile.physical_mapping_fails;
  mem.transfer_buffer_size = profile.transfer_buffer_size;
  constexpr uint32_t kTransferBufferRoom = kVgaWindow - kTransferBuffer;
  if (mem.transfer_buffer_size > kTransferBufferRoom) {
    std::fprintf(stderr, "vpc: a transfer buffer of %u bytes does not fit below A0000h; using %u\n",
                 mem.transfer_buffer_size, kTransferBufferRoom);
    mem.transfer_buffer_size = kTransferBufferRoom;
  }
  mem.descriptors[kCodeIndex] = {0, 0xFFFFFFFFu, true};
  mem.descriptors[kDataIndex] = {0, 0xFFFFFFFFu, true};
  mem.descriptors[kFirstMegabyteIndex] = {0, kConventionalSize - 1, true};

  // The real-mode interrupt table points every vector at an IRET in the BIOS ROM.
  for (uint32_t v = 0; v < 256; ++v) poke32(v * 4, 0xF000FF53u);
  conventional[0xFFF53] = 0xCF;
  // The equipment word as the POST leaves it: a floppy drive (bit 0), a maths
  // coprocessor (bit 1), a PS/2 mouse (bit 2) where the machine has one, an 80 x 25
  // colour display (bits 5-4 = 10b); no serial or parallel ports (bits 11-9, 15-14),
  // as none answers at the addresses 400h-40Fh would give.
  poke16(0x410, static_cast<uint16_t>(0x0023 | (profile.mouse_driver ? 0x0004 : 0)));
  poke16(0x413, 640);     // KiB of conventional memory
  // The video fields (449h-48Ah) are the video BIOS's and the keyboard's (417h-43Dh,
  // 480h-483h, 496h) the keyboard BIOS's; the tick count (46Ch) starts at 0, so
  // that every run of the machine counts the same.
}

}  // namespace vpc

namespace vpc {

using namespace vpc;

uint32_t transfer_buffer_address() {
  ensure_booted();
  pump();
  return kTransferBuffer;
}

uint32_t transfer_buffer_size() {
  ensure_booted();
  pump();
  return mem.transfer_buffer_size;
}

void dos_put(const void* source, size_t count, uint32_t linear) {
  ensure_booted();
  if (uint64_t{linear} + count > kConventionalSize) [[unlikely]] {
    protection_fault("conventional-memory write", selector_of(kFirstMegabyteIndex), linear, count);
  } else if (count != 0) {
    uint8_t* p = conventional + linear;
    std::memcpy(p, source, count);
    if (is_video(p)) note_video_write(p, count);
  }
  pump();
}

void dos_get(uint32_t linear, size_t count, void* destination) {
  ensure_booted();
  if (uint64_t{linear} + count > kConventionalSize) [[unlikely]] {
    protection_fault("conventional-memory read", selector_of(kFirstMegabyteIndex), linear, count);
  } else if (count != 0) {
    std::memcpy(destination, conventional + linear, count);
  }
  pump();
}

Selector first_megabyte_selector() {
  ensure_booted();
  pump();
  return selector_of(kFirstMegabyteIndex);
}

// The present path: one bounds check, one memcpy, the video bookkeeping.
void copy_to_selector(Selector selector, uint32_t offset, const void* source, size_t count) {
  ensure_booted();
  if (uint8_t* p = access(selector, offset, count, "write")) {
    std::memcpy(p, source, count);
    if (is_video(p)) note_video_write(p, count);
  }
  pump();
}

void copy_from_selector(Selector selector, uint32_t offset, void* destination, size_t count) {
  ensure_booted();
  if (const uint8_t* p = access(selector, offset, count, "read")) std::memcpy(destination, p, count);
  pump();
}

uint8_t far_peek8(Selector selector, uint32_t offset) { return peek<uint8_t>(selector, offset); }
uint16_t far_peek16(Selector selector, uint32_t offset) { return peek<uint16_t>(selector, offset); }
uint32_t far_peek32(Selector selector, uint32_t offset) { return peek<uint32_t>(selector, offset); }
void far_poke8(Selector selector, uint32_t offset, uint8_t value) { poke(selector, offset, value); }
void far_poke16(Selector selector, uint32_t offset, uint16_t value) { poke(selector, offset, value); }
void far_poke32(Selector selector, uint32_t offset, uint32_t value) { poke(selector, offset, value); }

bool map_physical_address(uint32_t physical, uint32_t size, uint32_t& linear) {
  ensure_booted();
  pump();
  if (mem.mapping_fails || size == 0) return false;
  uint64_t start = physical, end = uint64_t{physical} + size;
  if (start < mem.frame_buffer_physical || end > uint64_t{mem.frame_buffer_physical} + kFrameBufferSize)
    return false;  // no memory of the machine is there
  for (int i = 0; i < mem.mapping_count; ++i) {
    const Mapping& m = mem.mappings[i];
    if (m.physical == physical && m.size == size) {
      linear = m.linear;
      return true;
    }
  }
  if (mem.mapping_count == static_cast<int>(std::size(mem.mappings))) return false;
  // The linear address keeps the physical address's offset within its page.
  uint32_t page_offset = physical & 0xFFF;
  Mapping m{mem.next_linear + page_offset, size, physical};
  mem.mappings[mem.mapping_count++] = m;
  mem.next_linear += (page_offset + size + 0xFFF) & ~0xFFFu;
  linear = m.linear;
  return true;
}

bool allocate_descriptor(Selector& selector) {
  ensure_booted();
  pump();
  if (mem.next_index >= kDescriptors) return false;
  int index = mem.next_index++;
  mem.descriptors[index] = {0, 0, true};
  selector = selector_of(index);
  return true;
}

bool set_segment_base(Selector selector, uint32_t base) {
  ensure_booted();
  pump();
  Descriptor* d = descriptor(selector);
  if (d == nullptr || (selector >> 3) < kFirstFreeIndex) return false;
  d->base = base;
  return true;
}

bool set_segment_limit(Selector selector, uint32_t limit) {
  ensure_booted();
  pump();
  Descriptor* d = descriptor(selector);
  if (d == nullptr || (selector >> 3) < kFirstFreeIndex) return false;
  d->limit = limit;
  return true;
}

Selector code_selector() {
  ensure_booted();
  pump();
  return selector_of(kCodeIndex);
}

Selector data_selector() {
  ensure_booted();
  pump();
  return selector_of(kDataIndex);
}

bool get_segment_base(Selector selector, uintptr_t& base) {
  ensure_booted();
  pump();
  const Descriptor* d = descriptor(selector);
  if (d == nullptr) return false;
  base = d->base;
  return true;
}

uint8_t* conventional_memory() {
  ensure_booted();
  return conventional;
}

uint8_t* frame_buffer_memory() {
  ensure_booted();
  return frame_buffer;
}

}  // namespace vpc
