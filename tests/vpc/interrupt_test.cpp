// The virtual PC's interrupts and its host side: keyboard bytes delivered to the
// handler on vector 9, the mouse driver's event handler through a real-mode
// callback, the counters and the host's wake marks, and a fresh machine per boot.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "tests/support/machine.h"

namespace {

using test_support::int33;

// Boots with the given host, handing over its ownership, or with the support code's default when
// none is passed.
void boot(std::unique_ptr<vpc::Host> host = nullptr) {
  if (host) test_support::boot_silent_machine(std::move(host));
  else test_support::boot_silent_machine();
}

// ---- The keyboard ----------------------------------------------------------------

struct KeyboardLog {
  std::vector<uint8_t> bytes;
  // The deepest nesting seen stays at 1 as long as no call of the handler starts inside another.
  int depth = 0, deepest = 0;
  bool send_eoi = true;
  // One-shot: the handler clears it before queueing its extra byte, so only one byte is added.
  bool queue_during_handler = false;
};
KeyboardLog kb;

void keyboard_handler() {
  ++kb.depth;
  kb.deepest = std::max(kb.deepest, kb.depth);
  kb.bytes.push_back(vpc::inportb(0x60));
  if (kb.queue_during_handler) {
    kb.queue_during_handler = false;
    vpc::host_queue_key_byte(0x99);
  }
  vpc::disable();
  vpc::enable();  // the handler enables interrupts before its EOI
  // The EOI goes out while depth is still raised, so a byte delivered from inside this write would
  // show up as a deepest value of 2.
  if (kb.send_eoi) vpc::outportb(0x20, 0x20);
  --kb.depth;
}

void install_keyboard_handler() {
  // The log is a global shared by the keyboard tests. A test therefore sets its own flags after
  // this call, or they would be lost.
  kb = KeyboardLog{};
  vpc::InterruptVector v;
  v.handler = keyboard_handler;
  ASSERT_TRUE(vpc::allocate_iret_wrapper(v));
  ASSERT_TRUE(vpc::set_protected_mode_vector(9, v));
}

TEST(PlatformKeyboard, QueuedBytesReachTheHandlerInOrderOneCallEach) {
  boot();
  install_keyboard_handler();
  kb.queue_during_handler = true;
  for (uint8_t b : {0x1E, 0x9E, 0xE0, 0x48}) vpc::host_queue_key_byte(b);
  EXPECT_TRUE(kb.bytes.empty());  // delivery waits for a pump point
  // Any port access will do as a pump point. This single read delivers all four queued bytes, and
  // then the 99h queued by the handler during the first call.
  vpc::inportb(0x80);
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x1E, 0x9E, 0xE0, 0x48, 0x99}));
  EXPECT_EQ(kb.deepest, 1);  // never re-entered, not even by its own EOI
}

TEST(PlatformKeyboard, DisabledInterruptsHoldBytesUntilEnabled) {
  boot();
  install_keyboard_handler();
  vpc::disable();
  vpc::host_queue_key_byte(0x10);
  vpc::host_queue_key_byte(0x90);
  for (int i = 0; i < 5000; ++i) vpc::idle();
  EXPECT_TRUE(kb.bytes.empty());
  // Enabling is itself a pump point: both bytes arrive before it returns, with no idle call in
  // between.
  vpc::enable();
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x10, 0x90}));
}

TEST(PlatformKeyboard, WithoutEndOfInterruptTheNextByteWaits) {
  boot();
  install_keyboard_handler();
  kb.send_eoi = false;
  vpc::host_queue_key_byte(0x1E);
  vpc::host_queue_key_byte(0x9E);
  vpc::idle();
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x1E}));
  // This must precede the EOI below. That write delivers the second byte at once, and the handler
  // then has to acknowledge it itself.
  kb.send_eoi = true;
  vpc::outportb(0x20, 0x20);
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x1E, 0x9E}));
}

TEST(PlatformKeyboard, WithoutAHandlerBytesCanBePolledWithInterruptsDisabled) {
  boot();
  vpc::disable();  // or else the BIOS's own handler takes them
  vpc::host_queue_key_byte(0x2C);
  // Bit 0 of port 64h says that a byte is waiting at port 60h; reading the byte clears it.
  EXPECT_EQ(vpc::inportb(0x64) & 1, 1);
  EXPECT_EQ(vpc::inportb(0x60), 0x2C);
  EXPECT_EQ(vpc::inportb(0x64) & 1, 0);
  vpc::enable();
}

// The masks as the BIOS and a loaded mouse driver leave them: the timer, the keyboard,
// the cascade and the floppy on the master; IRQ 9, the coprocessor, the hard disk and
// the mouse's IRQ 12 on the slave.
TEST(PlatformInterrupts, BootLeavesThePicMasksAsTheBiosAndTheMouseDriverDo) {
  // A clear bit is an enabled line. B8h leaves bits 0, 1, 2 and 6 clear; 8Dh and 9Dh differ only
  // in bit 4, the mouse's IRQ 12.
  for (auto [profile, slave] : {std::pair{"vbe2", 0x8D}, std::pair{"nomouse", 0x9D}}) {
    SCOPED_TRACE(profile);
    test_support::boot_silent_machine(profile);
    EXPECT_EQ(vpc::inportb(0x21), 0xB8);
    EXPECT_EQ(vpc::inportb(0xA1), slave);
  }
}

