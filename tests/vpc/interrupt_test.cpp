// The virtual PC's interrupts and its host side: keyboard bytes delivered to the
// handler on vector 9, the mouse driver's event handler through a real-mode
// callback, input applied at its marks, the host called only at boundaries, the 8259s'
// vectors, masks and priorities, and a fresh machine per boot.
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
  vpc::inportb(0x80);
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x1E, 0x9E, 0xE0, 0x48, 0x99}));
  // The next byte reaches the controller when this one is read; the handler enabled
  // interrupts before its end of interrupt, so the next byte's interrupt comes in at it.
  EXPECT_EQ(kb.deepest, 5);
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

// Print Screen as a PC keyboard sends it: its code inside a fake left Shift, pressed and
// released, every byte to the handler.
TEST(PlatformKeyboard, PrintScreenReachesTheHandlerAsAKeyboardSendsIt) {
  boot();
  install_keyboard_handler();
  kb.send_eoi = true;
  for (uint8_t b : {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}) vpc::host_queue_key_byte(b);
  vpc::idle();
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}));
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

// ---- Input at its marks ---------------------------------------------------------------

vpc::InputEvent key_byte(uint8_t byte) {
  vpc::InputEvent event;
  event.byte = byte;
  return event;
}

void post(vpc::Counter counter, uint64_t count, std::vector<vpc::InputEvent> events, bool relative = true) {
  vpc::post_input({counter, count, relative}, events);
}

// Each step's mark counts from where the step before was applied, on its own counter,
// and its bytes reach the handler before the call that reached the mark returns.
TEST(PlatformInput, StepsAreAppliedExactlyAtTheirMarksCountedFromTheStepBefore) {
  boot();
  install_keyboard_handler();
  vpc::keep_input_log();
  post(vpc::Counter::ports, 5, {key_byte(0x1E)});
  post(vpc::Counter::idles, 3, {key_byte(0x9E)});
  post(vpc::Counter::pictures, 2, {key_byte(0x10)});
  post(vpc::Counter::time, 7000000, {key_byte(0x90)}, false);  // at 7 ms of the machine's time
  for (int i = 0; i < 4; ++i) vpc::inportb(0x80);
  EXPECT_TRUE(kb.bytes.empty());
  vpc::inportb(0x80);
  EXPECT_EQ(kb.bytes, std::vector<uint8_t>{0x1E});
  for (int i = 0; i < 3; ++i) vpc::idle();
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x1E, 0x9E}));
  std::vector<uint8_t> screen(64000);
  vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, screen.data(), 64000);
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x1E, 0x9E}));
  vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, screen.data(), 64000);
  // The last step's time had passed with the pictures' bus time: it is watched once the
  // one before is applied, and applied there and then.
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x1E, 0x9E, 0x10, 0x90}));

  vpc::AppliedInput applied;
  vpc::take_applied_input(applied);
  ASSERT_EQ(applied.steps.size(), 4u);
  EXPECT_EQ(applied.steps[0].at.port_accesses, 5u);
  EXPECT_EQ(applied.steps[1].at.idles, 3u);
  EXPECT_EQ(applied.steps[2].at.pictures, 2u);
  EXPECT_EQ(applied.steps[3].target, 7000000u);
  EXPECT_EQ(applied.steps[3].at, applied.steps[2].at);
  EXPECT_FALSE(vpc::input_was_late());
}

// A mark on the machine's time is met at the first pump point at or after it.
TEST(PlatformInput, TimeMarkIsMetAtTheFirstPumpPointAtOrAfterIt) {
  boot();
  vpc::keep_input_log();
  post(vpc::Counter::time, 2500000, {key_byte(0x1E)}, false);
  while (vpc::input_steps_waiting() > 0) vpc::inportb(0x80);
  vpc::AppliedInput applied;
  vpc::take_applied_input(applied);
  ASSERT_EQ(applied.steps.size(), 1u);
  EXPECT_EQ(applied.steps[0].at.time_ns, 2500000u);  // the 2500th port access, a microsecond each
  EXPECT_EQ(applied.steps[0].at.port_accesses, 2500u);
}

