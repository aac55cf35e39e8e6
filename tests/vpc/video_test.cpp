// The virtual PC's display: the video BIOS with VBE per machine profile, mode sets,
// the DAC, the retrace bit, what the monitor shows, and the picture counter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "tests/support/machine.h"

namespace {

void boot(const char* profile = "vbe2") {
  test_support::boot_silent_machine(profile);
}

// Joins the bytes low first, as the PC stores words, and so works at odd addresses too: D4h at
// 463h and 03h at 464h give 3D4h.
uint16_t peek16(uint32_t linear) {
  const uint8_t* m = vpc::conventional_memory();
  return static_cast<uint16_t>(m[linear] | (m[linear + 1] << 8));
}

// 4F00h into the transfer buffer, as the library asks for it.
vpc::RealModeRegs controller_info() {
  uint32_t tb = vpc::transfer_buffer_address();
  // The signature asks for the VBE 2.0 form of the block. It is also a marker: a BIOS without VBE
  // leaves it in place, which the novbe case checks.
  uint8_t block[512] = {'V', 'B', 'E', '2'};
  vpc::dos_put(block, sizeof block, tb);
  vpc::RealModeRegs r;
  r.ax = 0x4F00;
  // Real mode takes the address as segment and offset: linear 12345h becomes 1234h:0005h, and
  // 1234h * 16 + 5 gives it back.
  r.es = static_cast<uint16_t>(tb >> 4);
  r.di = static_cast<uint16_t>(tb & 15);
  vpc::real_mode_int(0x10, r);
  return r;
}

// ES:DI points at the transfer buffer on every call, so that 4F01h has a place for its block. The
// registers come back as the BIOS left them, which is how the tests read both status and results.
vpc::RealModeRegs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  vpc::RealModeRegs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  uint32_t tb = vpc::transfer_buffer_address();
  r.es = static_cast<uint16_t>(tb >> 4);
  r.di = static_cast<uint16_t>(tb & 15);
  vpc::real_mode_int(0x10, r);
  return r;
}

TEST(PlatformVideo, BootsInTextModeThree) {
  boot();
  EXPECT_EQ(vpc::video_mode(), 3);
  EXPECT_FALSE(vpc::linear_frame_buffer_on());
  vpc::RealModeRegs r = int10(0x0F00);
  EXPECT_EQ(r.al(), 3);
  EXPECT_EQ(r.ah(), 80);
}

// What a mode set leaves in the BIOS data area: the boot's mode 3, then mode 13h.
TEST(PlatformVideo, ModeSetsFillTheBiosVideoFields) {
  struct Field {
    uint32_t address;
    int bytes;
    uint16_t mode_3, mode_13h;
  };
  const Field fields[] = {
      {0x449, 1, 0x03, 0x13},     // the mode
      {0x44A, 2, 80, 40},         // columns
      {0x44C, 2, 0x1000, 0x2000}, // page size
      {0x44E, 2, 0, 0},           // page start
      {0x450, 2, 0, 0},           // page 0's cursor
      {0x460, 2, 0x0607, 0x0607}, // cursor type (left by the text mode)
      {0x462, 1, 0, 0},           // page
      {0x463, 2, 0x3D4, 0x3D4},   // CRT controller port
      {0x465, 1, 0x29, 0x29},     // CGA mode register (modes 0-7 only)
      {0x484, 1, 24, 24},         // rows - 1
      {0x485, 2, 16, 8},          // character height
      {0x487, 1, 0x60, 0x60},
      {0x488, 1, 0xF9, 0xF9},
      {0x489, 1, 0x51, 0x51},
      {0x48A, 1, 0x08, 0x08},
  };
  boot();
  for (bool thirteen : {false, true}) {
    // The first pass checks what the boot alone left. The 7 planted for the second pass would show
    // in the word at 450h if the mode set did not touch the cursor.
    if (thirteen) {
      vpc::conventional_memory()[0x450] = 7;  // a cursor that the mode set puts home
      int10(0x0013);
    }
    for (const Field& f : fields) {
      uint16_t value = f.bytes == 2 ? peek16(f.address) : vpc::conventional_memory()[f.address];
      EXPECT_EQ(value, thirteen ? f.mode_13h : f.mode_3) << std::hex << f.address << (thirteen ? " in 13h" : " in 3");
    }
  }
  int10(0x0093);  // keep the memory: bit 7 of 487h says so
  EXPECT_EQ(vpc::conventional_memory()[0x487], 0xE0);
}

