// Lines: the midpoint line, the clipped line, horizontal and vertical lines.
#pragma once
