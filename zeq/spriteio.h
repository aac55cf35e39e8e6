// The sprite file: loading and saving frames by name and by stream; the run-length encoder.
#pragma once
