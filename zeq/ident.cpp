// The library's version number and version text.
#include "zeq/ident_private.h"

#include "vpc/machine.h"

const float __zeq_version = 1.8f;
const char version_string[11] = "GCC VBE2.0";

float zeq_return_version_number() { return __zeq_version; }
const char* zeq_return_version_string() { return version_string; }
const char* zeq_program_folder() { return vpc::program_folder(); }
