/* The library's version as a program sees it, four ways: its macros, the text macro,
 * the library's own number, and the package's version, which the build gives as
 * ZEQ_PACKAGE_VERSION (CMake's zeq_VERSION, or pkg-config's --modversion). */
#include <stdio.h>

#include "zeq/zeq.h"

int main(void) {
  printf("%d.%d %s %.1f %s\n", ZEQ_VERSION_MAJOR, ZEQ_VERSION_MINOR, ZEQ_VERSION_STRING,
         zeq_return_version_number(), ZEQ_PACKAGE_VERSION);
  return 0;
}
