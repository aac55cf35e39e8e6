// Sprite systems: creation and release, on and off, the setters' narrowing, the per-tick
// update in both rate modes, the free-slot searches; frames cut from buffers, collision
// rectangles and collision tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fatal_exit.h"
#include "zeq/bmisc.h"
#include "zeq/jerror.h"
#include "zeq/jerror_private.h"  // the trace's depth
#include "zeq/sprite_private.h"

namespace {

// Gives each test a fresh system of 4 sprites and 64 frame slots. A test may replace sys, as the
// creation test does, because TearDown releases whatever system the pointer holds at the end.
class Sprites : public ::testing::Test {
 protected:
  void SetUp() override { sys = sprite_init(4, 64); }
  // The debug level, the trace depth and the exit function are globals that outlive a test, so
  // they are put back here. Otherwise a raised level or a leftover depth would carry into the next
  // test's captured output.
  void TearDown() override {
    sys = sprite_free(sys);
    __zeq_debug_level = 0;
    __zeq_stack_end = 0;
    zeq_set_exit_function(nullptr);
  }
  // Reads sys at the time of the call, so it stays right after a test has put a new system there.
  sprite_record* sprite(int n) const { return sys->sprites[n]; }
  // Positions of sprite 0 after each of `updates` updates.
  std::vector<int> columns_after_updates(int updates) {
    std::vector<int> xs;
    for (int i = 0; i < updates; ++i) {
      sprite_update_anim_and_move(sys, 0);
      xs.push_back(sprite(0)->x);
    }
    return xs;
  }
  sprite_system* sys = nullptr;
};

TEST_F(Sprites, NewSystemHasEveryoneOffNoFramesAndFullStores) {
  // The fixture's system is released first so that a new one can be created with the debug level
  // raised and the output captured. TearDown then frees the new one.
  sys = sprite_free(sys);
  __zeq_debug_level = 1;
  testing::internal::CaptureStdout();
  sys = sprite_init(4, 64);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "| 4 sprites supported.\n| 64 frames supported.\n");
  EXPECT_EQ(sys->no_sprites, 4);
  EXPECT_EQ(sys->no_active, 0);
  EXPECT_EQ(sys->no_frames, 64);
  EXPECT_EQ(sys->number_loaded, 0);
  EXPECT_EQ(sys->biggest_rle, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sys->active_sprites[i], 0);
    EXPECT_EQ(sprite(i)->x, 0);
    EXPECT_EQ(sprite(i)->frame, 0);
    EXPECT_EQ(sprite(i)->animframes, nullptr);
    ASSERT_NE(sprite(i)->buffer, nullptr);
    sprite(i)->buffer[4095] = 1;  // the whole 64 x 64 store is there
  }
  for (int i = 0; i < 64; ++i) EXPECT_EQ(sys->sprite_data[i], nullptr);
}

TEST_F(Sprites, SystemWithoutSpritesHasNoTablesAndBadCountsAreRefused) {
  // One of the two counts may be zero: with no sprites both sprite tables are null, while the five
  // frame slots exist and start empty. Zero for both counts is refused, and so is a negative count
  // beside a valid one.
  sprite_system* frames_only = sprite_init(0, 5);
  EXPECT_EQ(frames_only->active_sprites, nullptr);
  EXPECT_EQ(frames_only->sprites, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frames_only->sprite_data[i], nullptr);
  sprite_free(frames_only);
  EXPECT_EQ(exit_message_of([] { sprite_init(0, 0); }), "NULL Parameter.");
  EXPECT_EQ(exit_message_of([] { sprite_init(-1, 5); }), "NULL Parameter.");
  EXPECT_EQ(exit_message_of([] { sprite_init(5, -1); }), "NULL Parameter.");
}

