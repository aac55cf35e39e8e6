// Movement timed by the clock. Two squares cross the screen: the upper one moves a pixel a
// picture, the lower one 64 pixels a second of the library's microsecond clock
// (uclock_read), by the time that passed since the last picture. Every two seconds the
// program changes how fast it makes pictures: as fast as it can (about 70 a second, one
// whole-screen copy taking a 70 Hz frame), then waiting for three retraces before each
// (about 17 a second). The upper square slows down with the pictures; the lower one keeps
// its speed, whatever the picture rate. Escape ends the program.
//
// Its text is in the library's built-in 8 x 8 font: it reads no file.
#include <cstdint>
#include <cstdio>

#include "zeq/zeq.h"

namespace {

constexpr int kBlack = 0, kGrey = 8, kWhite = 15, kYellow = 14, kRed = 40, kGreen = 48;
constexpr uint32_t kPhaseMicroseconds = 2000000;  // two seconds fast, two slow
constexpr uint64_t kPixelsASecond = 64;
constexpr int kTrackStart = 8, kTrackLength = 296;  // the squares run from x 8 to 303, and again

void draw_track(buffer_rec* b, int y, const char* label) {
  text_draw(b, kTrackStart, y - 12, label, kWhite, kBlack, 0);
  buff_draw_h_line(b, kTrackStart, y + 18, kTrackStart + kTrackLength + 7, kGrey);
  for (int x = kTrackStart; x <= kTrackStart + kTrackLength; x += 32) buff_draw_v_line(b, x, y + 18, y + 21, kGrey);
}

}  // namespace

int main() {
  if (!screen_set_video_mode()) {
    std::puts("No 320 x 200 x 256 screen.");
    return 1;
  }
  kb_init();
  uclock_init();  // the clock's timer mode, before the first reading
  buffer_rec* picture = buff_init(320, 200);

  const uint32_t start = uclock_read();
  uint32_t last = start;
  uint64_t clock_position = 0;  // millionths of a pixel: 64 pixels a second is 64 a microsecond
  uint32_t pictures = 0;
  bool escape = false;
  while (!escape) {
    // The time since the last picture, however long it took: unsigned differences stay right
    // when the clock wraps.
    const uint32_t now = uclock_read();
    clock_position += static_cast<uint64_t>(now - last) * kPixelsASecond;
    last = now;
    const uint32_t elapsed = now - start;
    const bool slow = (elapsed / kPhaseMicroseconds) % 2 == 1;

    const int picture_x = kTrackStart + static_cast<int>(pictures % kTrackLength);
    const int clock_x = kTrackStart + static_cast<int>(clock_position / 1000000 % kTrackLength);

    buff_clear(picture);
    text_draw(picture, 68, 4, "MOVEMENT BY THE CLOCK", kYellow, kBlack, 0);
    draw_track(picture, 50, "A PIXEL A PICTURE");
    draw_track(picture, 110, "64 PIXELS A SECOND");
    buff_draw_rect(picture, picture_x, 50, picture_x + 15, 65, kRed);
    buff_draw_rect(picture, clock_x, 110, clock_x + 15, 125, kGreen);
    char line[40];
    std::snprintf(line, sizeof line, "TIME %u.%02u S  PICTURES %u", static_cast<unsigned>(elapsed / 1000000),
                  static_cast<unsigned>(elapsed / 10000 % 100), static_cast<unsigned>(pictures));
    text_draw(picture, 8, 160, line, kWhite, kBlack, 0);
    text_draw(picture, 8, 172, slow ? "NOW: 3 RETRACES BEFORE EACH PICTURE" : "NOW: PICTURES AS FAST AS IT CAN",
              slow ? kRed : kGreen, kBlack, 0);

    if (slow)
      for (int i = 0; i < 3; ++i) screen_wait_vsync();
    screen_blit_fs_buffer(picture);
    ++pictures;

    for (uint16_t code = kb_get_next_code(); code != KEY_QUEUE_EMPTY; code = kb_get_next_code())
      if (code == KEY_ESC) escape = true;
  }

  kb_closedown();
  screen_restore_video_mode();
  buff_free(picture);
  return 0;
}
