// A small program for the window tests: in mode 13h it shows colour bars with a
// square in the middle, and every key press (a make code on IRQ 1) but a
// modifier's swaps the square's colour. Each scan-code byte is printed on standard output as it
// arrives ("key E0 48" is a grey Up press, one byte a line: "key E0", "key 48"),
// "ready" once the first picture is on the screen, and after the first picture
// that shows a press, "press picture T" with T the host's monotonic clock in
// nanoseconds (for measuring the time from a key press to the window). It asks the
// virtual PC for what the game asks (vpc/machine/program.h), unless
// DEMO_ASKS_NOTHING=1, as a program of someone else's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vpc/machine.h"
#include "vpc/machine/program.h"
#include "vpc/observe.h"

namespace {

volatile int presses = 0;
volatile uint8_t bytes_seen[256];
volatile int byte_count = 0;

void keyboard_interrupt() {
  uint8_t b = vpc::inportb(0x60);
  bytes_seen[byte_count & 255] = b;
  byte_count = byte_count + 1;
  // The modifiers (Ctrl, Alt, the Shifts) leave the square as it is, so that a
  // screenshot taken with Ctrl+F5 shows what the window showed before it.
  bool modifier = b == 0x1D || b == 0x38 || b == 0x2A || b == 0x36;
  if (b < 0x80 && b != 0xE0 && b != 0xE1 && !modifier) presses = presses + 1;
  vpc::outportb(0x20, 0x20);
}

void set_dac(int index, int r, int g, int b) {
  vpc::outportb(0x3C8, static_cast<uint8_t>(index));
  vpc::outportb(0x3C9, static_cast<uint8_t>(r));
  vpc::outportb(0x3C9, static_cast<uint8_t>(g));
  vpc::outportb(0x3C9, static_cast<uint8_t>(b));
}

}  // namespace

int main() {
  const char* plain = std::getenv("DEMO_ASKS_NOTHING");
  if (!plain || std::strcmp(plain, "1") != 0) {
    vpc::ProgramOptions options;
    options.choose_renderer = true;
    options.end_at_display_loss = true;
    options.end_on_out_of_memory = true;
    vpc::ask_of_the_machine(options);
  }
  vpc::machine_boot(vpc::settings_from_environment());
  vpc::RealModeRegs regs;
  regs.ax = 0x0013;
  vpc::real_mode_int(0x10, regs);
  set_dac(1, 63, 0, 0);   // red
  set_dac(2, 0, 63, 0);   // green
  set_dac(3, 0, 0, 63);   // blue
  set_dac(4, 63, 63, 63); // white
  set_dac(5, 63, 63, 0);  // yellow

  vpc::InterruptVector vector;
  vector.handler = keyboard_interrupt;
  vpc::allocate_iret_wrapper(vector);
  vpc::set_protected_mode_vector(9, vector);

  static uint8_t screen[320 * 200];
  int printed = 0;
  bool ready = false;
  int shown_presses = 0;
  for (;;) {
    int drawn_presses = presses;
    int square = drawn_presses % 2 ? 5 : 4;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        bool in_square = x >= 120 && x < 200 && y >= 60 && y < 140;
        screen[y * 320 + x] = static_cast<uint8_t>(in_square ? square : 1 + x * 3 / 320);
      }
    // The picture is on the screen when the copy begins; its bus time passes after.
    auto copied = std::chrono::steady_clock::now().time_since_epoch();
    vpc::copy_to_selector(vpc::first_megabyte_selector(), 0xA0000, screen, sizeof screen);
    if (!ready) {
      std::printf("ready\n");
      ready = true;
    }
    if (drawn_presses != shown_presses) {
      shown_presses = drawn_presses;
      std::printf("press picture %lld\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(copied).count()));
    }
    while (printed < byte_count) std::printf("key %02X\n", bytes_seen[printed++ & 255]);
    std::fflush(stdout);
    vpc::idle();
  }
}