TEST(PlatformKeyboard, ShiftFlagsComeFromTheBiosDataArea) {
  boot();
  // The flag byte is written straight into memory, with no key typed, so int 16h AH=02h has to
  // read it from there.
  vpc::conventional_memory()[0x417] = 0x40;
  vpc::RealModeRegs r;
  r.ax = 0x0200;
  vpc::real_mode_int(0x16, r);
  EXPECT_EQ(r.al(), 0x40);
}

// ---- The mouse -------------------------------------------------------------------

struct MouseLog {
  std::vector<vpc::RealModeRegs> events;
};
MouseLog mouse;
// The callback is given this record's address, so it lives at file scope and outlasts the function
// that installs it.
vpc::RealModeRegs mouse_regs;

void mouse_handler(vpc::RealModeRegs& regs) { mouse.events.push_back(regs); }

vpc::RealModeCallback install_mouse_callback() {
  mouse = MouseLog{};
  vpc::RealModeCallback cb;
  cb.handler = mouse_handler;
  EXPECT_TRUE(vpc::allocate_real_mode_callback(cb, &mouse_regs));
  // Function 0Ch takes the event mask in CX and the handler's real-mode address. Mask 1 asks for
  // movement only, so button events do not reach the log.
  int33(0x0C, 0, 1, cb.rm_offset, cb.rm_segment);
  return cb;
}

TEST(PlatformMouse, ResetStatusAndPosition) {
  boot();
  vpc::RealModeRegs r = int33(0x00);
  EXPECT_EQ(r.ax, 0xFFFF);
  // BX holds the number of buttons.
  EXPECT_GE(r.bx, 2);
  int33(0x04, 0, 320, 100);
  vpc::host_mouse_buttons(1);
  r = int33(0x03);
  EXPECT_EQ(r.cx, 320);
  EXPECT_EQ(r.dx, 100);
  EXPECT_EQ(r.bx, 1);
}

TEST(PlatformMouse, MovementCallsTheCallbackWithTheClampedPosition) {
  boot();
  int33(0x00);
  int33(0x07, 0, 0, 639);
  int33(0x08, 0, 0, 199);
  int33(0x04, 0, 320, 100);
  install_mouse_callback();
  // Horizontal motion counts one to one, 320 + 10 = 330, while vertical motion is halved, 100 + 8
  // / 2 = 104.
  vpc::host_mouse_motion(10, 8);
  EXPECT_TRUE(mouse.events.empty());
  vpc::idle();
  ASSERT_EQ(mouse.events.size(), 1u);
  EXPECT_EQ(mouse.events[0].ax, 1);  // movement
  EXPECT_EQ(mouse.events[0].cx, 330);
  EXPECT_EQ(mouse.events[0].dx, 104);
  EXPECT_EQ(mouse_regs.cx, 330);  // in the callback's own register record

  // Far beyond both ranges set above, so the position stops at the right edge, 639, and the top
  // edge, 0.
  vpc::host_mouse_motion(1000, -1000);
  vpc::idle();
  ASSERT_EQ(mouse.events.size(), 2u);
  EXPECT_EQ(mouse.events[1].cx, 639);
  EXPECT_EQ(mouse.events[1].dx, 0);
  EXPECT_EQ(int33(0x03).cx, 639);
}

TEST(PlatformMouse, EventsWaitWhileInterruptsAreDisabledAndSkipMaskedKinds) {
  boot();
  int33(0x00);
  install_mouse_callback();
  vpc::host_mouse_buttons(1);  // a press: not in the mask
  vpc::idle();
  EXPECT_TRUE(mouse.events.empty());
  vpc::disable();
  vpc::host_mouse_motion(4, 0);
  vpc::idle();
  EXPECT_TRUE(mouse.events.empty());
  vpc::enable();
  ASSERT_EQ(mouse.events.size(), 1u);
  EXPECT_EQ(mouse.events[0].cx, 324);
  // The masked press raised no event of its own, but its button state still appears in the
  // movement event. The 324 is the reset position, 320, plus 4.
  EXPECT_EQ(mouse.events[0].bx, 1);
}

TEST(PlatformMouse, FreedCallbackIsNoLongerCalled) {
  boot();
  int33(0x00);
  vpc::RealModeCallback cb = install_mouse_callback();
  vpc::RealModeCallback other;
  other.handler = mouse_handler;
  ASSERT_TRUE(vpc::allocate_real_mode_callback(other, nullptr));
  // Two live callbacks must have distinct real-mode addresses, or the driver's call could not tell
  // them apart.
  EXPECT_TRUE(other.rm_segment != cb.rm_segment || other.rm_offset != cb.rm_offset);
  vpc::free_real_mode_callback(cb);
  // The driver was never told to drop its handler, so this motion would still be reported if
  // freeing the callback had no effect.
  vpc::host_mouse_motion(4, 0);
  vpc::idle();
  EXPECT_TRUE(mouse.events.empty());
}

