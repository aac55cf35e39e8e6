// The microsecond clock: puts timer channel 0 of the 8253/8254 into the rate
// generator mode and combines its latched count with the BIOS tick count.
#include "zeq/uclock.h"

#include "vpc/machine.h"
#include "zeq/jerror_private.h"
#include "zeq/misc_private.h"  // __zeq_screen_ready

namespace {

constexpr uint16_t kTimerChannel0 = 0x40;
constexpr uint16_t kTimerCommand = 0x43;
constexpr uint8_t kChannel0LowHighMode2 = 0x34;  // channel 0, low then high byte, mode 2, binary
constexpr uint8_t kLatchChannel0 = 0x00;
constexpr uint32_t kBiosTickCount = 0x46C;       // linear address in the BIOS data area

constexpr uint32_t kMicrosecondsPerTick = 54925;         // 65536 counts
constexpr uint32_t kTenThousandthsMicrosecondPerCount = 8381;

}  // namespace

void uclock_init() {
  ZEQ_TRACE("uclock_init");
  if (!__zeq_screen_ready()) return;
  vpc::disable();
  vpc::outportb(kTimerCommand, kChannel0LowHighMode2);
  // A reload value of 0 counts 65536, so the BIOS keeps its 18.2 ticks a second.
  vpc::outportb(kTimerChannel0, 0x00);
  vpc::outportb(kTimerChannel0, 0x00);
  vpc::enable();
}

uint32_t uclock_read() {
  ZEQ_TRACE("uclock_read");
  if (!__zeq_screen_ready()) return 0;
  // The timer interrupt must not move the tick count between the latch and its read.
  vpc::disable();
  vpc::outportb(kTimerCommand, kLatchChannel0);
  const uint32_t lsb = vpc::inportb(kTimerChannel0);
  const uint32_t msb = vpc::inportb(kTimerChannel0);
  const uint32_t ticks = vpc::far_peek32(vpc::first_megabyte_selector(), kBiosTickCount);
  vpc::enable();

  const uint32_t count = 65535u - (msb * 256u + lsb);  // counts elapsed in this tick
  const uint32_t whole_ticks = ticks * kMicrosecondsPerTick;  // wraps modulo 2^32
  return whole_ticks + (count * kTenThousandthsMicrosecondPerCount + whole_ticks % 10000u) / 10000u;
}
