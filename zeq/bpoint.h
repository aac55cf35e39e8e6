// Points: set and read single pixels, clipped and unclipped.
#pragma once
