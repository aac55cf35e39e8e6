// The library's version number and version text.
#pragma once

extern const float __zeq_version;     // 1.8
extern const char version_string[11];  // the toolchain and the video interface built for

float zeq_return_version_number();
const char* zeq_return_version_string();
