/* Breakout, in C: a whole small game. The Left and Right arrows (or A and D), held, move
 * the paddle; Space launches the ball; each brick it breaks scores 10 to 60 points, by its
 * row, and makes it a little faster. A ball that gets past the paddle costs one of three
 * lives. When the bricks or the lives are gone the picture fades to grey, the score
 * standing out, and waits: Space plays again, Escape fades to black and ends the game,
 * as it does at any time.
 *
 * The paddle, the ball and the bricks are sprites of breakout.qlx, which the build makes
 * from the PNG pictures in examples/breakout/ (zeq_add_sprite_file), each frame with the
 * collision rectangle round its pixels, so that sprite_do_intersect finds what the ball
 * touches. Everything moves by the clock: speeds are pixels a second of uclock_read(),
 * whatever the picture rate. The paddle, a brick and a lost ball each have a sound, a
 * sample on the card's voices (paddle.wav, brick.wav, lost.wav) or, on a PC without a
 * card, a tone on the speaker.
 *
 * Its text is in the library's built-in 8 x 8 font. It reads breakout.qlx and the three
 * sounds from its own folder (zeq_program_folder(): build/examples, where the build makes
 * them), whatever the working directory. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zeq/zeq.h"

enum { BLACK = 0, LIGHT_GREY = 7, YELLOW = 14, WHITE = 15, WALL = 25, WALL_EDGE = 28 };

/* The field: walls round its top and sides, open at the bottom. Positions are pixels. */
enum { FIELD_LEFT = 16, FIELD_RIGHT = 304, FIELD_TOP = 24, FIELD_BOTTOM = 200 };
enum { COLUMNS = 12, ROWS = 6, BRICK_WIDTH = 24, BRICK_HEIGHT = 8, BRICKS_TOP = 40 };
enum { PADDLE_WIDTH = 40, PADDLE_Y = 184, BALL_SIZE = 6, LIVES = 3 };

/* The sprite file's frames (the order of its PNG pictures), and the sprites. */
enum { FRAME_PADDLE = 0, FRAME_BALL = 1, FRAME_BRICK = 2 };
enum { PADDLE = 0, BALL = 1, FIRST_BRICK = 2, SPRITES = FIRST_BRICK + COLUMNS * ROWS };

/* Speeds in pixels a second; positions in millionths of a pixel, so that a speed times the
 * microseconds that passed is the distance, exactly. */
enum { PADDLE_SPEED = 240, BALL_SPEED = 150, BALL_SPEEDUP = 2, BALL_TOP_SPEED = 280 };
#define MICRO 1000000
#define PIXEL(position) ((int)((position) / MICRO))

/* The ball's directions off the paddle, by where it meets it (left end to right end), as
 * 256ths of its speed across and down. */
static const int bounce[8][2] = {{-222, -128}, {-181, -181}, {-128, -222}, {-66, -247},
                                 {66, -247},   {128, -222},  {181, -181},  {222, -128}};

/* The sounds: a sample on the card, else a tone of this pitch and length on the speaker. */
enum { SOUND_PADDLE, SOUND_BRICK, SOUND_LOST };
static const char* const sound_files[3] = {"paddle.wav", "brick.wav", "lost.wav"};
static const int tone_hz[3] = {330, 988, 147};
static const uint32_t tone_us[3] = {30000, 20000, 300000};
static sound_sample* sounds[3];

static sprite_system* sprites;
static int64_t paddle_x, ball_x, ball_y; /* the top-left corners, in millionths of a pixel */
static int dir_x, dir_y;                 /* the ball's direction, 256ths of its speed */
static int speed, served, score, lives, bricks_left;

/* A sound, panned to where the ball is. */
static void play(int which) {
  const int pan = (PIXEL(ball_x) - FIELD_LEFT) * 255 / (FIELD_RIGHT - FIELD_LEFT - BALL_SIZE);
  if (sound_device() == SOUND_BLASTER && sounds[which])
    sound_play(sounds[which], 255, pan, 0);
  else
    sound_tone(tone_hz[which], tone_us[which]); /* silent, as long, without a speaker */
}

static void new_game(void) {
  int i;
  for (i = 0; i < COLUMNS * ROWS; ++i) {
    const int row = i / COLUMNS, column = i % COLUMNS;
    sprite_set_an_frame(sprites, FIRST_BRICK + i, FRAME_BRICK + row);
    sprite_set_xy(sprites, FIRST_BRICK + i, FIELD_LEFT + column * BRICK_WIDTH, BRICKS_TOP + row * BRICK_HEIGHT);
    sprite_turn_on(sprites, FIRST_BRICK + i);
  }
  paddle_x = (int64_t)((FIELD_LEFT + FIELD_RIGHT - PADDLE_WIDTH) / 2) * MICRO;
  served = 0;
  score = 0;
  lives = LIVES;
  bricks_left = COLUMNS * ROWS;
}

/* Puts the sprites where the paddle and the ball are: the ball on the paddle until it is
 * served. */