// Runs at debug level 1, the level at which creation prints its two lines, so the empty capture
// shows that a null system is passed over without a message.
TEST_F(Sprites, FreeingNoSystemSaysNothing) {
  __zeq_debug_level = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(sprite_free(nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Sprites, TurningOnTwiceCountsOnceAndTurningOffClearsMotionButKeepsPlace) {
  sprite_turn_on(sys, 1);
  sprite_turn_on(sys, 1);
  // The count follows sprites and not calls: a second turn-on of sprite 1 adds nothing, and
  // turning off sprite 2, which was never on, takes nothing away.
  EXPECT_EQ(sys->no_active, 1);
  sprite_turn_off(sys, 2);  // already off
  EXPECT_EQ(sys->no_active, 1);

  int32_t list[] = {0, 0};
  sprite_set_xy(sys, 1, 30, 40);
  sprite_set_mode(sys, 1, 1);
  sprite_set_move_info(sys, 1, 16, 3, 4);
  sprite_set_anim_info(sys, 1, 16, 2, list);
  // Written straight into the record because no frame is defined and sprite_set_an_frame would end
  // the program. It has to come after sprite_set_anim_info, which sets the frame to the first list
  // entry, here 0.
  sprite(1)->frame = 7;
  sprite_turn_off(sys, 1);
  EXPECT_EQ(sys->no_active, 0);
  EXPECT_EQ(sys->active_sprites[1], 0);
  EXPECT_EQ(sprite(1)->mode, 0);
  EXPECT_EQ(sprite(1)->speed, 0);
  EXPECT_EQ(sprite(1)->xinc, 0);
  EXPECT_EQ(sprite(1)->animspeed, 0);
  EXPECT_EQ(sprite(1)->noframes, 0);
  EXPECT_EQ(sprite(1)->animframes, nullptr);
  EXPECT_EQ(sprite(1)->x, 30);
  EXPECT_EQ(sprite(1)->y, 40);
  EXPECT_EQ(sprite(1)->frame, 7);
}

TEST_F(Sprites, FirstFreeSpriteIsTheLowestOffOneAndFullSystemsAreFatal) {
  sprite_turn_on(sys, 0);
  sprite_turn_on(sys, 1);
  sprite_turn_on(sys, 3);
  EXPECT_EQ(sprite_find_first_free(sys), 2);
  // The search only reports a number and leaves the sprite off. A caller has to turn it on before
  // searching again, or it gets the same number back.
  EXPECT_EQ(sys->active_sprites[2], 0);
  sprite_turn_on(sys, 2);
  EXPECT_EQ(exit_message_of([&] { sprite_find_first_free(sys); }), "No Free Sprites.");

  EXPECT_EQ(sprite_find_first_frame(sys), 0);
  // The frame search goes by this count: with 64 of 64 it finds nothing free, although every slot
  // is still null. The count is put back afterwards so that it matches the empty slots again when
  // the system is freed.
  sys->number_loaded = 64;  // as if every frame were defined
  EXPECT_EQ(exit_message_of([&] { sprite_find_first_frame(sys); }), "No Free Sprite Frames.");
  sys->number_loaded = 0;
}

TEST_F(Sprites, CountdownModeStepsOnEveryRateThUpdate) {
  sprite_turn_on(sys, 0);
  sprite_set_xy(sys, 0, 10, 10);
  // In mode 0 the rate is a number of updates per step. The counter starts at 3, so two updates
  // leave the sprite at (10, 10) and the third moves it by (2, -1) to (12, 9).
  sprite_set_move_info(sys, 0, 3, 2, -1);
  sprite_update_anim_and_move(sys, 0);
  sprite_update_anim_and_move(sys, 0);
  EXPECT_EQ(sprite(0)->x, 10);
  EXPECT_EQ(sprite(0)->y, 10);
  sprite_update_anim_and_move(sys, 0);
  EXPECT_EQ(sprite(0)->x, 12);
  EXPECT_EQ(sprite(0)->y, 9);
  // Three more updates give exactly one more step, which shows that the counter was loaded with
  // the rate again after the first one.
  sprite_do_all_anim_and_move_n_times(sys, 3);
  EXPECT_EQ(sprite(0)->x, 14);
  EXPECT_EQ(sprite(0)->y, 8);
}

TEST_F(Sprites, SixteenthsModeCarriesTheFractionOfAStep) {
  sprite_turn_on(sys, 0);
  sprite_set_mode(sys, 0, 1);
  // In mode 1 the rate is added to the counter on each update; every whole 16 is a step and the
  // remainder stays. At rate 8 the counter reaches 8, then 16, so the sprite moves on every second
  // update.
  sprite_set_move_info(sys, 0, 8, 1, 0);
  EXPECT_EQ(columns_after_updates(6), (std::vector<int>{0, 1, 1, 2, 2, 3}));

  sprite_set_xy(sys, 0, 0, 0);
  // 40 sixteenths are 2 steps with 8 left over, and 8 + 40 = 48 makes 3 steps with nothing left.
  // The steps therefore alternate 2, 3, 2, 3 and the columns are 2, 5, 7, 10.
  sprite_set_move_info(sys, 0, 40, 1, 0);
  EXPECT_EQ(columns_after_updates(4), (std::vector<int>{2, 5, 7, 10}));

  // Rate 255 wraps the 8-bit sum: 15 steps, then none for fifteen updates.
  sprite_set_xy(sys, 0, 0, 0);
  // The first update makes 255 / 16 = 15 steps and leaves 15. Then 15 + 255 = 270 wraps to 14,
  // which is no step, and the remainder drops by one per update until it is 0 after the sixteenth.
  // The seventeenth makes 15 steps again.
  sprite_set_move_info(sys, 0, 255, 1, 0);
  std::vector<int> xs = columns_after_updates(17);
  EXPECT_EQ(xs[0], 15);
  EXPECT_EQ(xs[15], 15);
  EXPECT_EQ(xs[16], 30);
}

TEST_F(Sprites, SwitchingModesKeepsTheCounterTheOtherModeLeft) {
  sprite_turn_on(sys, 0);
  sprite_set_mode(sys, 0, 1);
  sprite_set_move_info(sys, 0, 3, 1, 0);  // counter 0
  // Changing the mode leaves the counter at 0. Countdown takes one off before testing for zero, so
  // 0 wraps to 255 and the first step comes only on update 256, not on update 3.
  sprite_set_mode(sys, 0, 0);
  std::vector<int> xs = columns_after_updates(256);
  EXPECT_EQ(xs[254], 0);
  EXPECT_EQ(xs[255], 1);

  sprite_set_xy(sys, 0, 0, 0);
  sprite_set_move_info(sys, 0, 20, 1, 0);  // mode 0: counter 20
  sprite_set_mode(sys, 0, 1);
  sprite_update_anim_and_move(sys, 0);  // 20 + 20 = 40 sixteenths
  EXPECT_EQ(sprite(0)->x, 2);
  EXPECT_EQ(sprite(0)->speed_counter, 8);
}

TEST_F(Sprites, CountdownAnimationWalksTheListAndShowsTheEndsTwiceAtTheWrap) {
  int32_t list[] = {1, 2, 3, 2, 1};
  sprite_turn_on(sys, 0);
  // Setting the animation shows the first entry at once. At rate 2 the list then advances on every
  // second update: entry 4 is reached on update 8 and entry 0 on update 10. Both hold frame 1, so
  // it shows for four updates in a row.
  sprite_set_anim_info(sys, 0, 2, 5, list);
  EXPECT_EQ(sprite(0)->frame, 1);
  std::vector<int> frames;
  for (int i = 0; i < 12; ++i) {
    sprite_update_anim_and_move(sys, 0);
    frames.push_back(sprite(0)->frame);
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 2, 3, 3, 2, 2, 1, 1, 1, 1, 2}));
}

