// Video modes: entering and leaving the 320 x 200 x 256 mode (VBE 2.0 linear frame buffer, else VGA mode 13h).
#pragma once

void screen_restore_video_mode();
