// The version number and text that the operations of ident.h give. The library's own.
#pragma once

#include "zeq/ident.h"

extern const float __zeq_version;     // 1.8
extern const char version_string[11];  // the toolchain and the video interface built for
