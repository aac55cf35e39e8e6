// The stencil copy's row routine. The library's own.
#pragma once

#include <cstdint>

#include "zeq/bblit.h"

// ---- Internal: the stencil's row copy, source first; untraced ------------------------------
void masked_copy(const uint8_t* s, uint8_t* d, int32_t len);
