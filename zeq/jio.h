// Elementary little-endian values read from and written to streams.
#pragma once
