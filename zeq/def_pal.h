// The default palette __zeq_pal.
#pragma once