TEST(PlatformVideo, ControllerInfoPerProfile) {
  struct Case {
    const char* profile;
    uint16_t ax, version;
  };
  for (Case c : {Case{"vbe2", 0x004F, 0x0200}, Case{"vbe12", 0x004F, 0x0102}, Case{"nolinear", 0x004F, 0x0200}}) {
    SCOPED_TRACE(c.profile);
    boot(c.profile);
    vpc::RealModeRegs r = controller_info();
    // In a VBE status AL = 4Fh says that the function exists and AH = 0 that it worked; a failed
    // call gives 014Fh or 024Fh below.
    EXPECT_EQ(r.ax, c.ax);
    uint32_t tb = vpc::transfer_buffer_address();
    EXPECT_EQ(std::memcmp(vpc::conventional_memory() + tb, "VESA", 4), 0);
    EXPECT_EQ(peek16(tb + 4), c.version);
    // The mode list is given as a far pointer, its offset at byte 14 and its segment at byte 16.
    // It must lie below 1 MB because the loop indexes conventional memory with it.
    uint32_t list = peek16(tb + 16) * 16u + peek16(tb + 14);
    EXPECT_LT(list, 0x100000u);
    vpc::MachineProfile p;
    vpc::profile_by_name(c.profile, p);
    for (size_t i = 0; i < p.vbe_modes.size(); ++i) EXPECT_EQ(peek16(list + 2 * i), p.vbe_modes[i].number);
    // The end mark must follow the profile's last mode directly, so a missing or an extra mode
    // fails here or in the loop.
    EXPECT_EQ(peek16(list + 2 * p.vbe_modes.size()), 0xFFFF);
  }
  boot("novbe");
  vpc::RealModeRegs r = controller_info();
  EXPECT_EQ(r.ax, 0x4F00);  // no VBE: AX as it was
  EXPECT_EQ(std::memcmp(vpc::conventional_memory() + vpc::transfer_buffer_address(), "VBE2", 4), 0);
}

TEST(PlatformVideo, ModeInfoBlockDescribesTheMode) {
  boot();
  vpc::RealModeRegs r = int10(0x4F01, 0, 0x0153);
  ASSERT_EQ(r.ax, 0x004F);
  uint32_t tb = vpc::transfer_buffer_address();
  const uint8_t* b = vpc::conventional_memory() + tb;
  // Bit 7 of the attributes, 80h of 9Bh, offers the linear frame buffer; the nolinear profile must
  // give the same mode without it.
  EXPECT_EQ(peek16(tb + 0), 0x009B);
  EXPECT_EQ(peek16(tb + 18), 320);
  EXPECT_EQ(peek16(tb + 20), 200);
  EXPECT_EQ(b[24], 1);
  EXPECT_EQ(b[25], 8);
  EXPECT_EQ(b[27], 4);
  uint32_t phys;
  std::memcpy(&phys, b + 40, 4);
  EXPECT_EQ(phys, 0xE0000000u);
  EXPECT_EQ(int10(0x4F01, 0, 0x0199).ax, 0x014F);

  boot("nolinear");
  int10(0x4F01, 0, 0x0153);
  EXPECT_EQ(peek16(tb) & 0x80, 0);
}

TEST(PlatformVideo, LinearModeSetPerProfile) {
  struct Case {
    const char* profile;
    uint16_t bx, ax;
    bool linear;
  };
  // Bit 14 of BX asks for the linear frame buffer: 4153h is mode 153h with it, 0153h the same mode
  // through the A0000h window. A profile may refuse the first and still accept the second, as
  // nolinear does.
  for (Case c : {Case{"vbe2", 0x4153, 0x004F, true}, Case{"vbe2", 0x0153, 0x004F, false},
                 Case{"vbe2", 0x4199, 0x014F, false}, Case{"nolinear", 0x4153, 0x014F, false},
                 Case{"nolinear", 0x0153, 0x004F, false}, Case{"setfail", 0x4153, 0x014F, false}}) {
    SCOPED_TRACE(testing::Message() << c.profile << " " << std::hex << c.bx);
    boot(c.profile);
    EXPECT_EQ(int10(0x4F02, c.bx).ax, c.ax);
    EXPECT_EQ(vpc::linear_frame_buffer_on(), c.linear);
    // The reported mode leaves out the linear bit, and a refused mode set must leave the boot's
    // mode 3 standing.
    EXPECT_EQ(vpc::video_mode(), c.ax == 0x004F ? 0x153 : 3);
  }
  boot("vbe2");
  int10(0x4F02, 0x4153);
  EXPECT_EQ(vpc::visible_screen(), vpc::frame_buffer_memory());
  // BL = 0 sets the row length in pixels; BX returns it in bytes, the same number at 8 bits a
  // pixel.
  vpc::RealModeRegs r = int10(0x4F06, 0, 320);
  EXPECT_EQ(r.ax, 0x004F);
  EXPECT_EQ(r.bx, 320);
  r = int10(0x4F06, 0x0003);
  EXPECT_EQ(r.ax, 0x004F);
  EXPECT_GE(r.bx, 320);
  EXPECT_EQ(int10(0x4F06, 0, 100).ax, 0x024F);  // shorter than a row of the mode
  // The refused length of 100 must not have changed the 320 set before it.
  EXPECT_EQ(int10(0x4F06, 0x0001).cx, 320);
  EXPECT_EQ(int10(0x4F07, 0, 0, 0).ax, 0x004F);
  // A display start moves what the monitor shows; 0, 0 puts it back.
  int10(0x4F07, 0, 0, 1);
  // Column 0 of row 1 is 1 * 320 + 0 bytes into the frame buffer, which holds because the row
  // length is still 320.
  EXPECT_EQ(vpc::visible_screen(), vpc::frame_buffer_memory() + 320);
  EXPECT_EQ(int10(0x4F07, 0x0001).dx, 1);
  int10(0x4F07, 0, 0, 0);
  // The current mode comes back with the linear bit it was set with, unlike the number from
  // video_mode().
  EXPECT_EQ(int10(0x4F03).bx, 0x4153);
  // Back to text: the linear frame buffer is off, the screen is A0000h again.
  int10(0x0003);
  EXPECT_FALSE(vpc::linear_frame_buffer_on());
  EXPECT_EQ(vpc::visible_screen(), vpc::conventional_memory() + 0xA0000);
}

