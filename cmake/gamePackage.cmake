# The game as a Debian package, pebbledriftsaga_VERSION_ARCH.deb: the component
# "game" (cmake/gameInstall.cmake) under /usr, made by CPack's DEB generator.
# Its dependencies are found by dpkg-shlibdeps from what the program links
# (libsdl2-2.0-0, libpng16-16, the C and C++ runtime). scripts/package configures a
# build for it and makes it:
#
#   scripts/package                          build-package/pebbledriftsaga_1.0.0_amd64.deb
#   sudo apt install ./build-package/pebbledriftsaga_1.0.0_amd64.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pebbledriftsaga)
set(CPACK_PACKAGE_VENDOR "PebbleDriftSaga")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small 320 x 200 DOS game on a virtual PC of its own")
set(CPACK_COMPONENT_GAME_DESCRIPTION "small 320 x 200 DOS game on a virtual PC of its own
PebbleDriftSaga is a small full-screen 320 x 200, 256-colour game made for a
1990s DOS PC: a producer logo, a title picture with a menu, and a character moved
with the arrow keys or a gamepad. It runs on a small virtual PC of its own in a
window, 4:3 as the monitors of its time showed it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME pebbledriftsaga)
set(CPACK_DEBIAN_GAME_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PebbleDriftSaga developers <pebbledriftsaga@localhost>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
