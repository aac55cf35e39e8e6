/// \file
/// The default palette __zeq_pal: the VGA BIOS 256-colour palette on the 0 to 255 scale.
#pragma once

#include <cstdint>

extern const uint8_t __zeq_pal[768];  ///< never changed; pal_get_default hands out copies