TEST(PlatformVideo, ModeThirteenShowsA0000AndClearsIt) {
  boot();
  vpc::conventional_memory()[0xA0000] = 9;
  int10(0x0013);
  EXPECT_EQ(vpc::video_mode(), 0x13);
  EXPECT_EQ(int10(0x0F00).al(), 0x13);
  EXPECT_EQ(vpc::visible_screen(), vpc::conventional_memory() + 0xA0000);
  EXPECT_EQ(vpc::conventional_memory()[0xA0000], 0);
  // The byte is planted again because the mode set above cleared it; 93h is 13h with bit 7 added.
  vpc::conventional_memory()[0xA0000] = 9;
  int10(0x0093);  // bit 7: keep the memory
  EXPECT_EQ(vpc::conventional_memory()[0xA0000], 9);
}

TEST(PlatformVideo, DacWritesAutoIncrementOverEntriesAndKeepSixBits) {
  boot();
  vpc::outportb(0x3C8, 10);
  // Three writes fill one entry, red, green and blue, and the fourth goes on to entry 11 without a
  // new index. Keeping six bits turns FFh into 3Fh and 40h into 0.
  for (uint8_t v : {1, 2, 3, 0xFF, 0x40, 0x3F}) vpc::outportb(0x3C9, v);
  uint8_t rgb[3];
  vpc::dac_entry(10, rgb);
  EXPECT_EQ(rgb[0], 1);
  EXPECT_EQ(rgb[1], 2);
  EXPECT_EQ(rgb[2], 3);
  vpc::dac_entry(11, rgb);
  EXPECT_EQ(rgb[0], 0x3F);
  EXPECT_EQ(rgb[1], 0x00);
  EXPECT_EQ(rgb[2], 0x3F);
  // Reading has an index port of its own, 3C7h, and steps over the entries in the same way, so six
  // reads give both of them.
  vpc::outportb(0x3C7, 10);
  std::vector<uint8_t> back;
  for (int i = 0; i < 6; ++i) back.push_back(vpc::inportb(0x3C9));
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 0x3F, 0, 0x3F}));
}

TEST(PlatformVideo, RenderShowsTheVisibleScreenThroughTheDacScaledToEightBits) {
  boot();
  int10(0x0013);
  vpc::outportb(0x3C8, 7);
  for (uint8_t v : {63, 0, 21}) vpc::outportb(0x3C9, v);
  vpc::conventional_memory()[0xA0000 + 5] = 7;
  std::vector<uint8_t> rgb(320 * 200 * 3);
  vpc::host_render_screen(rgb.data());
  // Pixel 5 starts at byte 5 * 3 = 15. The scaling is value * 255 / 63: 63 gives 255 and 21 gives
  // 85.
  EXPECT_EQ(rgb[15], 255);
  EXPECT_EQ(rgb[16], 0);
  EXPECT_EQ(rgb[17], 85);

  int10(0x4F02, 0x4153);  // the mode set loads the default palette
  vpc::outportb(0x3C8, 7);
  for (uint8_t v : {0, 63, 0}) vpc::outportb(0x3C9, v);
  // Pixel 320 is the first of the second row, and its green byte is at 320 * 3 + 1.
  vpc::frame_buffer_memory()[320] = 7;
  vpc::host_render_screen(rgb.data());
  EXPECT_EQ(rgb[320 * 3 + 1], 255);
  EXPECT_EQ(rgb[15], 0);  // A0000h is not what the linear mode shows
}