TEST_F(Sprites, SixteenthsAnimationSetsTheFrameOnEveryUpdate) {
  int32_t list[] = {4, 5, 6};
  sprite_turn_on(sys, 0);
  sprite_set_mode(sys, 0, 1);
  // The position in the list wraps modulo its length of 3: 0 + 2 = 2, 2 + 3 = 5 gives 2, 2 + 2 = 4
  // gives 1, and 1 + 3 = 4 gives 1.
  sprite_set_anim_info(sys, 0, 40, 3, list);  // 2, 3, 2, 3 entries per update
  std::vector<int> frames;
  for (int i = 0; i < 4; ++i) {
    sprite_update_anim_and_move(sys, 0);
    frames.push_back(sprite(0)->frame);
  }
  EXPECT_EQ(frames, (std::vector<int>{6, 6, 5, 5}));  // list entries 2, 2, 1, 1
  // A frame written by hand does not last while an animation runs: the next update advances from
  // entry 1 by 2, wraps to entry 0 and writes frame 4 over the 9.
  sprite(0)->frame = 9;
  sprite_update_anim_and_move(sys, 0);
  EXPECT_NE(sprite(0)->frame, 9);
}

TEST_F(Sprites, OffSpritesAreNotUpdated) {
  // Rate 1 would move the sprite by (5, 5) on every update if it were on, so x staying at 0 shows
  // that sprites which are off are passed over.
  sprite_set_move_info(sys, 0, 1, 5, 5);
  sprite_update_all_anim_and_move(sys);
  sprite_do_all_anim_and_move_n_times(sys, 10);
  sprite_do_all_anim_and_move_n_times(sys, -3);
  EXPECT_EQ(sprite(0)->x, 0);
}

