// A program outside the project's tree, built against the installed library alone:
// it sets the screen up, draws a rectangle into a buffer, presents it and reads a
// pixel back.
#include <cstdio>

#include "zeq/zeq.h"

int main() {
  if (screen_set_video_mode() != 1) return 1;
  buffer_rec* frame = buff_init(320, 200);
  buff_clear(frame);
  buff_draw_rect(frame, 100, 60, 219, 139, 4);
  screen_blit_fs_buffer(frame);
  std::printf("zeq %.1f: the rectangle shows colour %d\n", zeq_return_version_number(),
              buff_get_point(frame, 160, 100));
  frame = buff_free(frame);
  screen_restore_video_mode();
  return 0;
}
