/** \file
 * The library's version, for the preprocessor: the number zeq_return_version_number()
 * gives (ident.h), and the installed package's version (CMake's `zeq_VERSION`,
 * `pkg-config --modversion zeq`). The build reads it from this header.
 *
 * \code
 * #include "zeq/zeq.h"
 *
 * #if ZEQ_VERSION_MAJOR > 1 || (ZEQ_VERSION_MAJOR == 1 && ZEQ_VERSION_MINOR >= 8)
 * // what the library has since 1.8
 * #endif
 * printf("built with zeq %s, running with %.1f\n", ZEQ_VERSION_STRING, zeq_return_version_number());
 * \endcode
 */
#ifndef ZEQ_VERSION_H
#define ZEQ_VERSION_H

#include "zeq/ident.h" /* the version the library itself gives, to compare with */

/** The major version: 1. A program built for one major version builds with every later
 * minor version of it. */
#define ZEQ_VERSION_MAJOR 1

/** The minor version: 8. */
#define ZEQ_VERSION_MINOR 8

/** The version as a text, "MAJOR.MINOR": "1.8". */
#define ZEQ_VERSION_STRING "1.8"

#endif /* ZEQ_VERSION_H */
