// The machine's life: a fresh machine at each boot (memory, devices and services as
// they are at power-on), the host joining last, and the boot by itself on the first
// call of machine.h with the settings of the environment.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "vpc/hosts/host_table.h"
#include "vpc/machine/pc.h"
#include "vpc/machine/program.h"

namespace vpc {

namespace {

Settings settings;
std::unique_ptr<Host> host;  // last, so that it goes first at exit while the rest is there

bool pc_made = false;

// A fresh machine: its record as at power-on, its RAM cleared, the chips on the port
// bus, the BIOS and the services in memory, with no host yet.
void boot_devices(const Settings& s) {
  if (program_options().end_on_out_of_memory) install_out_of_memory_handler();
  host.reset();  // the old host goes while the old machine is still whole
  booted = true;
  settings = s;
  make_pc_anew();
  pc.clock.host_boot = std::chrono::steady_clock::now();
  observations_boot();
  memory_boot(s.profile);
  dpmi_boot(s.profile);
  pic_connect();
  pit_connect();
  if (s.profile.speaker) system_port_connect();
  dma_connect();
  if (s.profile.sound_blaster) sound_blaster_connect();
  vga_dac_connect();
  vga_status_connect();
  delay_port_connect();
  keyboard_controller_connect();
  video_bios_boot(s.profile);
  mouse_driver_boot(s.profile);
  boundary_boot();
}

// The program starts in its own folder, as a PC starts a game in its folder: before
// the host, whose files' names the settings made absolute where it matters.
void enter_program_folder(const Settings& s) {
  if (s.dir.empty()) return;
  if (::chdir(s.dir.c_str()) != 0) {
    std::fprintf(stderr, "vpc: cannot start the program in %s: %s\n", s.dir.c_str(), std::strerror(errno));
    std::exit(2);
  }
}

// The host joins last: it may read the machine, and its keyboard's lock keys reach the BIOS.
void attach_host(std::unique_ptr<Host> given) {
  host = std::move(given);
  bios_keyboard_boot(settings.lock_keys ? *settings.lock_keys : host ? host->lock_keys() : 0);
}

}  // namespace

bool booted = false;
PcStorage pc_storage;

void make_pc_anew() {
  if (pc_made) std::destroy_at(&pc);
  std::construct_at(&pc);
  pc_made = true;
}

Host* attached_host() { return host.get(); }

bool at_period_speed() { return settings.speed == Speed::period; }

void boot_from_environment() {
  // Before the settings: a value may be huge.
  if (program_options().end_on_out_of_memory) install_out_of_memory_handler();
  machine_boot(settings_from_environment());
}

void machine_boot(const Settings& s) {
  boot_devices(s);
  enter_program_folder(s);
  attach_host(make_host(s));
  if (s.verbose)  // after the host's own line (the window's renderer)
    std::fprintf(stderr, "vpc: the program runs in %s; what the virtual PC writes goes to %s\n",
                 s.dir.empty() ? "the working directory" : s.dir.c_str(),
                 !s.output_refused.empty() ? "nowhere (no folder can take it)"
                 : s.output_dir.empty()    ? "the working directory"
                                           : s.output_dir.c_str());
}

void machine_boot(const Settings& s, std::unique_ptr<Host> given) {
  boot_devices(s);
  enter_program_folder(s);
  attach_host(std::move(given));
}

void machine_boot_with(const Settings& s, const std::function<std::unique_ptr<Host>()>& make) {
  boot_devices(s);
  enter_program_folder(s);
  attach_host(make());
}

bool machine_booted() { return booted; }

}  // namespace vpc
