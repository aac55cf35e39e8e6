// The microsecond clock built from timer channel 0 and the BIOS tick count.
#pragma once
