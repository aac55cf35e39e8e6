# Installing the library for outside programs in C and in C++: the public headers of
# zeq/ (C headers), the library and the virtual PC with the hosts this build makes, a
# CMake package (find_package(zeq CONFIG) gives zeq::zeq) and a pkg-config file (zeq.pc).
# What the library keeps for itself (its private headers) and the virtual PC's
# headers stay in the tree: a program sees only zeq's operations and picks its host
# through the VPC_ environment variables at run time.
# With them go the data-file tools (bin/) and, where Doxygen is found, the reference
# (share/doc/zeq/html/).
#
# All of it is the install component "zeq", the one a plain install makes; the game
# is a component of its own that only its name installs (cmake/gameInstall.cmake):
#   cmake --install build --prefix ~/zeq                       the library alone
#   cmake --install build --component zeq --prefix ~/zeq       the same
#   cmake --install build --component game --prefix ~/.local   the game alone
#
# The web form (a build with emscripten, installed to a prefix of its own) holds the
# same headers, the library and the virtual PC with the web host, and a CMake package
# whose zeq_add_web_page turns a program into a page (cmake/zeqWebPage.cmake), with the
# page's own files beside it; the tools and the reference come with the native form.
include(CMakePackageConfigHelpers)
# An install rule that names no component is the library's.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zeq)

set(ZEQ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zeq)

# An install from a tree that was configured but not built would stop at the first
# missing file with a message about it alone; this says what to do instead.
if(EMSCRIPTEN)
  set(ZEQ_BUILT_CHECK "NOT EXISTS \"$<TARGET_FILE:zeq>\" OR NOT EXISTS \"$<TARGET_FILE:vpc>\"")
else()
  set(ZEQ_BUILT_CHECK "NOT EXISTS \"$<TARGET_FILE:zeq>\" OR NOT EXISTS \"$<TARGET_FILE:qlxpic>\"")
endif()
install(CODE "
  if(${ZEQ_BUILT_CHECK})
    message(FATAL_ERROR \"This build tree is not built yet: run  cmake --build ${CMAKE_BINARY_DIR}  first, then install.\")
  endif()" COMPONENT zeq)

set(ZEQ_PUBLIC_HEADERS zeq.h version.h misc.h blit.h palette.h def_pal.h uclock.h bmisc.h bpoint.h bline.h
    brect.h bblit.h sprite.h bsprite.h spriteio.h jio.h kb.h jerror.h ident.h mouse.h joy.h sound.h text.h picture.h)
list(TRANSFORM ZEQ_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/zeq/)
install(FILES ${ZEQ_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zeq COMPONENT zeq)

if(EMSCRIPTEN)
  # The library and the virtual PC with its web host; the page's function and files.
  install(TARGETS zeq vpc
          EXPORT zeq-targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT zeq)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/zeqWebPage.cmake ${PROJECT_SOURCE_DIR}/cmake/zeqWebSite.cmake
          DESTINATION ${ZEQ_CMAKE_DIR} COMPONENT zeq)
  install(FILES ${ZEQ_WEB_PAGE_FILES}/index.html ${ZEQ_WEB_PAGE_FILES}/page.js ${ZEQ_WEB_PAGE_FILES}/page.css
                ${ZEQ_WEB_PAGE_FILES}/service-worker.js.in
          DESTINATION ${ZEQ_CMAKE_DIR}/web COMPONENT zeq)
else()
  # The library, the virtual PC (one archive with every host this build makes) and the
  # PNG code its headless host's screenshots need.
  install(TARGETS zeq vpc pds_io
          EXPORT zeq-targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT zeq)

  # The tools that make pictures, sprite files and fonts for a program's data files.
  install(TARGETS qlxpic qlxsprite qlxfont EXPORT zeq-targets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT zeq)
  install(FILES ${ZEQ_DEFAULT_PALETTE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/zeq
          COMPONENT zeq)  # the default palette and its swatch

  # The reference (share/doc/zeq/html/), as scripts/docs makes it.
  include(${PROJECT_SOURCE_DIR}/cmake/zeqReference.cmake)
endif()
install(EXPORT zeq-targets NAMESPACE zeq:: DESTINATION ${ZEQ_CMAKE_DIR} COMPONENT zeq)

set(ZEQ_WITH_WINDOW ${PDS_HAVE_WINDOW})
set(ZEQ_WEB ${EMSCRIPTEN})
if(NOT ZEQ_WEB)
  set(ZEQ_WEB OFF)
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zeqConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/zeqConfig.cmake
                              INSTALL_DESTINATION ${ZEQ_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zeqConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeqConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zeqConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/zeqData.cmake
        DESTINATION ${ZEQ_CMAKE_DIR} COMPONENT zeq)

if(EMSCRIPTEN)
  return()  # a web program is built with CMake (zeq_add_web_page), not with pkg-config
endif()
# pkg-config: the same libraries. The prefix is found from the file's own place, so
# that an install under any --prefix works as it lies.
file(RELATIVE_PATH ZEQ_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZEQ_PC_TO_PREFIX "${ZEQ_PC_TO_PREFIX}")
set(ZEQ_PC_REQUIRES "libpng")
if(PDS_HAVE_WINDOW)
  string(APPEND ZEQ_PC_REQUIRES " sdl2")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zeq.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zeq.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeq.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT zeq)