TEST_F(Sprites, UpdatingNTimesEqualsNSingleUpdatesOfAll) {
  sprite_system* other = sprite_init(4, 64);
  // These frame numbers are not defined in either system. sprite_set_anim_info and the updates
  // accept them, since neither checks the list entries against the defined frames.
  int32_t list[] = {0, 1, 2};
  for (sprite_system* s : {sys, other}) {
    for (int i = 0; i < 4; ++i) {
      sprite_turn_on(s, i);
      // Even sprites count down and odd ones use sixteenths, so both modes are compared. The mode
      // is set before the movement because the counter's starting value depends on it: the rate in
      // mode 0, zero in mode 1.
      sprite_set_mode(s, i, i % 2);
      sprite_set_move_info(s, i, 3 + 7 * i, i - 2, 1 - i);
      sprite_set_anim_info(s, i, 5 + 11 * i, 3, list);
    }
  }
  // 37 is not a multiple of any rate used, so counters and remainders matter. Sprite 0, for
  // example, has rate 3 and makes 12 steps of (-2, 1), ending at (-24, 12).
  sprite_do_all_anim_and_move_n_times(sys, 37);
  for (int k = 0; k < 37; ++k) sprite_update_all_anim_and_move(other);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sprite(i)->x, other->sprites[i]->x) << i;
    EXPECT_EQ(sprite(i)->y, other->sprites[i]->y) << i;
    EXPECT_EQ(sprite(i)->frame, other->sprites[i]->frame) << i;
  }
  sprite_free(other);
}

TEST_F(Sprites, SettersKeepTheLowEightBits) {
  // 259 keeps 3 as its low eight bits. The increments are signed bytes, so 254 is read back as -2.
  sprite_set_move_info(sys, 0, 256 + 3, 254, 254);
  EXPECT_EQ(sprite(0)->speed, 3);
  EXPECT_EQ(sprite(0)->speed_counter, 3);
  EXPECT_EQ(sprite(0)->xinc, -2);
  EXPECT_EQ(sprite(0)->yinc, -2);
  // 256 narrows to 0, and a rate of 0 means no movement: the update below leaves x at 0 although
  // the increment is 9.
  sprite_set_move_info(sys, 0, 256, 9, 9);
  EXPECT_EQ(sprite(0)->speed, 0);
  sprite_turn_on(sys, 0);
  sprite_update_anim_and_move(sys, 0);
  EXPECT_EQ(sprite(0)->x, 0);

  int32_t list[] = {3};
  sprite_set_anim_info(sys, 0, 0, 0, nullptr);  // accepted: stops the animation
  EXPECT_EQ(sprite(0)->animspeed, 0);
  EXPECT_EQ(exit_message_of([&] { sprite_set_anim_info(sys, 0, 5, 0, list); }), "Zero animation frames given");
  // The length is tested after narrowing: 256 becomes 0 and is refused just like a plain 0, while
  // 257 below becomes 1 and is accepted. A zero length is allowed only together with a null list.
  EXPECT_EQ(exit_message_of([&] { sprite_set_anim_info(sys, 0, 5, 256, list); }), "Zero animation frames given");
  sprite_set_anim_info(sys, 0, 256 + 2, 257, list);
  EXPECT_EQ(sprite(0)->animspeed, 2);
  EXPECT_EQ(sprite(0)->noframes, 1);
  EXPECT_EQ(sprite(0)->frame, 3);
}

