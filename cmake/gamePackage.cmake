# The game as a Debian package, pebbledriftsaga_VERSION_ARCH.deb: the component
# "game" (cmake/gameInstall.cmake) under /usr, made by CPack's DEB generator, with
# the program stripped and a postrm (cmake/debian/postrm.in) for the purge. Its
# dependencies are found by dpkg-shlibdeps from what the program links
# (libsdl2-2.0-0, libpng16-16, the C and C++ runtime). Its maintainer is the setting
# PDS_PACKAGE_MAINTAINER (cmake/gameInstall.cmake). scripts/package configures a
# build for it and makes it, and lintian finds nothing to say of it (tests/package):
#
#   scripts/package                          build-package/pebbledriftsaga_1.8_amd64.deb
#   sudo apt install ./build-package/pebbledriftsaga_1.8_amd64.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pebbledriftsaga)
set(CPACK_PACKAGE_VENDOR "PebbleDriftSaga")
# The synopsis, then the long description, which CPack puts under it: its lines of at
# most 80 characters, as Debian's tools read them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small 320 x 200 DOS game on a virtual PC of its own")
set(CPACK_COMPONENT_GAME_DESCRIPTION "PebbleDriftSaga is a small full-screen 320 x 200, 256-colour game made
for a 1990s DOS PC: a producer logo, a title picture with a menu, and a
character moved with the arrow keys or a gamepad. It runs on a small
virtual PC of its own in a window, 4:3 as the monitors of its time
showed it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME pebbledriftsaga)
set(CPACK_DEBIAN_GAME_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PDS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

set(PDS_PACKAGE_GAME_DATA ${CPACK_PACKAGING_INSTALL_PREFIX}/${PDS_INSTALL_GAMEDATADIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postrm.in ${CMAKE_BINARY_DIR}/package-control/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_GAME_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package-control/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
