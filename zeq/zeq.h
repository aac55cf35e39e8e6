/** \file
 * The zeq graphics and input library: one header for every unit, in the order a program
 * uses them.
 *
 * \code
 * #include "zeq/zeq.h"   // C or C++: the headers are C headers
 *
 * int main(void) {
 *   if (screen_set_video_mode() != 1) return 1;
 *   kb_init();
 *   buffer_rec* frame = buff_init(320, 200);
 *   int x = 150;
 *   while (!kb_keydown(SCAN_ESC)) {
 *     if (kb_keydown(SCAN_LEFT) && x > 0) --x;
 *     if (kb_keydown(SCAN_RIGHT) && x < 300) ++x;
 *     buff_clear(frame);
 *     buff_draw_rect(frame, x, 90, x + 19, 109, 4);
 *     screen_blit_fs_buffer(frame);
 *   }
 *   kb_closedown();
 *   screen_restore_video_mode();
 *   return 0;
 * }
 * \endcode
 */
#ifndef ZEQ_ZEQ_H
#define ZEQ_ZEQ_H

#include "zeq/jerror.h"
#include "zeq/ident.h"
#include "zeq/version.h"
#include "zeq/misc.h"
#include "zeq/bmisc.h"
#include "zeq/bpoint.h"
#include "zeq/bline.h"
#include "zeq/brect.h"
#include "zeq/bblit.h"
#include "zeq/blit.h"
#include "zeq/palette.h"
#include "zeq/def_pal.h"
#include "zeq/uclock.h"
#include "zeq/sprite.h"
#include "zeq/bsprite.h"
#include "zeq/spriteio.h"
#include "zeq/jio.h"
#include "zeq/kb.h"
#include "zeq/mouse.h"
#include "zeq/joy.h"
#include "zeq/sound.h"
#include "zeq/text.h"
#include "zeq/picture.h"

#endif /* ZEQ_ZEQ_H */
