// The mouse driver's own pointer: drawn in mode 13h into video memory while the
// driver's show counter says so, with the pixels it covers saved and put back, never
// in the linear mode; the pointer shapes of function 09h, the driver's answers to 11h
// and 24h; and a machine without a mouse driver, on which the library's mouse does
// nothing and the game plays as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vpc/observe.h"
#include "vpc/machine.h"
#include "tests/support/game_e2e.h"
#include "tests/support/machine.h"
#include "tests/support/process.h"
#include "zeq/blit.h"
#include "zeq/bmisc.h"
#include "zeq/misc_private.h"
#include "zeq/mouse_private.h"

namespace {

using namespace test_support;

using Rgb = std::vector<uint8_t>;
using Pixels = std::vector<uint8_t>;

void boot(const char* profile_name) {
  test_support::boot_silent_machine(profile_name);
  __zeq_screen_initted = 0;
  __zeq_mouse_initted = 0;
  __zeq_mouse_visible = 0;
  ASSERT_EQ(screen_set_video_mode(), 1);
}

Rgb shown() {
  Rgb rgb(320 * 200 * 3);
  vpc::host_render_screen(rgb.data());
  return rgb;
}

// Palette indices as the monitor shows them through the DAC.
Rgb through_dac(const Pixels& indices) {
  Rgb rgb(indices.size() * 3);
  for (size_t p = 0; p < indices.size(); ++p) {
    uint8_t six[3];
    vpc::dac_entry(indices[p], six);
    for (int c = 0; c < 3; ++c) rgb[p * 3 + c] = static_cast<uint8_t>(six[c] * 255 / 63);
  }
  return rgb;
}

Pixels video_memory() { return {vpc::visible_screen(), vpc::visible_screen() + 64000}; }

// The driver's default arrow, row by row: # its outline (colour 0), + its inside
// (colour 15).
const char* const kArrow[16] = {
    "##", "#+#", "#++#", "#+++#", "#++++#", "#+++++#", "#++++++#", "#+++++++#",
    "#++++++++#", "#+++++#####", "#++#++#", "#+###++#", "##  #++#", "     #++#", "     #++#", "      ##",
};

// The picture with a shape's top-left at pixel (x, y), cut at the screen's edges.
Pixels with_shape_at(Pixels picture, const char* const shape[16], int x, int y) {
  for (int row = 0; row < 16; ++row)
    for (int col = 0; shape[row][col]; ++col) {
      const char c = shape[row][col];
      if (c == ' ' || x + col < 0 || y + row < 0 || x + col >= 320 || y + row >= 200) continue;
      uint8_t& pixel = picture[(y + row) * 320 + x + col];
      pixel = c == '#' ? 0 : c == '+' ? 15 : static_cast<uint8_t>(pixel ^ 15);  // 'x': inverted
    }
  return picture;
}
Pixels with_arrow_at(Pixels picture, int x, int y) { return with_shape_at(std::move(picture), kArrow, x, y); }

// The 16 x 16 square at (x, y) of `from` put into `picture`, cut at the screen's edges.
Pixels with_square_of(Pixels picture, const Pixels& from, int x, int y) {
  for (int row = std::max(0, y); row < std::min(200, y + 16); ++row)
    for (int col = std::max(0, x); col < std::min(320, x + 16); ++col) picture[row * 320 + col] = from[row * 320 + col];
  return picture;
}

class MousePointer : public ::testing::Test {
 protected:
  void TearDown() override {
    mouse_closedown();
    if (picture) buff_free(picture);
  }
  // A pattern on the screen that neither colour of the arrow belongs to.
  void present_picture() {
    picture = buff_init(320, 200);
    for (int i = 0; i < 64000; ++i) picture->buffer[i] = static_cast<uint8_t>(32 + i % 7);
    screen_blit_fs_buffer(picture);
  }
  Pixels plain() const { return {picture->buffer, picture->buffer + 64000}; }
  buffer_rec* picture = nullptr;
};

TEST_F(MousePointer, InMode13hTheDriverDrawsItsArrowIntoVideoMemoryAndPutsThePixelsBack) {
  boot("novbe");
  ASSERT_EQ(__zeq_is_13h, 1);
  present_picture();
  EXPECT_FALSE(vpc::host_mouse_in_use());
  ASSERT_EQ(mouse_present(), 1);  // shows the pointer, at the screen's centre
  EXPECT_TRUE(vpc::host_mouse_in_use());  // a window hides the host's pointer now
  EXPECT_EQ(video_memory(), with_arrow_at(plain(), 160, 100));
  EXPECT_EQ(shown(), through_dac(video_memory()));  // the monitor shows video memory as it is
  EXPECT_EQ(vpc::counters().pictures, 1u);          // the driver's drawing is no picture

  // The mouse's motion reaches the pointer at the driver's interrupt: not while
  // interrupts are disabled, at once when they are enabled again.
  vpc::disable();
  vpc::host_mouse_motion(-40, 20);  // 20 pixels left, 10 down
  vpc::inportb(0x80);
  EXPECT_EQ(video_memory(), with_arrow_at(plain(), 160, 100));
  vpc::enable();
  EXPECT_EQ(video_memory(), with_arrow_at(plain(), 140, 110));
  vpc::host_mouse_motion(2, 0);  // one pixel: the new place overlaps the old
  vpc::idle();
  EXPECT_EQ(video_memory(), with_arrow_at(plain(), 141, 110));
  mouse_set_status(315, 195);  // at once, and the arrow cut at both edges
  EXPECT_EQ(video_memory(), with_arrow_at(plain(), 315, 195));

  mouse_hide_pointer();
  EXPECT_EQ(video_memory(), plain());
}

// A program that draws under the shown pointer and then hides or moves it gets the
// pixels the driver saved back: the stale ones, where it drew.
TEST_F(MousePointer, DrawingUnderTheShownPointerLeavesTheSavedPixelsWhenItHidesOrMoves) {
  boot("novbe");
  present_picture();
  ASSERT_EQ(mouse_present(), 1);
  const Pixels before = plain();
  screen_fill(7);
  const Pixels filled(64000, 7);
  int33(0x01);  // a show while shown changes nothing
  EXPECT_EQ(video_memory(), filled);
  mouse_hide_pointer();
  EXPECT_EQ(video_memory(), with_square_of(filled, before, 160, 100));

  screen_blit_fs_buffer(picture);
  mouse_show_pointer();
  screen_fill(7);
  vpc::host_mouse_motion(-200, -120);  // to (60, 40)
  vpc::idle();
  EXPECT_EQ(video_memory(), with_arrow_at(with_square_of(filled, before, 160, 100), 60, 40));
}

TEST_F(MousePointer, ShowsOnlyWhileTheShowCounterIsBackAtZero) {
  boot("novbe");
  present_picture();
  int33(0x00);  // reset: hidden, the counter at -1
  EXPECT_EQ(video_memory(), plain());
  struct Step {
    uint16_t function;
    bool visible;
  };
  for (Step s : {Step{0x01, true}, Step{0x01, true}, Step{0x02, false}, Step{0x02, false}, Step{0x01, false},
                 Step{0x01, true}}) {
    int33(s.function);
    EXPECT_EQ(video_memory(), s.visible ? with_arrow_at(plain(), 160, 100) : plain()) << "after function " << s.function;
  }
  // A reset takes the pointer off the screen; so does a mode set, which leaves it
  // hidden until the next show.
  int33(0x00);
  EXPECT_EQ(video_memory(), plain());
  int33(0x01);
  vpc::RealModeRegs mode;
  mode.ax = 0x0093;  // mode 13h again, its memory kept
  vpc::real_mode_int(0x10, mode);
  EXPECT_EQ(video_memory(), plain());
  int33(0x01);
  EXPECT_EQ(video_memory(), with_arrow_at(plain(), 160, 100));
  int33(0x02);
}

// Function 09h: the hot spot and the two masks at ES:DX; the pointer on the screen
// takes the new shape at once; a reset brings the arrow back.
TEST_F(MousePointer, DefinedGraphicsPointerWithItsHotSpot) {
  boot("novbe");
  present_picture();
  ASSERT_EQ(mouse_present(), 1);
  // A 4 x 3 block: a black top row, an inverted middle one ('x'), a white bottom one.
  const char* const kBlock[16] = {"####", "xxxx", "++++", "", "", "", "", "", "", "", "", "", "", "", "", ""};
  uint16_t masks[32];
  for (int row = 0; row < 16; ++row) {
    masks[row] = row == 0 || row == 2 ? 0x0FFF : 0xFFFF;  // screen: the top and bottom rows cleared
    masks[16 + row] = row == 1 || row == 2 ? 0xF000 : 0x0000;
  }
  const uint32_t tb = vpc::transfer_buffer_address();
  vpc::dos_put(masks, sizeof masks, tb);
  int33(0x09, 2, static_cast<uint16_t>(-1), static_cast<uint16_t>(tb & 15), static_cast<uint16_t>(tb >> 4));
  // The hot spot (2, -1) at (160, 100): the block's top-left at (158, 101).
  EXPECT_EQ(video_memory(), with_shape_at(plain(), kBlock, 158, 101));
  int33(0x02);
  EXPECT_EQ(video_memory(), plain());

  int33(0x00);
  int33(0x01);
  EXPECT_EQ(video_memory(), with_arrow_at(plain(), 160, 100));
}

// Masks at the top of the first MiB (ES:DX FFFF:000F, its last byte) run on from its
// start, as a real-mode address beyond it wraps: nothing past the MiB is read.
TEST_F(MousePointer, AShapeAtTheTopOfTheFirstMiBRunsOnFromItsStart) {
  boot("novbe");
  present_picture();
  ASSERT_EQ(mouse_present(), 1);
  const char* const kBlock[16] = {"####", "xxxx", "++++", "", "", "", "", "", "", "", "", "", "", "", "", ""};
  uint8_t masks[64];
  for (int row = 0; row < 16; ++row) {
    const uint16_t screen = row == 0 || row == 2 ? 0x0FFF : 0xFFFF, cursor = row == 1 || row == 2 ? 0xF000 : 0x0000;
    masks[2 * row] = static_cast<uint8_t>(screen), masks[2 * row + 1] = static_cast<uint8_t>(screen >> 8);
    masks[32 + 2 * row] = static_cast<uint8_t>(cursor), masks[33 + 2 * row] = static_cast<uint8_t>(cursor >> 8);
  }
  uint8_t* memory = vpc::conventional_memory();
  uint8_t vectors[63];
  std::copy(memory, memory + 63, vectors);  // the interrupt vectors the masks lie over for a moment
  memory[0xFFFFF] = masks[0];
  std::copy(masks + 1, masks + 64, memory);
  int33(0x09, 2, static_cast<uint16_t>(-1), 0x000F, 0xFFFF);
  std::copy(vectors, vectors + 63, memory);
  EXPECT_EQ(video_memory(), with_shape_at(plain(), kBlock, 158, 101));
  int33(0x02);
}

TEST(MouseDriver, AnswersTheNumberOfButtonsAndItsVersionTypeAndInterrupt) {
  boot("novbe");
  vpc::RealModeRegs r = int33(0x11);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  r = int33(0x24);
  EXPECT_EQ(r.bx, 0x0805);  // 8.05
  EXPECT_EQ(r.cx >> 8, 4);    // CH: a PS/2 mouse
  EXPECT_EQ(r.cx & 0xFF, 0);  // CL: the PS/2 port's interrupt
}

TEST_F(MousePointer, InTheLinearModeTheDriverDrawsNothingAndTheLibraryDrawsItsOwn) {
  boot("vbe2");
  ASSERT_EQ(__zeq_is_linear, 1);
  present_picture();
  const Pixels a0000(vpc::conventional_memory() + 0xA0000, vpc::conventional_memory() + 0xA0000 + 64000);
  ASSERT_EQ(mouse_present(), 1);
  EXPECT_EQ(shown(), through_dac(video_memory()));  // what is shown is video memory alone
  EXPECT_NE(video_memory(), plain());                // where the library's arrow is
  EXPECT_EQ(Pixels(vpc::conventional_memory() + 0xA0000, vpc::conventional_memory() + 0xA0000 + 64000), a0000);
}

// ---- A machine without a mouse driver ----------------------------------------------------

TEST(NoMouseDriver, ResetIsNotAnsweredAndEveryLibraryMouseOperationDoesNothing) {
  boot("nomouse");
  vpc::RealModeRegs r;
  r.ax = 0x00;
  vpc::real_mode_int(0x33, r);
  EXPECT_EQ(r.ax, 0x0000);

  const std::vector<uint8_t> before = video_memory();
  const size_t calls_before = vpc::bios_calls().size();
  EXPECT_EQ(mouse_present(), 0);
  EXPECT_EQ(__zeq_mouse_initted, 0);
  EXPECT_FALSE(vpc::host_mouse_in_use());
  mouse_show_pointer();
  int x = -7, y = -7, buttons = -7;
  vpc::host_mouse_motion(50, 50);
  vpc::host_mouse_buttons(1);
  vpc::idle();
  mouse_get_status(&x, &y, &buttons);
  mouse_set_status(10, 10);
  mouse_hide_pointer();
  mouse_closedown();
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, -7);
  EXPECT_EQ(buttons, -7);
  const auto& calls = vpc::bios_calls();
  EXPECT_EQ(std::count_if(calls.begin() + static_cast<long>(calls_before), calls.end(),
                          [](const vpc::BiosCall& c) { return c.number == 0x33; }),
            1);  // the reset of mouse_present, and nothing after it
  EXPECT_EQ(video_memory(), before);
  EXPECT_EQ(shown(), through_dac(before));
}

TEST(NoMouseDriver, TheGamePlaysAsUsual) {
  using namespace game_e2e;
  const std::string script = std::string(kToMenu) +
                             "screenshot menu.png\n"
                             "key Enter\n"       // NEW GAME
                             "wait pictures 30\n"
                             "press Right\n"
                             "wait pictures 40\n"
                             "release Right\n"
                             "wait pictures 5\n"
                             "screenshot play.png\n"
                             "press Q\n"
                             "wait pictures 3\n"
                             "release Q\n"
                             "wait pictures 20\n" +
                             kQuitFromMenu;
  RunDir with_mouse, without_mouse;
  const ProcessResult usual = run_game(with_mouse, script, "vbe2");
  const ProcessResult mouseless = run_game(without_mouse, script, "nomouse");
  ASSERT_EQ(usual.exit_code(), 0);
  EXPECT_EQ(mouseless.exit_code(), 0);
  EXPECT_EQ(mouseless.output, usual.output);
  for (const char* name : {"menu.png", "play.png"}) {
    SCOPED_TRACE(name);
    Screenshot a = screenshot(with_mouse, name), b = screenshot(without_mouse, name);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(b.rgb, a.rgb);
  }
}

}  // namespace