TEST(PlatformInput, StepPostedAfterItsMarkIsAppliedAtOnceAndCountsAsLate) {
  boot();
  install_keyboard_handler();
  for (int i = 0; i < 10; ++i) vpc::inportb(0x80);
  post(vpc::Counter::ports, 4, {key_byte(0x1E)});  // four from the boot's start
  EXPECT_TRUE(vpc::input_was_late());
  EXPECT_EQ(vpc::input_steps_waiting(), 0u);
  vpc::inportb(0x80);
  EXPECT_EQ(kb.bytes, std::vector<uint8_t>{0x1E});
}

// ---- The host at the machine's boundaries ------------------------------------------------

struct BoundaryHost : vpc::Host {
  int polls = 0;
  int polls_in_handler = 0;
  bool* destroyed = nullptr;
  ~BoundaryHost() override {
    if (destroyed) *destroyed = true;
  }
  void poll() override;
};
bool in_keyboard_handler = false;
void BoundaryHost::poll() {
  ++polls;
  if (in_keyboard_handler) ++polls_in_handler;
}

// A handler that enables interrupts and works for 5 ms of the machine's time.
void slow_keyboard_handler() {
  in_keyboard_handler = true;
  vpc::inportb(0x60);
  vpc::enable();
  for (int i = 0; i < 5000; ++i) vpc::inportb(0x80);
  vpc::outportb(0x20, 0x20);
  in_keyboard_handler = false;
}

// The host is called where the program's main flow runs, never inside a handler, though
// the handler runs with interrupts enabled for long enough for several boundaries.
TEST(PlatformBoundaries, TheHostIsPolledOnlyOutsideHandlers) {
  auto owned = std::make_unique<BoundaryHost>();
  BoundaryHost* host = owned.get();
  boot(std::move(owned));
  vpc::InterruptVector v;
  v.handler = slow_keyboard_handler;
  ASSERT_TRUE(vpc::set_protected_mode_vector(9, v));
  vpc::host_queue_key_byte(0x1E);
  vpc::host_queue_key_byte(0x9E);
  for (int i = 0; i < 20000; ++i) vpc::inportb(0x80);
  EXPECT_GT(host->polls, 10);
  EXPECT_EQ(host->polls_in_handler, 0);
}

// ---- Interrupts through the 8259s ---------------------------------------------------------

struct TimerLog {
  int calls = 0;
  int deepest_keyboard = 0;  // the keyboard handlers running when the timer's was called
  vpc::InterruptVector bios;
};
TimerLog timer;
int keyboard_depth = 0;

void chaining_timer_handler() {
  ++timer.calls;
  timer.deepest_keyboard = std::max(timer.deepest_keyboard, keyboard_depth);
  timer.bios.handler();  // the BIOS's counts the tick and sends the end of interrupt
}

void install_timer_handler(int vector = 8) {
  timer = TimerLog{};
  ASSERT_TRUE(vpc::get_protected_mode_vector(8, timer.bios));
  ASSERT_NE(timer.bios.handler, nullptr);  // the BIOS's own
  vpc::InterruptVector v;
  v.handler = chaining_timer_handler;
  ASSERT_TRUE(vpc::allocate_iret_wrapper(v));
  ASSERT_TRUE(vpc::set_protected_mode_vector(vector, v));
}

uint32_t tick_count() {
  const uint8_t* bda = vpc::conventional_memory() + 0x46C;
  return bda[0] | bda[1] << 8 | bda[2] << 16 | static_cast<uint32_t>(bda[3]) << 24;
}

// A program's own handler on vector 8 hears every timer interrupt, 18.2 a second of the
// machine's time, and the BIOS's handler it chains to keeps the tick count.
TEST(PlatformInterrupts, ProgramsTimerHandlerIsCalledEighteenTimesASecondAndChainsToTheBios) {
  boot();
  install_timer_handler();
  for (int i = 0; i < 200; ++i) vpc::idle();  // each lasts until the next interrupt
  const double seconds = vpc::machine_time_ns() / 1e9;
  EXPECT_NEAR(timer.calls / seconds, 18.2065, 0.01);
  EXPECT_EQ(tick_count(), static_cast<uint32_t>(timer.calls));
  vpc::advance_machine_clock(1000000000);
  EXPECT_EQ(tick_count(), static_cast<uint32_t>(timer.calls));
  EXPECT_NEAR(timer.calls, 18.2065 * (seconds + 1), 1.0);
}

