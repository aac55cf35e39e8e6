// Allegro 4 as a peer: its header as the benchmarks need it (no magic main, no fixed-point
// aliases that clash with the C library) and its start-up without a graphics driver, once a
// program. Only where the build found Allegro 4 (PDS_HAVE_ALLEGRO4).
#pragma once

#ifdef PDS_HAVE_ALLEGRO4
#define ALLEGRO_NO_MAGIC_MAIN
#define ALLEGRO_NO_FIX_ALIASES
#include <allegro.h>

#include <cerrno>
#include <cstdlib>

// True once Allegro runs with no system driver: memory bitmaps only.
inline bool allegro_ready() {
  static const bool ready = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
  return ready;
}
#endif
