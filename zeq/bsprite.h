// Sprite rendering: draw, save, restore, stamp and stencil, clipped and unclipped, one sprite or all.
#pragma once
