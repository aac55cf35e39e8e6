/* The program the data files are made for: it loads each with the library, from the
 * folder it was started in, and says what it found. */
#include <stdio.h>
#include <stdlib.h>

#include "zeq/zeq.h"

int main(void) {
  uint8_t* pal = pal_load("title.pal");
  uint8_t* def = pal_load("default.pal");
  sprite_system* sprites = sprite_init(1, 4);
  uint8_t loaded = sprite_load("ball.qlx", sprites);
  printf("title.pal %s, default.pal %s, ball.qlx %s with %d frames, %d collision rectangles in frame 0\n",
         pal ? "loaded" : "missing", def ? "loaded" : "missing", loaded == 0 ? "loaded" : "missing",
         sprites->number_loaded, loaded == 0 ? sprites->sprite_data[0]->no_rects : 0);
  free(pal);
  free(def);
  sprite_free(sprites);
  return 0;
}
