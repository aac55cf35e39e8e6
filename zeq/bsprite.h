/** \file
 * Sprite rendering: draw, save, restore, stamp and stencil, clipped and unclipped, one
 * sprite or all.
 *
 * \code
 * for (;;) {
 *   sprite_update_all_anim_and_move(s);   // move and animate (sprite.h)
 *   buff_save_all_sprites(s, frame);      // the pixels under every sprite that is on
 *   buff_draw_all_sprites(s, frame);      // the sprites, higher numbers on top
 *   screen_blit_fs_buffer(frame);         // present
 *   buff_rest_all_sprites(s, frame);      // the picture as it was before the saves
 *   // only now may sprites move or change frame, by hand or by the update
 * }
 * \endcode
 *
 * A picture with sprites is made in that order: save all, draw all, present, restore
 * all. Between a sprite's save and its restore its position, its frame and the buffer's
 * clip rectangle must stay as they were, and no frame may be defined (that resizes the
 * stores). Only the non-zero pixels of a frame are drawn, saved and restored; a stamp
 * writes the whole rectangle, 0 included. The clipped forms write only inside the
 * buffer's clip rectangle, at any position; the NC forms trust their caller that the
 * whole frame lies inside the buffer. The single-sprite operations work on a sprite
 * whether it is on or off; the all-sprites ones skip the sprites that are off.
 *
 * A frame's runs are decoded from its code stream the first time it is drawn, saved,
 * restored or stencilled, and kept with its system until the library replaces or
 * releases the frame's codes: that first use takes a block of memory for the frame. Each
 * use checks that the stream is still the one decoded, so a program may change a frame's
 * codes in place at any time. These operations are for one thread at a time, like the
 * rest of the library.
 *
 * Every operation here is traced and checks, in this order: the buffer
 * (zeq_check_buffer()), the system, the sprite number and its current frame (or the
 * frame given). A sprite showing a frame that is not defined (a bad entry of its frame
 * list) ends the program with "Invalid frame number" when it is drawn.
 */
#ifndef ZEQ_BSPRITE_H
#define ZEQ_BSPRITE_H

#include <stdint.h>

#include "zeq/bmisc.h"
#include "zeq/sprite.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- All sprites that are on, by ascending number ----------------------------------------- */

/** Saves the pixels under every sprite that is on into its background store.
 *
 * \param s the system
 * \param buff the buffer the sprites will be drawn into
 *
 * \fatal "NULL Parameter." for an unusable buffer, an absent system, or released stores
 * (sprite_kill_buffers()); "Invalid frame number" for a sprite showing an undefined frame.
 * \traced (and buff_save_sprite() for each sprite)
 */
void buff_save_all_sprites(sprite_system* s, buffer_rec* buff);

/** Draws every sprite that is on, by ascending number (higher numbers on top), clipped.
 *
 * \param s the system
 * \param buff the buffer drawn into
 *
 * \fatal "NULL Parameter." for an unusable buffer or an absent system; "Invalid frame
 * number" for a sprite showing an undefined frame.
 * \traced (and buff_draw_sprite() for each sprite)
 */
void buff_draw_all_sprites(sprite_system* s, buffer_rec* buff);

/** Restores the pixels under every sprite that is on from its background store.
 *
 * \param s the system
 * \param buff the buffer the sprites were drawn into
 *
 * \fatal as buff_save_all_sprites().
 * \traced (and buff_rest_sprite() for each sprite)
 */
void buff_rest_all_sprites(sprite_system* s, buffer_rec* buff);

/* ---- One sprite, at its position with its current frame (on or off) ----------------------- */

/** Saves the buffer pixels that the sprite's non-zero pixels will cover, clipped, into its
 * background store.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param buff the buffer
 *
 * \fatal "NULL Parameter." for an unusable buffer, an absent system or a released store;
 * "Invalid sprite number"; "Invalid frame number".
 * \traced
 */
void buff_save_sprite(sprite_system* s, int32_t snum, buffer_rec* buff);

/** Saves the pixels under a sprite, unclipped: the whole frame lies inside the buffer.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param buff the buffer
 *
 * \fatal as buff_save_sprite().
 * \traced
 */
void buff_save_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff);

/** Draws a sprite's current frame at its position, non-zero pixels only, clipped.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param buff the buffer drawn into
 *
 * \fatal "NULL Parameter." for an unusable buffer or an absent system; "Invalid sprite
 * number"; "Invalid frame number".
 * \traced
 */
void buff_draw_sprite(sprite_system* s, int32_t snum, buffer_rec* buff);

/** Draws a sprite, unclipped: the whole frame lies inside the buffer.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param buff the buffer drawn into
 *
 * \fatal as buff_draw_sprite().
 * \traced
 */
void buff_draw_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff);

/** Writes a sprite's background store back to the pixels its save took, clipped.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param buff the buffer
 *
 * \fatal as buff_save_sprite().
 * \traced
 */
void buff_rest_sprite(sprite_system* s, int32_t snum, buffer_rec* buff);

/** Writes a sprite's background store back, unclipped.
 *
 * \param s the system
 * \param snum the sprite, 0 to no_sprites - 1
 * \param buff the buffer
 *
 * \fatal as buff_save_sprite().
 * \traced
 */
void buff_rest_spriteNC(sprite_system* s, int32_t snum, buffer_rec* buff);

/* ---- Any frame at any position ------------------------------------------------------------ */

/** Draws any frame's non-zero pixels at any position, clipped; no sprite is involved.
 *
 * \param s the system
 * \param frame a defined frame
 * \param buff the buffer drawn into
 * \param x column of the frame's top-left pixel; any value
 * \param y row of the frame's top-left pixel; any value
 *
 * \fatal "NULL Parameter." for an unusable buffer or an absent system; "Invalid frame
 * number".
 * \traced
 */
void buff_stencil_sprite(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y);

/** Draws any frame's non-zero pixels, unclipped: the frame lies inside the buffer.
 *
 * \param s the system
 * \param frame a defined frame
 * \param buff the buffer drawn into
 * \param x column of the frame's top-left pixel
 * \param y row of the frame's top-left pixel
 *
 * \fatal as buff_stencil_sprite().
 * \traced
 */
void buff_stencil_spriteNC(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y);

/** Writes every pixel of a frame's rectangle, 0 included, at any position, clipped.
 *
 * \param s the system
 * \param frame a defined frame
 * \param buff the buffer drawn into
 * \param x column of the frame's top-left pixel; any value
 * \param y row of the frame's top-left pixel; any value
 *
 * \fatal as buff_stencil_sprite().
 * \traced
 */
void buff_stamp_sprite(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y);

/** Writes every pixel of a frame's rectangle, unclipped.
 *
 * \param s the system
 * \param frame a defined frame
 * \param buff the buffer drawn into
 * \param x column of the frame's top-left pixel
 * \param y row of the frame's top-left pixel
 *
 * \fatal as buff_stencil_sprite().
 * \traced
 */
void buff_stamp_spriteNC(sprite_system* s, int32_t frame, buffer_rec* buff, int32_t x, int32_t y);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_BSPRITE_H */
