// Filled rectangles, clipped and unclipped.
#pragma once
