// Play: the character of two sprites moved about a black screen with the arrow
// keys, and the two picture buffers the game composes its screens in.
#pragma once

#include "zeq/bmisc.h"

// ---- The game's picture buffers (made at start-up, kept for the whole run) -------------
extern buffer_rec* offscreen;     // the picture being composed; presented whole
extern buffer_rec* faroffscreen;  // the decoded title picture the work buffer is refreshed from

// ---- Play ------------------------------------------------------------------------------
int play_the_game(int unused);  // returns 1 when Q or Escape is held, or after 50000 pictures