TEST_F(Sprites, MisuseEndsTheProgramWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // Valid sprite numbers run from 0 to 3 here, so 4 and -1 are the nearest wrong ones on either
  // side. Frame 0 is undefined because this test builds no frames.
  const std::vector<Case> cases = {
      {"mode 2", [&] { sprite_set_mode(sys, 0, 2); }, "Invalid sprite mode"},
      {"sprite 4 of 4", [&] { sprite_set_xy(sys, 4, 0, 0); }, "Invalid sprite number"},
      {"sprite -1", [&] { sprite_turn_on(sys, -1); }, "Invalid sprite number"},
      {"no system", [&] { sprite_update_anim_and_move(nullptr, 0); }, "NULL Parameter."},
      {"no system for the animation", [&] { sprite_set_anim_info(nullptr, 0, 0, 0, nullptr); }, "NULL Parameter."},
      {"a list length without a list", [&] { sprite_set_anim_info(sys, 0, 0, 3, nullptr); }, "NULL Parameter."},
      {"no system to kill stores of", [&] { sprite_kill_buffers(nullptr); }, "NULL Parameter."},
      {"undefined frame", [&] { sprite_set_an_frame(sys, 0, 0); }, "Invalid frame number"},
  };
  for (const Case& c : cases) EXPECT_EQ(exit_message_of(c.call), c.message) << c.what;
}

// Creation gives every sprite a store, but optimising memory does not create one for a sprite
// whose store was killed, so the pointers stay null.
TEST_F(Sprites, KilledStoresStayAbsentWhenMemoryIsOptimised) {
  sprite_kill_buffers(sys);
  sprite_optimise_mem(sys);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sprite(i)->buffer, nullptr);
}

// ---- Frames from buffers --------------------------------------------------------------------

class Frames : public Sprites {
 protected:
  // Adds a 100 x 100 buffer to the base system. The pattern holds the values 0 to 4, so it mixes
  // transparent and opaque pixels, and direct neighbours always differ, which exposes a frame cut
  // one row or column off.
  void SetUp() override {
    Sprites::SetUp();
    bf = buff_init(100, 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) bf->offset[y][x] = static_cast<uint8_t>((x * 7 + y * 3) % 5);
  }
  void TearDown() override {
    buff_free(bf);
    Sprites::TearDown();
  }
  // Compares a frame with the buffer area whose top left corner is (x1, y1). The size is asserted
  // before the pixels are read, because data is indexed row by row with w. A failed assertion
  // leaves only this helper, not the calling test.
  void expect_frame_is(int frame, int x1, int y1, int w, int h) {
    const sprite_data_rec* f = sys->sprite_data[frame];
    ASSERT_EQ(f->width, w);
    ASSERT_EQ(f->height, h);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) ASSERT_EQ(f->data[r * w + c], bf->offset[y1 + r][x1 + c]) << c << "," << r;
  }
  buffer_rec* bf = nullptr;
};

TEST_F(Frames, CornersComeInEitherOrderAndFramesStopAt64) {
  // Both corners belong to the frame, so columns 10 to 50 make a width of 41. The next build asks
  // for 100 x 100 and gets the 64 x 64 part at the top left.
  sprite_build_from_buff(sys, 0, bf, 50, 40, 10, 0);
  expect_frame_is(0, 10, 0, 41, 41);
  sprite_build_from_buff(sys, 1, bf, 0, 0, 99, 99);
  expect_frame_is(1, 0, 0, 64, 64);
  EXPECT_EQ(sys->number_loaded, 2);
  ASSERT_NE(sys->sprite_data[1]->pattern, nullptr);
  // biggest_rle holds the opaque pixel count of the largest frame so far. Frame 1 has at least 51
  // opaque pixels in each of its 64 rows, well above the 1681 pixels that frame 0 has in total.
  int opaque = 0;
  for (int i = 0; i < 64 * 64; ++i) opaque += sys->sprite_data[1]->data[i] != 0;
  EXPECT_EQ(sys->biggest_rle, opaque);
}

