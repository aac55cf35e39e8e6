// The mouse driver's own pointer: drawn in mode 13h on what the monitor shows while
// the driver's show counter says so, never in video memory, and never in the linear
// mode; and a machine without a mouse driver, on which the library's mouse does
// nothing and the game plays as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vpc/inspect.h"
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
Rgb through_dac(const std::vector<uint8_t>& indices) {
  Rgb rgb(indices.size() * 3);
  for (size_t p = 0; p < indices.size(); ++p) {
    uint8_t six[3];
    vpc::dac_entry(indices[p], six);
    for (int c = 0; c < 3; ++c) rgb[p * 3 + c] = static_cast<uint8_t>(six[c] * 255 / 63);
  }
  return rgb;
}

std::vector<uint8_t> video_memory() { return {vpc::visible_screen(), vpc::visible_screen() + 64000}; }

// The arrow, row by row: # its outline (colour 0), + its inside (colour 15).
const char* const kArrow[16] = {
    "##", "#+#", "#++#", "#+++#", "#++++#", "#+++++#", "#++++++#", "#+++++++#",
    "#++++++++#", "#+++++#####", "#++#++#", "#+# #++#", "##  #++#", "     #++#", "     #++#", "      ####",
};

// The picture with the arrow's tip at pixel (x, y), cut at the screen's edges.
std::vector<uint8_t> with_arrow_at(std::vector<uint8_t> picture, int x, int y) {
  for (int row = 0; row < 16; ++row)
    for (int col = 0; kArrow[row][col]; ++col) {
      const char c = kArrow[row][col];
      if (c == ' ' || x + col >= 320 || y + row >= 200) continue;
      picture[(y + row) * 320 + x + col] = c == '#' ? 0 : 15;
    }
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
  std::vector<uint8_t> plain() const { return {picture->buffer, picture->buffer + 64000}; }
  buffer_rec* picture = nullptr;
};

TEST_F(MousePointer, InMode13hTheDriversArrowIsShownButNotInVideoMemory) {
  boot("novbe");
  ASSERT_EQ(__zeq_is_13h, 1);
  present_picture();
  EXPECT_FALSE(vpc::host_mouse_in_use());
  ASSERT_EQ(mouse_present(), 1);  // shows the pointer, at the screen's centre
  EXPECT_TRUE(vpc::host_mouse_in_use());  // a window hides the host's pointer now
  EXPECT_EQ(shown(), through_dac(with_arrow_at(plain(), 160, 100)));
  EXPECT_EQ(video_memory(), plain());

  const uint64_t at_centre = vpc::host_pointer_signature();
  vpc::host_mouse_motion(-40, 20);  // 20 pixels left, 10 down
  EXPECT_EQ(shown(), through_dac(with_arrow_at(plain(), 140, 110)));
  EXPECT_NE(vpc::host_pointer_signature(), at_centre);
  mouse_set_status(315, 195);  // the arrow cut at both edges
  EXPECT_EQ(shown(), through_dac(with_arrow_at(plain(), 315, 195)));
  EXPECT_EQ(video_memory(), plain());

  mouse_hide_pointer();
  EXPECT_EQ(shown(), through_dac(plain()));
}

TEST_F(MousePointer, ShowsOnlyWhileTheShowCounterIsBackAtZero) {
  boot("novbe");
  present_picture();
  vpc::RealModeRegs r;
  r.ax = 0x00;
  vpc::real_mode_int(0x33, r);  // reset: hidden, the counter at -1
  EXPECT_EQ(shown(), through_dac(plain()));
  struct Step {
    uint16_t function;
    bool visible;
  };
  for (Step s : {Step{0x01, true}, Step{0x01, true}, Step{0x02, false}, Step{0x02, false}, Step{0x01, false},
                 Step{0x01, true}}) {
    r.ax = s.function;
    vpc::real_mode_int(0x33, r);
    EXPECT_EQ(shown() != through_dac(plain()), s.visible) << "after function " << s.function;
    EXPECT_EQ(vpc::host_pointer_signature() != 0, s.visible);  // what tells a window to redraw
  }
}

TEST_F(MousePointer, InTheLinearModeTheDriverDrawsNothingAndTheLibraryDrawsItsOwn) {
  boot("vbe2");
  ASSERT_EQ(__zeq_is_linear, 1);
  present_picture();
  ASSERT_EQ(mouse_present(), 1);
  EXPECT_EQ(shown(), through_dac(video_memory()));  // what is shown is video memory alone
  EXPECT_EQ(vpc::host_pointer_signature(), 0u);
  EXPECT_NE(video_memory(), plain());                // where the library's arrow is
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
