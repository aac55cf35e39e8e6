// The keyboard. Placeholder until the keyboard unit lands.
#include "zeq/kb.h"

void kb_closedown() {}