TEST(PlatformVideo, PicturesCountFullScreenCopiesToTheVisibleScreenOnly) {
  boot();
  int10(0x0013);
  std::vector<uint8_t> screen(64000, 1);
  vpc::Selector mb = vpc::first_megabyte_selector();
  vpc::copy_to_selector(mb, 0xA0000, screen.data(), 64000);
  EXPECT_EQ(vpc::counters().pictures, 1u);
  // One byte too short, then the full length one byte too far on: neither is a whole picture, so
  // the count stays at 1.
  vpc::copy_to_selector(mb, 0xA0000, screen.data(), 63999);
  vpc::copy_to_selector(mb, 0xA0001, screen.data(), 64000);
  EXPECT_EQ(vpc::counters().pictures, 1u);
  vpc::dos_put(screen.data(), 64000, 0xA0000);
  EXPECT_EQ(vpc::counters().pictures, 2u);

  int10(0x4F02, 0x4153);
  uint32_t linear = 0;
  // The selector below is built on this linear address, so the test cannot go on without the
  // mapping. The limit of FFFFh admits 65536 bytes, enough for the 64000 of a picture.
  ASSERT_TRUE(vpc::map_physical_address(0xE0000000u, 64000, linear));
  vpc::Selector sel;
  vpc::allocate_descriptor(sel);
  vpc::set_segment_base(sel, linear);
  vpc::set_segment_limit(sel, 0xFFFF);
  // While the linear mode is shown, A0000h is not the visible screen, so even a full copy there
  // leaves the count alone.
  vpc::copy_to_selector(mb, 0xA0000, screen.data(), 64000);
  EXPECT_EQ(vpc::counters().pictures, 2u);
  vpc::copy_to_selector(sel, 0, screen.data(), 64000);
  EXPECT_EQ(vpc::counters().pictures, 3u);
}

TEST(PlatformVideo, RetraceBitComesAndGoesWithTheSeventyHertzFrame) {
  boot();
  // The deadline in host time lets a stuck bit fail the test instead of hanging it. An off reading
  // counts once an on reading has come before it, so starting outside a retrace proves nothing
  // yet.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool seen_on = false, seen_off_after = false;
  while (std::chrono::steady_clock::now() < deadline && !seen_off_after) {
    bool on = vpc::inportb(0x3DA) & 0x08;
    if (on) seen_on = true;
    else if (seen_on) seen_off_after = true;
  }
  EXPECT_TRUE(seen_on);
  EXPECT_TRUE(seen_off_after);
}

TEST(PlatformVideo, UnansweredPortsAndTheDelayPortReadOpenBus) {
  boot();
  EXPECT_EQ(vpc::inportb(0x80), 0xFF);
  EXPECT_EQ(vpc::inportb(0x2F8), 0xFF);
  vpc::outportb(0x2F8, 1);  // goes nowhere
}

TEST(PlatformVideo, BiosCallsAreRecordedInOrder) {
  boot();
  int10(0x0F00);
  int10(0x4F01, 0, 0x153);
  ASSERT_EQ(vpc::bios_calls().size(), 2u);
  EXPECT_EQ(vpc::bios_calls()[0].number, 0x10);
  EXPECT_EQ(vpc::bios_calls()[0].ax, 0x0F00);
  EXPECT_EQ(vpc::bios_calls()[1].ax, 0x4F01);
  boot();
  EXPECT_TRUE(vpc::bios_calls().empty());
  // The log keeps the first 4096 calls; a test that asks after more is told so.
  for (int i = 0; i < 4096; ++i) int10(0x0F00);
  EXPECT_EQ(vpc::bios_calls().size(), 4096u);
  int10(0x0F00);
  // The failing call runs in a child process, so the test program survives it. Exactly 4096 calls
  // could still be read above; one more makes the log incomplete.
  EXPECT_DEATH(vpc::bios_calls(), "vpc: bios_calls\\(\\): 4097 calls since boot, more than the 4096 the log keeps");
}

TEST(PlatformVideo, PortTapSeesEveryAccessInOrder) {
  boot();
  std::vector<std::tuple<uint16_t, uint8_t, bool>> seen;
  // The tap holds a reference to the local vector, so it has to be removed before the test
  // returns. The read of port 80h after the removal must add no entry.
  vpc::set_port_tap([&](uint16_t port, uint8_t value, bool is_write) { seen.emplace_back(port, value, is_write); });
  vpc::outportb(0x3C8, 4);
  vpc::inportb(0x80);
  vpc::set_port_tap(nullptr);
  vpc::inportb(0x80);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_tuple(uint16_t{0x3C8}, uint8_t{4}, true));
  EXPECT_EQ(seen[1], std::make_tuple(uint16_t{0x80}, uint8_t{0xFF}, false));
}

}  // namespace
