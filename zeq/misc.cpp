// Video modes. Placeholder until the video unit lands.
#include "zeq/misc.h"

void screen_restore_video_mode() {}
