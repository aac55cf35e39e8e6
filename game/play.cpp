// Play: builds a sprite system of the character's frames and the play palette,
// then shows picture after picture until Q or Escape is held. Each picture is
// update, save all, draw all, present, restore all, then the arrow keys move the
// character one pixel per picture along each axis held. Nothing is allocated once
// the picture loop runs.
#include "game/play.h"

#include <cstdint>
#include <cstdlib>  // srand, free: the play palette came from malloc
#include <ctime>

#include "zeq/zeq.h"

buffer_rec* offscreen = nullptr;
buffer_rec* faroffscreen = nullptr;

namespace {

constexpr int kPictureLimit = 50000;

// The character: sprite 0 is drawn at (x, y), sprite 1 ten rows below it.
constexpr int kUpperSprite = 0;
constexpr int kLowerSprite = 1;
constexpr int kSpriteGap = 10;

}  // namespace

namespace {
// Play gives back its system and palette on every return, also when a custom exit
// function comes back from a set-up failure.
int end_play(sprite_system* sys, uint8_t* play_pal) {
  if (sys) sprite_free(sys);
  std::free(play_pal);
  return 1;
}
}  // namespace

int play_the_game(int /*unused*/) {
  sprite_system* sys = sprite_init(4, 64);
  uint8_t* play_pal = pal_load("pal.qlx");
  if (sys == nullptr || play_pal == nullptr) {
    zeq_exit("Initialization Failed.");
    return end_play(sys, play_pal);  // only a custom exit function comes back here
  }
  if (sprite_load("kelpo.qlx", sys) != 0) {
    zeq_exit("Sprite Load Failed.");
    return end_play(sys, play_pal);
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  screen_block_set_pal(play_pal);

  int x = 10;
  int y = 10;
  // The system keeps pointers to these lists: they live as long as the system does.
  int32_t lower_frames[5] = {1, 2, 3, 2, 1};
  int32_t upper_frames[1] = {0};

  // The first picture still shows the set-up's placement: the lower sprite at (10, 10)
  // above the upper one at (10, 20); the loop's placement takes over from the second.
  sprite_set_xy(sys, kLowerSprite, 10, 10);
  sprite_set_an_frame(sys, kLowerSprite, 0);
  sprite_add_rect(sys, 0, 0, 0, 10, 10);
  sprite_set_anim_info(sys, kLowerSprite, 2, 5, lower_frames);
  sprite_set_move_info(sys, kLowerSprite, 0, -2, -2);
  sprite_turn_on(sys, kLowerSprite);

  sprite_set_xy(sys, kUpperSprite, x, y + kSpriteGap);
  sprite_set_an_frame(sys, kUpperSprite, 0);
  sprite_set_anim_info(sys, kUpperSprite, 2, 1, upper_frames);
  sprite_set_move_info(sys, kUpperSprite, 0, -2, -2);
  sprite_turn_on(sys, kUpperSprite);

  // The title picture goes too; the title loop decodes it again after play.
  buff_clear(offscreen);
  buff_clear(faroffscreen);

  for (int picture = 0; picture < kPictureLimit; ++picture) {
    sprite_update_all_anim_and_move(sys);
    buff_save_all_sprites(sys, offscreen);
    buff_draw_all_sprites(sys, offscreen);
    screen_blit_fs_buffer(offscreen);
    buff_rest_all_sprites(sys, offscreen);

    // The held-key table, by scan code (the key queue's KEY_ codes are no scan codes).
    if (kb_keydown(SCAN_UP)) --y;
    if (kb_keydown(SCAN_DOWN)) ++y;
    if (kb_keydown(SCAN_LEFT)) --x;
    if (kb_keydown(SCAN_RIGHT)) ++x;
    sprite_set_xy(sys, kUpperSprite, x, y);
    sprite_set_xy(sys, kLowerSprite, x, y + kSpriteGap);

    if (kb_keydown(SCAN_Q) || kb_keydown(SCAN_ESC)) break;
  }

  // Nothing uses the system or the palette after play; each NEW GAME makes its own.
  return end_play(sys, play_pal);
}
