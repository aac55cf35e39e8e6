# Installing the game for players (the component "game", which only its name installs:
# a plain `cmake --install` is the library's, cmake/zeqInstall.cmake): the program
# where Debian puts games, its four data files, a desktop entry, an icon, its manual
# page, and its copyright file and changelog.
#
#   games/pebbledriftsaga                                the program
#   share/games/pebbledriftsaga/                         qlix1.fnt qlix1.qlx pal.qlx kelpo.qlx
#   share/applications/pebbledriftsaga.desktop           the desktop's menu entry
#   share/icons/hicolor/NxN/apps/pebbledriftsaga.png     its icon, 32 to 256 pixels
#   share/man/man6/pebbledriftsaga.6.gz                  pebbledriftsaga(6)
#   share/doc/pebbledriftsaga/copyright, changelog.gz    (cmake/debian/)
#
# The installed program is the game built once more with one difference: the folder
# its virtual PC starts it in by default (VPC_DIR, docs/settings.md) is its data
# folder, named relative to the program's own file, so the installed tree works
# wherever it is put (/usr, /usr/local, a folder of a player's own). The game in the
# build tree starts in the working directory as before. Both answer --help and
# --version before the game starts, and ask the virtual PC for the game's options
# (cmake/pebbledriftsaga_program.cpp).
#
#   cmake --install build --component game --prefix /usr/local
#   scripts/package        a Debian package of it (CPack, cmake/gamePackage.cmake)

set(PDS_INSTALL_GAMESDIR games CACHE STRING "Where the game's program is installed, under the prefix")
set(PDS_INSTALL_GAMEDATADIR share/games/pebbledriftsaga CACHE STRING
    "Where the game's data files are installed, under the prefix")
set(PDS_PACKAGE_MAINTAINER "PebbleDriftSaga developers <developers@pebbledriftsaga.org>" CACHE STRING
    "Who makes the game's package: its Maintainer, and the name in its copyright file and changelog")
file(RELATIVE_PATH PDS_GAME_DATA_FROM_PROGRAM /prefix/${PDS_INSTALL_GAMESDIR} /prefix/${PDS_INSTALL_GAMEDATADIR})
find_program(PDS_GZIP gzip REQUIRED)

add_executable(pebbledriftsaga_installed game/qlix1.cpp ${CMAKE_CURRENT_LIST_DIR}/pebbledriftsaga_program.cpp)
target_compile_definitions(pebbledriftsaga_installed PRIVATE PDS_GAME_DATA_FROM_PROGRAM="${PDS_GAME_DATA_FROM_PROGRAM}")
target_link_libraries(pebbledriftsaga_installed PRIVATE pds_game)
target_include_directories(pebbledriftsaga_installed PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(pebbledriftsaga_installed PROPERTIES
  OUTPUT_NAME pebbledriftsaga
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed)

# The copyright file and the changelog name the package's maker.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/installed/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/installed/changelog @ONLY)

# A tree configured but not built says what to build, as the library's install does.
install(CODE "
  if(NOT EXISTS \"$<TARGET_FILE:pebbledriftsaga_installed>\" OR NOT EXISTS \"${CMAKE_BINARY_DIR}/icons/hicolor/128x128/apps/pebbledriftsaga.png\")
    message(FATAL_ERROR \"This build tree is not built yet: run  cmake --build ${CMAKE_BINARY_DIR}  first, then install.\")
  endif()" COMPONENT game EXCLUDE_FROM_ALL)

install(TARGETS pebbledriftsaga_installed RUNTIME DESTINATION ${PDS_INSTALL_GAMESDIR} COMPONENT game EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/run/qlix1.fnt ${CMAKE_BINARY_DIR}/run/qlix1.qlx ${CMAKE_BINARY_DIR}/run/pal.qlx
              ${CMAKE_BINARY_DIR}/run/kelpo.qlx
        DESTINATION ${PDS_INSTALL_GAMEDATADIR} COMPONENT game EXCLUDE_FROM_ALL)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT game EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/installed/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pebbledriftsaga
        COMPONENT game EXCLUDE_FROM_ALL)

# The desktop entry and the manual page name the program and its files by the prefix
# it is installed under, which the install itself knows (a --prefix, or the package's
# /usr); the manual page and the changelog are compressed as Debian keeps them
# (gzip -9n: the same bytes at every build).
set(pds_game_files_code [=[
  set(PDS_GAME_PROGRAM "${CMAKE_INSTALL_PREFIX}/@PDS_INSTALL_GAMESDIR@/pebbledriftsaga")
  set(PDS_GAME_DATA "${CMAKE_INSTALL_PREFIX}/@PDS_INSTALL_GAMEDATADIR@")
  set(PDS_GAME_SHARE "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@")
  set(PROJECT_VERSION "@PROJECT_VERSION@")
  set(made "@CMAKE_BINARY_DIR@/installed")
  configure_file("@CMAKE_CURRENT_LIST_DIR@/pebbledriftsaga.desktop.in" "${made}/pebbledriftsaga.desktop" @ONLY)
  configure_file("@PROJECT_SOURCE_DIR@/docs/pebbledriftsaga.6.in" "${made}/pebbledriftsaga.6" @ONLY)
  foreach(file pebbledriftsaga.6 changelog)
    execute_process(COMMAND "@PDS_GZIP@" -9n -c "${made}/${file}" OUTPUT_FILE "${made}/${file}.gz"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${made}/${file}")
    endif()
  endforeach()
  file(INSTALL DESTINATION "${PDS_GAME_SHARE}/applications" TYPE FILE FILES "${made}/pebbledriftsaga.desktop")
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_MANDIR@/man6" TYPE FILE FILES "${made}/pebbledriftsaga.6.gz")
  file(INSTALL DESTINATION "${PDS_GAME_SHARE}/doc/pebbledriftsaga" TYPE FILE FILES "${made}/changelog.gz")
]=])
string(CONFIGURE "${pds_game_files_code}" pds_game_files_code @ONLY)
install(CODE "${pds_game_files_code}" COMPONENT game EXCLUDE_FROM_ALL)
