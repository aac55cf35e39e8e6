// Port 80h, the POST diagnostic port, which programs read and write for a short I/O
// delay: nothing answers a read, so it gives the open bus's 0FFh, but it is a known
// port and is not reported.
//
//   80h  read   0FFh
//        write  ignored (a POST card would show the value)
#include "vpc/machine/pc.h"

namespace vpc {

namespace {
uint8_t read_delay(Port) { return 0xFF; }
void write_post_code(Port, uint8_t) {}
}  // namespace

void delay_port_connect() { bus_register(0x80, read_delay, write_post_code); }

}  // namespace vpc