TEST_F(Frames, RebuildingAFrameOverwritesItAndDropsItsRectangles) {
  sprite_build_from_buff(sys, 0, bf, 0, 0, 9, 9);
  sprite_add_rect(sys, 0, 0, 0, 10, 10);
  // Raised only after the first build, so the captured text belongs to the rebuild. Replacing a
  // frame leaves number_loaded at 1, and its rectangles must be added again.
  __zeq_debug_level = 1;
  testing::internal::CaptureStdout();
  sprite_build_from_buff(sys, 0, bf, 5, 5, 7, 7);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("| Overwriting Frame 0.\n"), std::string::npos) << out;
  EXPECT_EQ(sys->number_loaded, 1);
  expect_frame_is(0, 5, 5, 3, 3);
  EXPECT_EQ(sys->sprite_data[0]->no_rects, 0);
  EXPECT_EQ(sys->sprite_data[0]->rect_coords, nullptr);
}

TEST_F(Frames, AFrameNumberPastTheNextFreeOneIsRefusedAndNothingIsStored) {
  // Frames are filled without gaps: a build may name an existing frame or the one equal to
  // number_loaded. With nothing loaded only 0 is accepted, so even 1, an empty slot within range,
  // is refused.
  for (int frame : {1, -1, 64, 1000}) {
    EXPECT_EQ(exit_message_of([&] { sprite_build_from_buff(sys, frame, bf, 0, 0, 3, 3); }), "Invalid frame number")
        << frame;
  }
  EXPECT_EQ(sys->number_loaded, 0);
  EXPECT_EQ(sys->sprite_data[1], nullptr);
}

TEST_F(Frames, PixelsOutsideTheBufferAreTransparent) {
  sprite_build_from_buff(sys, 0, bf, 98, -1, 101, 0);
  const sprite_data_rec* f = sys->sprite_data[0];
  ASSERT_EQ(f->width, 4);
  ASSERT_EQ(f->height, 2);
  // The area covers columns 98 to 101 and rows -1 to 0. Row -1 is wholly outside; in row 0 only
  // columns 98 and 99 exist, and their pattern values are 1 and 3, so they cannot be mistaken for
  // transparent fill.
  const uint8_t expected[] = {0, 0, 0, 0, bf->offset[0][98], bf->offset[0][99], 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f->data[i], expected[i]) << i;
}

TEST_F(Frames, RectanglesKeepTheirLowBitsInOrderUpTo255) {
  sprite_build_from_buff(sys, 0, bf, 0, 0, 9, 9);
  sprite_add_rect(sys, 0, 1, 2, 3, 4);
  // Each coordinate is kept as one byte: 261 becomes 5, -1 becomes 255 and 300 becomes 44.
  sprite_add_rect(sys, 0, 256 + 5, -1, 300, 7);
  const sprite_data_rec* f = sys->sprite_data[0];
  ASSERT_EQ(f->no_rects, 2);
  const uint8_t expected[] = {1, 2, 3, 4, 5, 255, 44, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f->rect_coords[i], expected[i]) << i;
  // Adds 253 rectangles to the two already there, which reaches the limit of 255. The next one is
  // refused and leaves the count as it was.
  for (int i = 2; i < 255; ++i) sprite_add_rect(sys, 0, i, i, i, i);
  EXPECT_EQ(f->no_rects, 255);
  EXPECT_EQ(exit_message_of([&] { sprite_add_rect(sys, 0, 0, 0, 1, 1); }), "Too Many Collision Rectangles.");
  EXPECT_EQ(sys->sprite_data[0]->no_rects, 255);
  EXPECT_EQ(exit_message_of([&] { sprite_add_rect(sys, 1, 0, 0, 1, 1); }), "Invalid frame number");
}

// The operations a call makes one step in, as the trace at debug level 2 shows them.
template <typename Call>
std::vector<std::string> calls_made_by(Call call) {
  __zeq_debug_level = 2;
  testing::internal::CaptureStdout();
  call();
  __zeq_debug_level = 0;
  const std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> names;
  for (size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    // One bar before the slash marks an operation called directly by the traced one. The traced
    // call itself and anything deeper are indented differently and do not match, so turning a
    // sprite off lists sprite_set_mode but not the checks made inside it.
    if (out.compare(at, 3, "| /") == 0) names.push_back(out.substr(at + 3, end - at - 3));
  }
  return names;
}

