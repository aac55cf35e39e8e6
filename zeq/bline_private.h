// The horizontal span that the line and rectangle units share. The library's own.
#pragma once

#include <cstdint>

#include "zeq/bline.h"

// ---- Internal: one horizontal span, shared with the rectangle fill ---------------------------
void __zeq_fill_span(uint8_t* start, int32_t length, uint8_t c);  // untraced; length may be 0
