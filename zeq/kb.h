// The keyboard: the interrupt handler, the held-key table, the key queue and its readers.
#pragma once

void kb_closedown();
