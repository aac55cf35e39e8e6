// The mouse. Placeholder until the mouse unit lands.
#include "zeq/mouse.h"

void mouse_closedown() {}
