/** \file
 * Sprite systems: slots and frames, switching sprites on and off, position, frame, mode,
 * movement and animation, the per-tick update, frames cut from buffers, collision
 * rectangles and collision tests.
 *
 * \code
 * sprite_system* s = sprite_init(2, 8);               // 2 sprites, room for 8 frames
 * sprite_build_from_buff(s, 0, painting, 0, 0, 15, 15); // frame 0: a 16 x 16 picture
 * sprite_add_rect(s, 0, 0, 0, 15, 15);                  // its collision rectangle
 * sprite_set_xy(s, 0, 40, 100);
 * sprite_set_an_frame(s, 0, 0);
 * sprite_set_move_info(s, 0, 1, 2, 0);                  // 2 pixels right every update
 * sprite_turn_on(s, 0);
 * for (;;) {
 *   sprite_update_all_anim_and_move(s);
 *   if (sprite_do_intersect(s, 0, 1)) ...               // rectangles overlap
 *   // save, draw, present, restore: bsprite.h
 * }
 * s = sprite_free(s);
 * \endcode
 *
 * A system has a fixed number of sprite slots and a frame table of fixed capacity.
 * A frame is a picture of at most 64 rows of palette indices, 0 transparent, kept as
 * pixels and as a run-length code stream, with collision rectangles; frames are defined
 * in order (0, 1, 2 ...) by sprite_build_from_buff() or sprite_load() (spriteio.h) and
 * stay until the system is freed. A sprite shows one frame at a position, can move by
 * itself by a step at a rate, and can animate through a frame list the caller owns.
 * Rates, steps and list lengths are passed as int32_t and stored in 8 bits: only their
 * low 8 bits count (a step of 254 is -2, a rate of 256 is 0).
 *
 * Two rate modes: in mode 0 (countdown) a rate r means one step every r updates; in mode
 * 1 (sixteenths) it means r sixteenths of a step per update (16: a step every update, 8:
 * every second, 32: two every update).
 *
 * Every operation here is traced. Each runs the validators its arguments need: an
 * absent system ends the program with "NULL Parameter.", a sprite number outside 0 to
 * no_sprites - 1 with "Invalid sprite number", a frame number outside 0 to
 * number_loaded - 1 with "Invalid frame number" (zeq_check_sprite_system(),
 * zeq_check_sprite(), zeq_check_frame()), and a failed allocation with "Memory
 * Allocation Failure.".
 */
#ifndef ZEQ_SPRITE_H
#define ZEQ_SPRITE_H

#include <stdint.h>

#include "zeq/bmisc.h"

