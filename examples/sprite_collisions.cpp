// Sprites that collide. Two characters, painted in code and cut into frames with
// sprite_build_from_buff, each frame given two collision rectangles (head and body)
// with sprite_add_rect, walk towards each other, animated and moved by the sprite
// system's per-tick update. Their rectangles are outlined, green while they are
// apart; when sprite_do_intersect finds them overlapping, both stop and the outlines
// turn red. One picture per pass, each a whole-screen copy. Escape ends the program.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "zeq/zeq.h"

namespace {

constexpr uint16_t kEscape = 27;
constexpr int kFrameWidth = 24, kFrameHeight = 32;
constexpr int kApart = 48, kMet = 40;  // green and red of the default palette
constexpr int kGroundY = 150;

// One frame of a character into `frame`, facing right or left, legs apart or together.
// The character's colours are its body, its head and its legs.
void paint_character(buffer_rec* frame, int body, int head, int legs, bool facing_right, bool stride) {
  buff_clearNC(frame);
  buff_draw_rect(frame, 7, 0, 16, 8, head);
  const int eye = facing_right ? 14 : 9;
  buff_draw_point(frame, eye, 3, 0x10);
  buff_draw_rect(frame, 4, 9, 19, 23, body);
  buff_draw_rect(frame, facing_right ? 18 : 1, 12, facing_right ? 22 : 5, 15, head);  // an arm forward
  buff_draw_rect(frame, 6, 24, 9, stride ? 31 : 29, legs);
  buff_draw_rect(frame, 14, 24, 17, stride ? 29 : 31, legs);
}

// Frames 0 and 1: the first character's walk; 2 and 3: the second's.
void make_frames(sprite_system* s) {
  buffer_rec* painting = buff_init(kFrameWidth, kFrameHeight);
  const struct {
    int body, head, legs;
    bool facing_right;
  } characters[] = {{32, 89, 21, true}, {52, 66, 24, false}};
  int frame = 0;
  for (const auto& c : characters)
    for (bool stride : {false, true}) {
      paint_character(painting, c.body, c.head, c.legs, c.facing_right, stride);
      sprite_build_from_buff(s, frame, painting, 0, 0, kFrameWidth - 1, kFrameHeight - 1);
      sprite_add_rect(s, frame, 7, 0, 16, 8);   // head
      sprite_add_rect(s, frame, 4, 9, 19, 31);  // body and legs
      ++frame;
    }
  buff_free(painting);
}

void draw_backdrop(buffer_rec* b) {
  for (int band = 0; band < 10; ++band) buff_draw_rect(b, 0, band * 15, 319, band * 15 + 14, 104 + band);
  buff_draw_rect(b, 0, kGroundY, 319, 199, 186);
  buff_draw_h_line(b, 0, kGroundY, 319, 114);
}

void outline(buffer_rec* b, int x1, int y1, int x2, int y2, int c) {
  buff_draw_h_line(b, x1, y1, x2, c);
  buff_draw_h_line(b, x1, y2, x2, c);
  buff_draw_v_line(b, x1, y1, y2, c);
  buff_draw_v_line(b, x2, y1, y2, c);
}

// Each sprite's collision rectangles where they are now: its position plus the
// rectangles of the frame it shows.
void outline_rectangles(buffer_rec* b, const sprite_system* s, int colour) {
  for (int n = 0; n < s->no_sprites; ++n) {
    const sprite_record* r = s->sprites[n];
    const sprite_data_rec* f = s->sprite_data[r->frame];
    for (int k = 0; k < f->no_rects; ++k) {
      const uint8_t* rc = f->rect_coords + 4 * k;
      outline(b, r->x + rc[0], r->y + rc[1], r->x + rc[2], r->y + rc[3], colour);
    }
  }
}

// Takes the codes waiting in the key queue, without waiting for one: true when
// Escape was among them.
bool escape_pressed() {
  bool escape = false;
  while (kb_ext_key_hit()) escape |= kb_get_next_code() == kEscape;
  return escape;
}

}  // namespace

int main() {
  if (!screen_set_video_mode()) {
    std::puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  kb_init();

  sprite_system* s = sprite_init(2, 4);
  make_frames(s);
  int32_t walk_right[] = {0, 1}, walk_left[] = {2, 3};
  const struct {
    int x, xinc;
    int32_t* frames;
  } walkers[] = {{30, 1, walk_right}, {266, -1, walk_left}};
  for (int n = 0; n < 2; ++n) {
    sprite_turn_on(s, n);
    sprite_set_xy(s, n, walkers[n].x, kGroundY - kFrameHeight + 4);
    sprite_set_an_frame(s, n, walkers[n].frames[0]);
    sprite_set_move_info(s, n, 1, walkers[n].xinc, 0);  // a pixel every update
    sprite_set_anim_info(s, n, 8, 2, walkers[n].frames);  // a new frame every 8th
  }

  buffer_rec* backdrop = buff_init(320, 200);
  draw_backdrop(backdrop);
  buffer_rec* picture = buff_init(320, 200);
  bool met = false;
  while (!escape_pressed()) {
    if (!met) {
      sprite_update_all_anim_and_move(s);
      met = sprite_do_intersect(s, 0, 1);
    }
    buff_blit_buff_toNC(picture, 0, 0, backdrop, 0, 0, 319, 199);
    buff_draw_all_sprites(s, picture);
    outline_rectangles(picture, s, met ? kMet : kApart);
    screen_blit_fs_buffer(picture);
  }

  kb_closedown();
  screen_restore_video_mode();
  buff_free(picture);
  buff_free(backdrop);
  sprite_free(s);
  return 0;
}
