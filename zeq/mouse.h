// The mouse: detection, the pointer (drawn by the library in the linear mode), position and buttons.
#pragma once

void mouse_closedown();
