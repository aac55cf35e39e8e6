// Screen output: whole-buffer and rectangle copies to the screen, clipped and unclipped; fill, clear, retrace, pages.
#pragma once