static void place_sprites(void) {
  if (!served) {
    ball_x = paddle_x + (int64_t)(PADDLE_WIDTH - BALL_SIZE) / 2 * MICRO;
    ball_y = (int64_t)(PADDLE_Y - BALL_SIZE) * MICRO;
  }
  sprite_set_xy(sprites, PADDLE, PIXEL(paddle_x), PADDLE_Y);
  sprite_set_xy(sprites, BALL, PIXEL(ball_x), PIXEL(ball_y));
}

/* The brick the ball touches where it is now, broken: 1, or 0 when it touches none. */
static int break_brick(void) {
  int i;
  place_sprites();
  if (PIXEL(ball_y) >= BRICKS_TOP + ROWS * BRICK_HEIGHT) return 0; /* below them all */
  for (i = FIRST_BRICK; i < SPRITES; ++i) {
    if (sprite_do_intersect(sprites, BALL, i)) {
      sprite_turn_off(sprites, i);
      score += 10 * (ROWS - (i - FIRST_BRICK) / COLUMNS);
      --bricks_left;
      if (speed < BALL_TOP_SPEED) speed += BALL_SPEEDUP;
      play(SOUND_BRICK);
      return 1;
    }
  }
  return 0;
}

/* Moves the ball for a few milliseconds: across, then down, each turned back by what it
 * meets (a wall, a brick, the paddle's top). */
static void move_ball(uint32_t us) {
  const int64_t dx = (int64_t)dir_x * speed / 256 * us, dy = (int64_t)dir_y * speed / 256 * us;
  ball_x += dx;
  if (PIXEL(ball_x) < FIELD_LEFT || PIXEL(ball_x) + BALL_SIZE > FIELD_RIGHT || break_brick()) {
    ball_x -= dx;
    dir_x = -dir_x;
  }
  ball_y += dy;
  if (PIXEL(ball_y) < FIELD_TOP || break_brick()) {
    ball_y -= dy;
    dir_y = -dir_y;
  } else if (dir_y > 0 && sprite_do_intersect(sprites, BALL, PADDLE)) {
    int zone = (PIXEL(ball_x) + BALL_SIZE - PIXEL(paddle_x)) * 8 / (PADDLE_WIDTH + BALL_SIZE);
    zone = zone < 0 ? 0 : zone > 7 ? 7 : zone;
    dir_x = bounce[zone][0];
    dir_y = bounce[zone][1];
    ball_y = (int64_t)(PADDLE_Y - BALL_SIZE) * MICRO;
    play(SOUND_PADDLE);
  } else if (PIXEL(ball_y) >= FIELD_BOTTOM) {
    --lives;
    served = 0;
    play(SOUND_LOST);
  }
  place_sprites();
}

/* One turn of play, for the time since the last: the held keys move the paddle or serve,
 * the ball moves in steps of at most 4 ms, so that it never passes through a brick. */
static void play_for(uint32_t us) {
  const int right = kb_keydown(SCAN_RIGHT) || kb_keydown(SCAN_D);
  const int left = kb_keydown(SCAN_LEFT) || kb_keydown(SCAN_A);
  paddle_x += (int64_t)(right - left) * PADDLE_SPEED * us;
  if (paddle_x < (int64_t)FIELD_LEFT * MICRO) paddle_x = (int64_t)FIELD_LEFT * MICRO;
  if (paddle_x > (int64_t)(FIELD_RIGHT - PADDLE_WIDTH) * MICRO) paddle_x = (int64_t)(FIELD_RIGHT - PADDLE_WIDTH) * MICRO;
  place_sprites();
  if (!served && kb_keydown(SCAN_SPACE)) {
    served = 1;
    speed = BALL_SPEED;
    dir_x = bounce[5][0];
    dir_y = bounce[5][1];
  }
  while (served && us > 0 && lives > 0 && bricks_left > 0) {
    const uint32_t step = us < 4000 ? us : 4000;
    move_ball(step);
    us -= step;
  }
}

/* A line of text centred on the screen. */
static void centred(buffer_rec* b, int y, const char* text, int colour) {
  text_draw(b, 160 - text_width(text) / 2, y, text, colour, BLACK, 0);
}

static void draw(buffer_rec* b) {
  char line[24];
  buff_clear(b);
  buff_draw_rect(b, FIELD_LEFT - 8, FIELD_TOP - 8, FIELD_RIGHT + 7, FIELD_TOP - 1, WALL);
  buff_draw_rect(b, FIELD_LEFT - 8, FIELD_TOP, FIELD_LEFT - 1, FIELD_BOTTOM - 1, WALL);
  buff_draw_rect(b, FIELD_RIGHT, FIELD_TOP, FIELD_RIGHT + 7, FIELD_BOTTOM - 1, WALL);
  box_draw(b, FIELD_LEFT - 1, FIELD_TOP - 1, FIELD_RIGHT, FIELD_BOTTOM + 1, WALL_EDGE);
  snprintf(line, sizeof line, "SCORE %d", score);
  text_draw(b, FIELD_LEFT - 8, 4, line, WHITE, BLACK, 0);
  snprintf(line, sizeof line, "LIVES %d", lives);
  text_draw(b, FIELD_RIGHT + 8 - text_width(line), 4, line, WHITE, BLACK, 0);
  centred(b, 4, "BREAKOUT", YELLOW);
  if (!served && lives > 0 && bricks_left > 0) centred(b, 120, "SPACE LAUNCHES THE BALL", LIGHT_GREY);
  buff_draw_all_sprites(sprites, b);
}

