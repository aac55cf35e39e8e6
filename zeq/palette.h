// Palettes: DAC writes, timed fades, palette files, tints and grey, closest colour, remap tables.
#pragma once
