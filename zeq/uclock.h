/// \file
/// The microsecond clock built from timer channel 0 and the BIOS tick count. Only
/// differences between nearby readings mean anything: the reading wraps every 2^32
/// microseconds and jumps back when the tick count is reset at midnight.
#pragma once

#include <cstdint>

// ---- The clock --------------------------------------------------------------------------
void uclock_init();      ///< timer channel 0 into mode 2, readable between ticks
uint32_t uclock_read();  ///< microseconds
