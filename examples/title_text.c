/* A title picture and text, in C. The title picture title.qlx (painted at the build and
 * packed by qlxpic, as a program's own picture would be) is loaded with pic_load, its
 * palette first and then its pixels, and faded in. Over it go a caption in transparent text and a bevelled box with
 * lines of text in it, written in the library's built-in 8 x 8 font; once the fade is
 * over, a last line asks for a key, which fades it out and ends the program.
 *
 * It reads title.qlx from its own folder (zeq_program_folder(): build/examples, where the
 * build makes it), whatever the working directory. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zeq/zeq.h"

/* Colours of the title picture's palette. */
enum { WHITE = 15, BLUE = 9, RED = 32 };

/* A line of text centred on column 160. */
static void centred(buffer_rec* b, int y, const char* text, int fg, int bg, int over) {
  text_draw(b, 160 - 4 * (int)strlen(text), y, text, fg, bg, over);
}

int main(void) {
  uint8_t pal[768];
  char title_file[512];
  buffer_rec* title;
  if (!screen_set_video_mode()) {
    puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  title = buff_init(320, 200);
  snprintf(title_file, sizeof title_file, "%stitle.qlx", zeq_program_folder());
  if (pic_load(title_file, title, 0, 0, pal, 0, 1) != PIC_LOAD_OK) {
    screen_restore_video_mode();
    printf("%s is missing: the build makes it beside the program.\n", title_file);
    return 1;
  }
  kb_init();

  /* Text over the picture: the caption lets the picture show round its letters; the box's
   * lines fill their cells with the box's own colour. */
  centred(title, 52, "A TITLE PICTURE AND TEXT", WHITE, 0, 0);
  box_draw_bevelled(title, 64, 120, 255, 179, 1);
  centred(title, 130, "pic_load  text_draw", BLUE, BOX_FILL, 1);
  centred(title, 142, "box_draw_bevelled", BLUE, BOX_FILL, 1);

  screen_blank_pal();
  screen_blit_fs_buffer(title);
  screen_fade_in_pal(pal, 500000);
  centred(title, 160, "PRESS A KEY", RED, BOX_FILL, 1);  /* once the fade is over */
  screen_blit_fs_buffer(title);
  kb_get_next_key();
  screen_fade_out_pal(pal, 250000);

  kb_closedown();
  screen_restore_video_mode();
  buff_free(title);
  return 0;
}