TEST_F(Frames, EveryOperationRunsItsChecksAndCallsInOrder) {
  sprite_build_from_buff(sys, 0, bf, 0, 0, 3, 3);
  int32_t list[] = {0};
  // Sprite 2 is turned on so that the turn-off case has something to clear, and sprite 3 stays off
  // for the case that ends after the checks. The setup runs before tracing starts.
  sprite_turn_on(sys, 1);
  sprite_turn_on(sys, 2);
  sprite_system* other = sprite_init(1, 1);
  const std::string sys_check = "zeq_check_sprite_system", one = "zeq_check_sprite", frame = "zeq_check_frame";
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> made;
  };
  // The cases share state and must run in this order. Turning on 0 and turning off 2 leave sprites
  // 0 and 1 active, which is why one update of all makes two calls and two updates make four. The
  // build case likewise needs frame 1 to be the next free one.
  const std::vector<Case> cases = {
      {"optimise", [&] { sprite_optimise_mem(sys); }, {sys_check}},
      {"turn on", [&] { sprite_turn_on(sys, 0); }, {sys_check, one}},
      {"turn off", [&] { sprite_turn_off(sys, 2); },
       {sys_check, one, "sprite_set_mode", "sprite_set_move_info", "sprite_set_anim_info"}},
      {"turn off an off sprite", [&] { sprite_turn_off(sys, 3); }, {sys_check, one}},
      {"position", [&] { sprite_set_xy(sys, 0, 1, 1); }, {sys_check, one}},
      {"frame", [&] { sprite_set_an_frame(sys, 0, 0); }, {sys_check, one, frame}},
      {"mode", [&] { sprite_set_mode(sys, 0, 1); }, {sys_check, one}},
      {"movement", [&] { sprite_set_move_info(sys, 0, 1, 1, 1); }, {sys_check, one}},
      {"animation", [&] { sprite_set_anim_info(sys, 0, 1, 1, list); }, {one}},
      {"update one", [&] { sprite_update_anim_and_move(sys, 0); }, {sys_check, one}},
      {"update all", [&] { sprite_update_all_anim_and_move(sys); },
       {sys_check, "sprite_update_anim_and_move", "sprite_update_anim_and_move"}},
      {"update all twice", [&] { sprite_do_all_anim_and_move_n_times(sys, 2); },
       {sys_check, "sprite_update_anim_and_move", "sprite_update_anim_and_move", "sprite_update_anim_and_move",
        "sprite_update_anim_and_move"}},
      {"first free", [&] { sprite_find_first_free(sys); }, {sys_check}},
      {"first frame", [&] { sprite_find_first_frame(sys); }, {sys_check}},
      {"build", [&] { sprite_build_from_buff(sys, 1, bf, 0, 0, 3, 3); },
       {sys_check, "zeq_check_buffer", "generate_rle", "sprite_optimise_mem", frame}},
      {"rectangle", [&] { sprite_add_rect(sys, 0, 0, 0, 1, 1); }, {sys_check, frame}},
      {"collision", [&] { sprite_do_intersect(sys, 0, 1); }, {sys_check, one, one}},
      {"collision of two systems", [&] { sprites_do_intersect(sys, 0, other, 0); }, {sys_check, sys_check, one, one}},
      {"kill stores", [&] { sprite_kill_buffers(sys); }, {sys_check}},
  };
  for (const Case& c : cases) EXPECT_EQ(calls_made_by(c.call), c.made) << c.what;
  sprite_free(other);
}

// ---- Collision tests ------------------------------------------------------------------------------------

TEST(Intersect, RectanglesMeetOnlyWhenTheyOverlapWithArea) {
  // Each rectangle is left, top, right, bottom, relative to its position, with right and bottom
  // just outside it.
  struct Case {
    int x1, y1;
    uint8_t r1[4];
    int x2, y2;
    uint8_t r2[4];
    int meets;
  };
  // In the fourth case the second rectangle covers x 9 to 19 and y -9 to 1, sharing one pixel with
  // the first. In the last case the first right edge is 2147483855, beyond a 32-bit int, so the
  // sums need a wider type to give the right answer.
  const Case cases[] = {
      {0, 0, {0, 0, 10, 10}, 0, 0, {10, 0, 20, 10}, 0},   // edges touch
      {0, 0, {0, 0, 10, 10}, 0, 0, {9, 9, 20, 20}, 1},
      {0, 0, {0, 0, 10, 10}, 10, 0, {0, 0, 10, 10}, 0},   // touching by position
      {0, 0, {0, 0, 10, 10}, 9, -9, {0, 0, 10, 10}, 1},
      {0, 0, {0, 0, 10, 10}, 0, 10, {0, 0, 10, 10}, 0},
      {-100, 0, {0, 0, 10, 10}, 0, 0, {0, 0, 10, 10}, 0},
      {2147483600, 0, {0, 0, 255, 10}, 2147483647, 0, {0, 0, 1, 10}, 1},  // no overflow
  };
  for (const Case& c : cases)
    EXPECT_EQ(__zeq_intersect(c.x1, c.y1, c.r1, c.x2, c.y2, c.r2), c.meets) << c.x1 << "," << c.x2 << "," << c.y2;
}

