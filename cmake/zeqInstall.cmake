# Installing the library for outside programs: the public headers of zeq/, the
# library and the virtual PC with the hosts this build makes, a CMake package
# (find_package(zeq CONFIG) gives zeq::zeq) and a pkg-config file (zeq.pc).
# What the library keeps for itself (zeq/*_private.h) and the
# virtual PC's headers stay in the tree: a program sees only zeq's operations and
# picks its host through the VPC_ environment variables at run time.
include(CMakePackageConfigHelpers)

set(ZEQ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zeq)

file(GLOB ZEQ_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/zeq/*.h)
list(FILTER ZEQ_PUBLIC_HEADERS EXCLUDE REGEX "/[a-z_]*_private\\.h$")
install(FILES ${ZEQ_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zeq)

# The hosts of this build, in the order a linker needs them: before the PNG code
# and the machine they use.
set(ZEQ_HOST_TARGETS vpc_headless)
if(PDS_HAVE_WINDOW)
  list(APPEND ZEQ_HOST_TARGETS vpc_window)
endif()
install(TARGETS zeq vpc_machine vpc_png vpc_hosts ${ZEQ_HOST_TARGETS}
        EXPORT zeq-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT zeq-targets NAMESPACE zeq:: DESTINATION ${ZEQ_CMAKE_DIR})

set(ZEQ_WITH_WINDOW ${PDS_HAVE_WINDOW})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zeqConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/zeqConfig.cmake
                              INSTALL_DESTINATION ${ZEQ_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zeqConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeqConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zeqConfigVersion.cmake
        DESTINATION ${ZEQ_CMAKE_DIR})

# pkg-config: the same libraries, each host kept by the reference its target adds.
# The prefix is found from the file's own place, so that an install under any
# --prefix works as it lies.
file(RELATIVE_PATH ZEQ_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZEQ_PC_TO_PREFIX "${ZEQ_PC_TO_PREFIX}")
set(ZEQ_PC_REQUIRES "libpng")
set(ZEQ_PC_HOST_LINKS "")
set(ZEQ_PC_HOST_LIBS "")
foreach(host ${ZEQ_HOST_TARGETS})
  string(REGEX REPLACE "^vpc_" "" name ${host})
  string(APPEND ZEQ_PC_HOST_LINKS " -Wl,--undefined=vpc_link_${name}_host")
  string(APPEND ZEQ_PC_HOST_LIBS " -l${host}")
endforeach()
if(PDS_HAVE_WINDOW)
  string(APPEND ZEQ_PC_REQUIRES " sdl2")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zeq.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zeq.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeq.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