/* Whether the player quit: Escape in the key queue, where a short press is never missed. */
static int escape_pressed(void) {
  uint16_t code;
  int escape = 0;
  while ((code = kb_get_next_code()) != KEY_QUEUE_EMPTY)
    if (code == KEY_ESC) escape = 1;
  return escape;
}

/* The end of a game: the last picture fades to grey but for the colours of its text, and
 * waits. 1: play again (Space, once let go), 0: the end (Escape), faded to black. */
static int game_over(buffer_rec* b, const uint8_t* pal, uint8_t* grey) {
  char line[24];
  pal_copy(pal, grey);
  pal_to_grey(grey);
  memcpy(grey + 3 * YELLOW, pal + 3 * YELLOW, 3);
  memcpy(grey + 3 * WHITE, pal + 3 * WHITE, 3);
  draw(b);
  box_draw_bevelled(b, 72, 96, 247, 163, 1);
  snprintf(line, sizeof line, "SCORE %d", score);
  centred(b, 106, bricks_left == 0 ? "ALL CLEAR!" : "GAME OVER", YELLOW);
  centred(b, 118, line, WHITE);
  centred(b, 136, "SPACE PLAYS AGAIN", WHITE);
  centred(b, 146, "ESCAPE ENDS", WHITE);
  screen_blit_fs_buffer(b);
  screen_fade_to_pal(pal, grey, 1000000);
  kb_clear();
  for (;;) {
    uint16_t code;
    while ((code = kb_get_next_code()) != KEY_QUEUE_EMPTY) {
      if (code == KEY_ESC) {
        screen_fade_out_pal(grey, 500000);
        return 0;
      }
      if (code == (KEY_SPACE | KEY_RELEASED)) {
        screen_fade_to_pal(grey, pal, 250000);
        return 1;
      }
    }
    screen_blit_fs_buffer(b); /* the same picture again: a copy takes a frame, the loop's pace */
  }
}

int main(void) {
  char file[512];
  uint8_t *pal, *grey;
  buffer_rec* picture;
  int i, playing = 1;
  uint32_t last;

  screen_set_app_title("Breakout");
  if (!screen_set_video_mode()) {
    puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  sprites = sprite_init(SPRITES, FRAME_BRICK + ROWS);
  snprintf(file, sizeof file, "%sbreakout.qlx", zeq_program_folder());
  if (sprite_load(file, sprites) != SPRITE_LOAD_OK) {
    screen_restore_video_mode();
    printf("%s is missing: the build makes it beside the program.\n", file);
    return 1;
  }
  kb_init();
  uclock_init();
  sound_init();
  for (i = 0; i < 3; ++i) {
    snprintf(file, sizeof file, "%s%s", zeq_program_folder(), sound_files[i]);
    if (sound_load_wav(file, &sounds[i]) != WAV_OK) sounds[i] = NULL; /* a tone instead */
  }
  pal = pal_get_default();
  grey = pal_init();
  picture = buff_init(320, 200);
  sprite_set_an_frame(sprites, PADDLE, FRAME_PADDLE);
  sprite_set_an_frame(sprites, BALL, FRAME_BALL);
  sprite_turn_on(sprites, PADDLE);
  sprite_turn_on(sprites, BALL);
  new_game();

  place_sprites();
  draw(picture);
  screen_blank_pal();
  screen_blit_fs_buffer(picture);
  screen_fade_in_pal(pal, 500000);
  last = uclock_read();
  while (playing) {
    const uint32_t now = uclock_read();
    /* The time since the last picture, at most 50 ms: after a stall the game goes on
     * from where it was, not from where the stall would have put it. */
    play_for(now - last < 50000 ? now - last : 50000);
    last = now;
    draw(picture);
    screen_blit_fs_buffer(picture);
    if (escape_pressed()) {
      screen_fade_out_pal(pal, 500000);
      playing = 0;
    } else if (lives == 0 || bricks_left == 0) {
      playing = game_over(picture, pal, grey);
      if (playing) {
        new_game();
        last = uclock_read();
      }
    }
  }

  for (i = 0; i < 3; ++i) sounds[i] = sound_free_sample(sounds[i]);
  sprites = sprite_free(sprites);
  picture = buff_free(picture);
  free(pal);
  free(grey);
  sound_closedown();
  kb_closedown();
  screen_restore_video_mode();
  return 0;
}
