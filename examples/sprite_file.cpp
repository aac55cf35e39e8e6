// Sprite files: frames made by the tools, and frames made by the program and saved. The
// character is the game's: kelpo.qlx, which qlxsprite makes from PNG frames at the build, is
// loaded with sprite_load (an upper body and three steps of legs, two sprites on top of each
// other). The rocks are painted here, cut into frames with sprite_build_from_buff in a system
// of their own, given collision rectangles, written to rocks.qlx with sprite_save, and loaded
// from that file after the character's frames, their rectangles with them. The character
// walks to and fro between two rocks: when sprite_do_intersect finds him touching one, he
// turns back and the rock cracks. Every picture is made as sprites are: save all, draw all,
// present, restore all. Escape ends the program.
//
// It reads kelpo.qlx and pal.qlx from its own folder (zeq_program_folder():
// build/examples, where the build makes them), and writes rocks.qlx to its working
// directory; its text is in the built-in font.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "zeq/zeq.h"

namespace {

// Colours of the play palette, pal.qlx: a 6 x 6 x 6 colour cube from 16 on, greys from 232.
constexpr int kSky = 68, kGround = 9, kGrass = 5, kWhite = 10, kRockDark = 236, kRockLight = 248;
constexpr int kGroundY = 150;
constexpr int kRockWidth = 24, kRockHeight = 16;
constexpr int kUpper = 0, kLegs = 1, kLeftRock = 2, kRightRock = 3;
constexpr int kWhole = 4, kCracked = 5;  // the rocks' frames, after the character's 0 to 3

// A rock, lit from the top left; cracked or whole.
void paint_rock(buffer_rec* b, bool cracked) {
  buff_clearNC(b);
  for (int y = 0; y < kRockHeight; ++y)
    for (int x = 0; x < kRockWidth; ++x) {
      const int dx = 2 * x - (kRockWidth - 1), dy = 2 * (y - kRockHeight) + 1;  // the bottom row is flat
      if (dx * dx * kRockHeight * kRockHeight + dy * dy * kRockWidth * kRockWidth / 4 >
          kRockWidth * kRockWidth * kRockHeight * kRockHeight)
        continue;
      const int shade = kRockLight - (x + 2 * y) / 4;
      buff_draw_point(b, x, y, shade < kRockDark ? kRockDark : shade);
    }
  if (cracked) {
    buff_draw_line(b, 12, 3, 9, 8, kRockDark - 2);
    buff_draw_line(b, 9, 8, 14, 12, kRockDark - 2);
    buff_draw_line(b, 14, 12, 12, 15, kRockDark - 2);
  }
}

// The rocks' sprite file: two frames built from a painting, each with its rectangle, saved.
bool write_rock_file(const char* name) {
  sprite_system* made = sprite_init(0, 2);
  buffer_rec* painting = buff_init(kRockWidth, kRockHeight);
  for (int frame = 0; frame < 2; ++frame) {
    paint_rock(painting, frame == 1);
    sprite_build_from_buff(made, frame, painting, 0, 0, kRockWidth - 1, kRockHeight - 1);
    sprite_add_rect(made, frame, 2, 4, kRockWidth - 3, kRockHeight - 1);
  }
  const bool saved = sprite_save(name, made) == 1;
  buff_free(painting);
  sprite_free(made);
  return saved;
}

void draw_backdrop(buffer_rec* b, int bumps) {
  buff_draw_rect(b, 0, 0, 319, kGroundY - 1, kSky);
  buff_draw_rect(b, 0, kGroundY, 319, 199, kGround);
  buff_draw_h_line(b, 0, kGroundY, 319, kGrass);
  text_draw(b, 8, 8, "KELPO.QLX: 4 FRAMES FROM THE TOOLS", kWhite, kSky, 0);
  text_draw(b, 8, 20, "ROCKS.QLX: MADE HERE, SAVED, LOADED", kWhite, kSky, 0);
  char line[32];
  std::snprintf(line, sizeof line, "BUMPS: %d", bumps);
  text_draw(b, 8, 176, line, kWhite, kGround, 1);
}

// Walks the character: both of his sprites move a pixel every second update.
void walk(sprite_system* s, int direction) {
  sprite_set_move_info(s, kUpper, 2, direction, 0);
  sprite_set_move_info(s, kLegs, 2, direction, 0);
}

}  // namespace

int main() {
  if (!screen_set_video_mode()) {
    std::puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  // Its own data files are beside it, wherever it is started; the rocks' file it writes
  // goes to the working directory.
  const std::string folder = zeq_program_folder();
  uint8_t* pal = pal_load((folder + "pal.qlx").c_str());
  sprite_system* s = sprite_init(4, 8);
  if (!pal || sprite_load((folder + "kelpo.qlx").c_str(), s) != SPRITE_LOAD_OK || !write_rock_file("rocks.qlx") ||
      sprite_load("rocks.qlx", s) != SPRITE_LOAD_OK) {
    screen_restore_video_mode();
    std::printf("pal.qlx or kelpo.qlx is missing in %s, or rocks.qlx cannot be written here.\n", folder.c_str());
    return 1;
  }
  screen_block_set_pal(pal);
  kb_init();

  // The character's own rectangles: the sprite file from the tools has none.
  sprite_add_rect(s, 0, 0, 0, 10, 9);
  for (int legs = 1; legs <= 3; ++legs) sprite_add_rect(s, legs, 0, 0, 10, 7);

  int32_t steps[] = {1, 2, 3, 2};  // the legs' frame list, alive as long as the system
  const int y = kGroundY - 18;
  sprite_set_xy(s, kUpper, 150, y);
  sprite_set_an_frame(s, kUpper, 0);
  sprite_set_xy(s, kLegs, 150, y + 10);
  sprite_set_anim_info(s, kLegs, 6, 4, steps);
  walk(s, 1);
  sprite_set_xy(s, kLeftRock, 40, kGroundY - kRockHeight + 2);
  sprite_set_xy(s, kRightRock, 256, kGroundY - kRockHeight + 2);
  for (int n = 0; n < 4; ++n) sprite_turn_on(s, n);
  for (int rock : {kLeftRock, kRightRock}) sprite_set_an_frame(s, rock, kWhole);

  buffer_rec* picture = buff_init(320, 200);
  int direction = 1, bumps = 0;
  draw_backdrop(picture, bumps);
  bool escape = false;
  while (!escape) {
    sprite_update_all_anim_and_move(s);
    // He turns at a rock he walks into: the one ahead of him.
    const int ahead = direction > 0 ? kRightRock : kLeftRock;
    if (sprite_do_intersect(s, kUpper, ahead) || sprite_do_intersect(s, kLegs, ahead)) {
      direction = -direction;
      walk(s, direction);
      sprite_set_an_frame(s, ahead, kCracked);
      draw_backdrop(picture, ++bumps);  // outside the save-restore bracket
    }
    buff_save_all_sprites(s, picture);
    buff_draw_all_sprites(s, picture);
    screen_blit_fs_buffer(picture);
    buff_rest_all_sprites(s, picture);

    for (uint16_t code = kb_get_next_code(); code != KEY_QUEUE_EMPTY; code = kb_get_next_code())
      if (code == KEY_ESC) escape = true;
  }

  kb_closedown();
  screen_restore_video_mode();
  buff_free(picture);
  sprite_free(s);
  std::free(pal);
  return 0;
}
