/// \file
/// The library's version number and version text.
#pragma once

float zeq_return_version_number();
const char* zeq_return_version_string();