TEST_F(Frames, SpritesCollideThroughTheRectanglesOfTheirCurrentFrames) {
  sprite_build_from_buff(sys, 0, bf, 0, 0, 9, 9);
  sprite_build_from_buff(sys, 1, bf, 0, 0, 9, 9);
  sprite_add_rect(sys, 0, 0, 0, 10, 10);
  sprite_turn_on(sys, 0);
  sprite_turn_on(sys, 1);
  // Both sprites start on frame 0 at (0, 0). A sprite meets itself when it is on and its frame has
  // a rectangle; without rectangles, as for sprite 1 on frame 1, even that test gives 0.
  EXPECT_EQ(sprite_do_intersect(sys, 0, 0), 1);
  sprite_set_an_frame(sys, 1, 1);  // no rectangles
  EXPECT_EQ(sprite_do_intersect(sys, 1, 1), 0);
  EXPECT_EQ(sprite_do_intersect(sys, 0, 1), 0);
  sprite_add_rect(sys, 1, 5, 5, 6, 6);
  sprite_set_xy(sys, 1, 4, 4);
  EXPECT_EQ(sprite_do_intersect(sys, 0, 1), 1);  // (9, 9)-(10, 10) lies inside
  sprite_set_xy(sys, 1, 5, 5);
  EXPECT_EQ(sprite_do_intersect(sys, 0, 1), 0);  // (10, 10)-(11, 11) touches the corner
  // At (3, 3) the rectangle would be (8, 8)-(9, 9), inside sprite 0's, so the result of 0 comes
  // from sprite 1 being off and not from its place.
  sprite_set_xy(sys, 1, 3, 3);
  sprite_turn_off(sys, 1);
  EXPECT_EQ(sprite_do_intersect(sys, 0, 1), 0);
  sprite_turn_off(sys, 0);
  EXPECT_EQ(sprite_do_intersect(sys, 0, 0), 0);
}

TEST_F(Frames, SpritesOfTwoSystemsCollideEachWithItsOwnFrames) {
  sprite_system* other = sprite_init(2, 4);
  sprite_build_from_buff(sys, 0, bf, 0, 0, 9, 9);
  sprite_add_rect(sys, 0, 0, 0, 10, 10);
  sprite_build_from_buff(other, 0, bf, 0, 0, 9, 9);
  sprite_build_from_buff(other, 1, bf, 0, 0, 9, 9);
  sprite_add_rect(other, 1, 0, 0, 2, 2);
  sprite_turn_on(sys, 2);
  sprite_turn_on(other, 1);
  sprite_set_xy(other, 1, 9, 9);
  // The frame 0 of sys does have a rectangle, which at (9, 9) would overlap. A lookup in the wrong
  // system would therefore give 1 here.
  EXPECT_EQ(sprites_do_intersect(sys, 2, other, 1), 0);  // other's frame 0 has no rectangles
  sprite_set_an_frame(other, 1, 1);
  EXPECT_EQ(sprites_do_intersect(sys, 2, other, 1), 1);
  // Written directly because sprite_set_an_frame refuses undefined frames. The collision test must
  // cope with such a number by itself and finds no rectangles.
  sprite(2)->frame = 50;  // not a defined frame: no rectangles
  EXPECT_EQ(sprites_do_intersect(sys, 2, other, 1), 0);
  // Sprite 2 exists in sys but not in other, which has two sprites, so each number has to be
  // checked against its own system.
  EXPECT_EQ(exit_message_of([&] { sprites_do_intersect(sys, 2, other, 2); }), "Invalid sprite number");
  sprite_free(other);
}

}  // namespace