// The master's ICW2 chooses the vectors: reprogrammed for 50h, IRQ 0 comes on 50h.
TEST(PlatformInterrupts, ReprogrammedControllerGivesItsOwnVectors) {
  boot();
  install_timer_handler(0x50);
  vpc::outportb(0x20, 0x11);  // ICW1: edge, cascade, ICW4 follows
  vpc::outportb(0x21, 0x50);  // ICW2
  vpc::outportb(0x21, 0x04);  // ICW3: the slave on IRQ 2
  vpc::outportb(0x21, 0x01);  // ICW4: 8086 mode
  vpc::outportb(0x21, 0xB8);  // the masks as before
  for (int i = 0; i < 3; ++i) vpc::idle();
  EXPECT_EQ(timer.calls, 3);
}

// A masked IRQ 1 holds the controller's byte back until it is unmasked.
TEST(PlatformInterrupts, MaskedKeyboardLineHoldsBytesUntilUnmasked) {
  boot();
  install_keyboard_handler();
  vpc::outportb(0x21, static_cast<uint8_t>(vpc::inportb(0x21) | 0x02));
  vpc::host_queue_key_byte(0x1E);
  vpc::host_queue_key_byte(0x9E);
  for (int i = 0; i < 30; ++i) vpc::idle();
  EXPECT_TRUE(kb.bytes.empty());
  EXPECT_EQ(vpc::inportb(0x64) & 1, 1);  // the first waits in the output buffer
  vpc::outportb(0x21, static_cast<uint8_t>(vpc::inportb(0x21) & ~0x02));
  for (int i = 0; i < 3; ++i) vpc::idle();
  EXPECT_EQ(kb.bytes, (std::vector<uint8_t>{0x1E, 0x9E}));
}

// The timer's interrupt, of higher priority, comes in while the keyboard's handler runs
// with interrupts enabled; the keyboard's waits for the timer's end of interrupt.
void keyboard_handler_that_waits_for_a_tick() {
  ++keyboard_depth;
  kb.bytes.push_back(vpc::inportb(0x60));
  const int calls = timer.calls;
  vpc::enable();
  while (timer.calls == calls) vpc::idle();
  vpc::outportb(0x20, 0x20);
  --keyboard_depth;
}

TEST(PlatformInterrupts, HigherPriorityInterruptComesInDuringALowerOnesHandler) {
  boot();
  install_timer_handler();
  kb = KeyboardLog{};
  vpc::InterruptVector v;
  v.handler = keyboard_handler_that_waits_for_a_tick;
  ASSERT_TRUE(vpc::set_protected_mode_vector(9, v));
  vpc::host_queue_key_byte(0x1E);
  vpc::inportb(0x80);
  EXPECT_EQ(kb.bytes, std::vector<uint8_t>{0x1E});
  EXPECT_EQ(timer.calls, 1);
  EXPECT_EQ(timer.deepest_keyboard, 1);  // inside the keyboard's handler
  EXPECT_EQ(keyboard_depth, 0);
}

TEST(PlatformCounters, EachBootIsAFreshMachine) {
  bool destroyed = false;
  auto owned = std::make_unique<BoundaryHost>();
  owned->destroyed = &destroyed;
  boot(std::move(owned));
  install_keyboard_handler();
  vpc::inportb(0x80);
  vpc::conventional_memory()[0x500] = 1;
  vpc::outportb(0x3C8, 0);
  vpc::outportb(0x3C9, 5);
  vpc::host_queue_key_byte(0x01);
  vpc::disable();
  boot();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(vpc::counters().port_accesses, 0u);
  EXPECT_EQ(vpc::conventional_memory()[0x500], 0);
  uint8_t rgb[3];
  vpc::dac_entry(0, rgb);
  EXPECT_EQ(rgb[0], 0);
  vpc::InterruptVector v;
  ASSERT_TRUE(vpc::get_protected_mode_vector(9, v));
  EXPECT_NE(v.handler, keyboard_handler);  // the BIOS's again
  EXPECT_EQ(vpc::inportb(0x64) & 1, 0);  // the old FIFO is gone
  EXPECT_TRUE(vpc::machine_booted());
}

}  // namespace
