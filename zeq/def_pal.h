/** \file
 * The default palette: the VGA BIOS 256-colour palette on the 0 to 255 scale.
 *
 * \code
 * uint8_t* pal = pal_get_default();  // a copy of __zeq_pal, the program's own
 * screen_block_set_pal(pal);
 * \endcode
 *
 * Colours of the default palette a program may name: 0 black, 1 blue, 2 green, 3 cyan,
 * 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9 to 14 their bright versions,
 * 15 white; 16 to 31 a grey ramp from black to white; 32 to 247 nine blocks of 24
 * colours each round the colour wheel from blue (in the first block 32 blue, 36 magenta,
 * 40 red, 44 yellow, 48 green, 52 cyan): strong, soft and pale colours at high intensity
 * (blocks from 32, 56 and 80), at middle intensity (104, 128, 152) and at low intensity
 * (176, 200, 224); 248 to 255 repeat 8 to 15.
 */
#ifndef ZEQ_DEF_PAL_H
#define ZEQ_DEF_PAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The default palette, 768 bytes: 256 entries of red, green, blue, 0 to 255 each. Never
 * changed; pal_get_default() hands out copies.
 */
extern const uint8_t __zeq_pal[768];

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_DEF_PAL_H */