#ifdef __cplusplus
extern "C" {
#endif

/** A frame: a small picture in which colour 0 is transparent. */
typedef struct sprite_data_rec {
  uint8_t width;            /**< columns, 1 to 64 for a frame cut from a buffer (a file may hold wider ones) */
  uint8_t height;           /**< rows, 1 to 64 */
  uint8_t* data;            /**< width x height pixels, row after row; 0 is transparent */
  uint8_t* pattern;         /**< the run-length code stream built from data (the library's; rebuilt when data is set) */
  uint8_t no_rects;         /**< number of collision rectangles, 0 to 255 */
  uint8_t* rect_coords;     /**< x1, y1, x2, y2 of each collision rectangle, relative to the frame's top-left pixel */
} sprite_data_rec;

/** A sprite: a slot of a system that shows one frame at a position. */
typedef struct sprite_record {
  int32_t x;                /**< column of the frame's top-left pixel; may lie off the buffer */
  int32_t y;                /**< row of the frame's top-left pixel; may lie off the buffer */
  uint8_t mode;             /**< rate mode: 0 countdown, 1 sixteenths */
  uint8_t speed;            /**< movement rate; 0: the sprite does not move by itself */
  uint8_t speed_counter;    /**< movement countdown (mode 0) or sixteenths gathered (mode 1) */
  int8_t xinc;              /**< columns added to x per movement step, -128 to 127 */
  int8_t yinc;              /**< rows added to y per movement step, -128 to 127 */
  uint8_t animspeed;        /**< animation rate; 0: the frame does not change by itself */
  uint8_t animspeed_counter; /**< animation countdown (mode 0) or sixteenths gathered (mode 1) */
  uint8_t noframes;         /**< entries in the frame list */
  int32_t frame_count;      /**< the current entry of the frame list */
  int32_t frame;            /**< the frame shown: an index into the frame table */
  int32_t* animframes;      /**< the frame list, owned by the caller, kept alive and unchanged while the sprite animates */
  uint8_t* buffer;          /**< the background store: the pixels under the sprite, between a save and a restore */
} sprite_record;

/** The library's own cache of a frame's decoded runs, for drawing. */
struct sprite_decoded_runs;

/** A sprite system: sprite slots and a frame table. */
typedef struct sprite_system {
  int32_t no_sprites;              /**< number of sprite slots, numbered 0 to no_sprites - 1 */
  uint8_t* active_sprites;         /**< on/off flag of each sprite: 1 on, 0 off */
  int32_t no_active;               /**< number of sprites on */
  sprite_record** sprites;         /**< one record per slot */
  int32_t no_frames;               /**< capacity of the frame table */
  int32_t number_loaded;           /**< frames defined: the valid frame numbers are 0 to number_loaded - 1 */
  int32_t biggest_rle;             /**< the most non-transparent pixels of any frame encoded so far: the background stores' size */
  sprite_data_rec** sprite_data;   /**< the frame table; an entry is null until its frame is defined */
  /** The library's own cache of decoded runs: an entry for each frame of sprite_data, made
   * when the frame is first drawn and dropped when the library replaces or frees the
   * frame's codes. */
  struct sprite_decoded_runs** runs_cache;
} sprite_system;

/* ---- Creating and releasing a system ------------------------------------------------------- */

/** Makes a sprite system: every sprite off at (0, 0) showing frame 0, no frame defined.
 *
 * \param max_sprites number of sprite slots, 0 or more
 * \param max_frames capacity of the frame table, 0 or more (not both 0)
 * \return the new system, with a 4096-byte background store per sprite
 *
 * \diag "N sprites supported." and "N frames supported.".
 * \fatal "NULL Parameter." when both are 0 or either is negative; "Memory Allocation
 * Failure.".
 * \traced
 */
sprite_system* sprite_init(int32_t max_sprites, int32_t max_frames);

/** Releases a system with its sprites, stores, frames and rectangles (not the frame
 * lists, which are the caller's).
 *
 * \param s the system; null releases nothing
 * \return null, always: `s = sprite_free(s);`
 *
 * \traced
 */
sprite_system* sprite_free(sprite_system* s);

/* ---- Background stores --------------------------------------------------------------------- */

/** Sizes every present background store to biggest_rle bytes (4096 while it is 0), so
 * that each fits the frame with the most non-transparent pixels. Frame loading and
 * sprite_build_from_buff() call it; so may a program.
 *
 * \param s the system
 *
 * \diag "Biggest rle = N" and "Optimise memory saving = N".
 * \fatal "NULL Parameter." for an absent system; "Memory Allocation Failure.".
 * \traced
 */
void sprite_optimise_mem(sprite_system* s);

/** Releases every sprite's background store: drawing still works, saving and restoring
 * no longer do (they end the program with "NULL Parameter.").
 *
 * \param s the system
 *
 * \fatal "NULL Parameter." for an absent system.
 * \traced
 */
void sprite_kill_buffers(sprite_system* s);

/* ---- Switching sprites on and off ---------------------------------------------------------- */

/** Switches a sprite on: the all-sprites operations update, draw, save and restore it,
 * and it can collide. Nothing else of it changes.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 *
 * \fatal "NULL Parameter." for an absent system; "Invalid sprite number".
 * \traced
 */
void sprite_turn_on(sprite_system* s, int32_t snum);

/** Switches a sprite off and clears its mode, movement and animation (position and frame
 * stay; switching it on again does not bring them back). Nothing for a sprite already off.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 *
 * \fatal "NULL Parameter." for an absent system; "Invalid sprite number".
 * \traced (and sprite_set_mode(), sprite_set_move_info(), sprite_set_anim_info() inside it)
 */
void sprite_turn_off(sprite_system* s, int32_t snum);

/* ---- Setting a sprite ---------------------------------------------------------------------- */

/** Places a sprite: the buffer position of its frame's top-left pixel.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param x column; any value (off the buffer, the clipped drawing copes)
 * \param y row; any value
 *
 * \fatal "NULL Parameter." for an absent system; "Invalid sprite number".
 * \traced
 */
void sprite_set_xy(sprite_system* s, int32_t snum, int32_t x, int32_t y);

/** Sets the frame a sprite shows (its place in the frame list stays).
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param frame a defined frame, 0 to number_loaded - 1
 *
 * \fatal "NULL Parameter." for an absent system; "Invalid sprite number"; "Invalid frame
 * number".
 * \traced
 */
void sprite_set_an_frame(sprite_system* s, int32_t snum, int32_t frame);

/** Sets a sprite's rate mode. The counters keep their values.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param mode 0 countdown (a rate r: a step every r updates), 1 sixteenths (r/16 of a
 *        step every update)
 *
 * \fatal "Invalid sprite mode" for any other mode; "NULL Parameter."; "Invalid sprite
 * number".
 * \traced
 */
void sprite_set_mode(sprite_system* s, int32_t snum, int32_t mode);

/** Sets how a sprite moves by itself at each update.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param speed the rate, low 8 bits: 0 never moves; in mode 0 a step every speed
 *        updates, in mode 1 speed/16 steps per update
 * \param xinc columns per step, low 8 bits as signed: -128 to 127
 * \param yinc rows per step, likewise
 *
 * \fatal "NULL Parameter." for an absent system; "Invalid sprite number".
 * \traced
 */
void sprite_set_move_info(sprite_system* s, int32_t snum, int32_t speed, int32_t xinc, int32_t yinc);

/** Sets how a sprite animates: through a list of frame numbers at a rate, from the list's
 * first entry, which it shows at once.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param anspeed the rate, low 8 bits: 0 no animation; in mode 0 a new entry every
 *        anspeed updates, in mode 1 anspeed/16 entries per update
 * \param noframes entries in the list, low 8 bits (256 counts as 0)
 * \param animpat the list of frame numbers, the caller's: kept by pointer, never copied,
 *        so it must live and stay unchanged while the sprite animates. Its entries are not
 *        checked here: one that is no defined frame ends the program when the sprite is
 *        drawn.
 *
 * \fatal "Zero animation frames given" for a non-zero rate with no entries; "NULL
 * Parameter." for entries without a list or an absent system; "Invalid sprite number".
 * \traced
 */
void sprite_set_anim_info(sprite_system* s, int32_t snum, int32_t anspeed, int32_t noframes, const int32_t* animpat);

/* ---- The per-tick update ------------------------------------------------------------------- */

/** Moves and animates one sprite by one update, as its rates and mode say (nothing for a
 * sprite that is off).
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 *
 * \fatal "NULL Parameter." for an absent system; "Invalid sprite number".
 * \traced
 */
void sprite_update_anim_and_move(sprite_system* s, int32_t snum);

/** Moves and animates every sprite that is on by one update, by ascending number.
 *
 * \param s the system
 *
 * \fatal "NULL Parameter." for an absent system.
 * \traced (and sprite_update_anim_and_move() for each sprite)
 */
void sprite_update_all_anim_and_move(sprite_system* s);

/** Updates every sprite that is on n times: the same as n calls of
 * sprite_update_all_anim_and_move().
 *
 * \param s the system
 * \param n the number of updates; 0 or less does nothing
 *
 * \fatal "NULL Parameter." for an absent system.
 * \traced
 */
void sprite_do_all_anim_and_move_n_times(sprite_system* s, int32_t n);

/* ---- Free slots ---------------------------------------------------------------------------- */

/** The lowest sprite that is off (it stays off).
 *
 * \param s the system
 * \return a sprite number, 0 to no_sprites - 1
 *
 * \fatal "No Free Sprites." when every sprite is on; "NULL Parameter.".
 * \traced
 */
int32_t sprite_find_first_free(const sprite_system* s);

/** The number the next new frame gets: number_loaded (nothing is reserved).
 *
 * \param s the system
 * \return a frame number, 0 to no_frames - 1
 *
 * \fatal "No Free Sprite Frames." when the frame table is full; "NULL Parameter.".
 * \traced
 */
int32_t sprite_find_first_frame(const sprite_system* s);

/* ---- Frames from buffers and collision rectangles ------------------------------------------ */

/** Defines a frame from a rectangle of a buffer: a new frame (number number_loaded), or a
 * replacement of a defined one, which loses its collision rectangles.
 *
 * \param s the system
 * \param frame the frame: a defined one (replaced) or number_loaded (added)
 * \param bf the buffer the pixels come from (its clip rectangle is not consulted;
 *        pixels outside the buffer count as 0)
 * \param x1 one corner's column in bf
 * \param y1 that corner's row
 * \param x2 the opposite corner's column (both included, in either order)
 * \param y2 the opposite corner's row
 *
 * At most 64 x 64 pixels are taken, from the top-left corner. Encodes the frame and
 * resizes the background stores (sprite_optimise_mem()).
 *
 * \diag "Overwriting Frame N." when it replaces one.
 * \fatal "Invalid frame number" for any other frame number; "NULL Parameter." for an
 * absent system or an unusable buffer; "Memory Allocation Failure.".
 * \traced
 */
void sprite_build_from_buff(sprite_system* s, int32_t frame, const buffer_rec* bf, int32_t x1, int32_t y1,
                            int32_t x2, int32_t y2);

/** Adds a collision rectangle to a frame.
 *
 * \param s the system
 * \param frame a defined frame
 * \param x1 left column, relative to the frame's top-left pixel; low 8 bits, 0 to 255
 * \param y1 top row, likewise
 * \param x2 right column, likewise (corners are neither ordered nor checked)
 * \param y2 bottom row, likewise
 *
 * Two rectangles meet only when they overlap with a positive width and height: a
 * rectangle (0, 0, 10, 10) and one (10, 0, 20, 10) at the same place only touch.
 *
 * \fatal "Too Many Collision Rectangles." for a 256th; "Invalid frame number"; "NULL
 * Parameter."; "Memory Allocation Failure.".
 * \traced
 */
void sprite_add_rect(sprite_system* s, int32_t frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* ---- Collision tests ----------------------------------------------------------------------- */

/** Whether two sprites of a system collide: some collision rectangle of one's current
 * frame overlaps one of the other's, each at its sprite's position.
 *
 * \param s the system
 * \param s1 one sprite, 0 to no_sprites - 1
 * \param s2 the other (may be s1)
 * \return 1 when they meet, 0 when not, when either is off or either frame has no
 *         rectangle
 *
 * \fatal "NULL Parameter." for an absent system; "Invalid sprite number".
 * \traced
 */
int32_t sprite_do_intersect(const sprite_system* s, int32_t s1, int32_t s2);

/** Whether a sprite of one system collides with a sprite of another, as
 * sprite_do_intersect().
 *
 * \param sys1 the first sprite's system
 * \param s1 the first sprite
 * \param sys2 the second sprite's system
 * \param s2 the second sprite
 * \return 1 when they meet, else 0
 *
 * \fatal "NULL Parameter." for an absent system; "Invalid sprite number".
 * \traced
 */
int32_t sprites_do_intersect(const sprite_system* sys1, int32_t s1, const sprite_system* sys2, int32_t s2);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_SPRITE_H */