// ---- Counters, wake marks and boots ---------------------------------------------------

struct RecordingHost : vpc::Host {
  std::vector<vpc::Counters> wakes;
  int polls = 0;
  // Optional flag set by the destructor; it belongs to the test and must outlive the host.
  bool* destroyed = nullptr;
  uint8_t key_on_wake = 0;
  ~RecordingHost() override {
    if (destroyed) *destroyed = true;
  }
  void poll() override { ++polls; }
  void wake() override {
    // The counters are copied at the moment of the wake, so a test can check exactly where it
    // came.
    wakes.push_back(vpc::counters());
    if (key_on_wake) vpc::host_queue_key_byte(key_on_wake);
    // Clearing the marks makes each one fire once; a test sets the next mark itself.
    wake_at = vpc::Counters{};
  }
};

TEST(PlatformCounters, WakeComesExactlyAtEachMark) {
  auto owned = std::make_unique<RecordingHost>();
  // The boot takes ownership, so the raw pointer is kept to reach the host afterwards. It stays
  // valid until the next boot destroys the host.
  RecordingHost* host = owned.get();
  host->wake_at.port_accesses = 5;
  boot(std::move(owned));
  for (int i = 0; i < 20; ++i) vpc::inportb(0x80);
  ASSERT_EQ(host->wakes.size(), 1u);
  EXPECT_EQ(host->wakes[0].port_accesses, 5u);

  // Marks are absolute counts since boot, not distances from now. No idle call has been made yet,
  // so this one fires on the third.
  host->wake_at.idles = 3;
  for (int i = 0; i < 10; ++i) vpc::idle();
  ASSERT_EQ(host->wakes.size(), 2u);
  EXPECT_EQ(host->wakes[1].idles, 3u);
  EXPECT_EQ(vpc::counters().idles, 10u);

  host->wake_at.pictures = 2;
  std::vector<uint8_t> screen(64000);
  // One copy of a full 64000-byte screen to A0000h counts as one picture, so the mark of 2 is met
  // by the second of three.
  for (int i = 0; i < 3; ++i) vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, screen.data(), 64000);
  ASSERT_EQ(host->wakes.size(), 3u);
  EXPECT_EQ(host->wakes[2].pictures, 2u);
  // Still the 20 reads from the first loop: neither idling nor copying counts as a port access.
  EXPECT_EQ(vpc::counters().port_accesses, 20u);
}

TEST(PlatformCounters, KeyQueuedAtAWakeIsDeliveredBeforeTheCallReturns) {
  auto owned = std::make_unique<RecordingHost>();
  RecordingHost* host = owned.get();
  host->key_on_wake = 0x1C;
  boot(std::move(owned));
  install_keyboard_handler();
  // One idle call meets the mark, wakes the host, takes the key it queues and runs the handler,
  // all before returning.
  host->wake_at.idles = 1;
  vpc::idle();
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x1C}));
}

TEST(PlatformCounters, HostIsPolledAsHostTimePasses) {
  auto owned = std::make_unique<RecordingHost>();
  RecordingHost* host = owned.get();
  boot(std::move(owned));
  // Polling follows real time, so the loop waits for it, but gives up after two seconds so that a
  // host never polled fails the test instead of hanging it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (host->polls < 3 && std::chrono::steady_clock::now() < deadline) vpc::idle();
  EXPECT_GE(host->polls, 3);
}

TEST(PlatformCounters, EachBootIsAFreshMachine) {
  bool destroyed = false;
  auto owned = std::make_unique<RecordingHost>();
  owned->destroyed = &destroyed;
  boot(std::move(owned));
  install_keyboard_handler();
  // From here to the second boot, each step leaves a trace in a different part of the machine: the
  // counters, memory, palette entry 0, the key queue and the interrupt flag.
  vpc::inportb(0x80);
  vpc::conventional_memory()[0x500] = 1;
  vpc::outportb(0x3C8, 0);
  vpc::outportb(0x3C9, 5);
  vpc::host_queue_key_byte(0x01);
  vpc::disable();
  boot();
  EXPECT_TRUE(destroyed);
  // Checked before the port read further down, which would itself raise the count.
  EXPECT_EQ(vpc::counters().port_accesses, 0u);
  EXPECT_EQ(vpc::conventional_memory()[0x500], 0);
  uint8_t rgb[3];
  vpc::dac_entry(0, rgb);
  EXPECT_EQ(rgb[0], 0);
  vpc::InterruptVector v;
  ASSERT_TRUE(vpc::get_protected_mode_vector(9, v));
  EXPECT_EQ(v.handler, nullptr);
  EXPECT_EQ(vpc::inportb(0x64) & 1, 0);  // the old FIFO is gone
  EXPECT_TRUE(vpc::machine_booted());
}

}  // namespace
