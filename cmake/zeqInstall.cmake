# Installing the library for outside programs: the public headers of zeq/, the
# library and the virtual PC with the hosts this build makes, a CMake package
# (find_package(zeq CONFIG) gives zeq::zeq) and a pkg-config file (zeq.pc).
# What the library keeps for itself (its private headers) and the virtual PC's
# headers stay in the tree: a program sees only zeq's operations and picks its host
# through the VPC_ environment variables at run time.
include(CMakePackageConfigHelpers)

set(ZEQ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zeq)

set(ZEQ_PUBLIC_HEADERS zeq.h misc.h blit.h palette.h def_pal.h uclock.h bmisc.h bpoint.h bline.h
    brect.h bblit.h sprite.h bsprite.h spriteio.h jio.h kb.h jerror.h ident.h mouse.h)
list(TRANSFORM ZEQ_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/zeq/)
install(FILES ${ZEQ_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zeq)

# The library, the virtual PC (one archive with every host this build makes) and the
# PNG code its headless host's screenshots need.
install(TARGETS zeq vpc pds_io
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

# pkg-config: the same libraries. The prefix is found from the file's own place, so
# that an install under any --prefix works as it lies.
file(RELATIVE_PATH ZEQ_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZEQ_PC_TO_PREFIX "${ZEQ_PC_TO_PREFIX}")
set(ZEQ_PC_REQUIRES "libpng")
if(PDS_HAVE_WINDOW)
  string(APPEND ZEQ_PC_REQUIRES " sdl2")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zeq.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zeq.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeq.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
