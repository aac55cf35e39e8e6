# The library's reference for the install (share/doc/zeq/html/): the pages scripts/docs
# makes (docs/site/make-reference: the units, the guide, the cheatsheet and the search),
# made by the build into reference/ of the build folder. Here a Doxygen warning or a
# failed check of the pages is reported and the build goes on; scripts/docs fails on it.
# Without Doxygen or node the package has no reference.
find_package(Doxygen QUIET)
find_program(ZEQ_NODE node)
if(NOT DOXYGEN_FOUND OR NOT ZEQ_NODE)
  message(STATUS "The library's reference is not made: it needs Doxygen and node")
  return()
endif()
file(GLOB ZEQ_REFERENCE_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/site/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/reference/html/index.html
  COMMAND ${CMAKE_COMMAND} -E env DOXYGEN=${DOXYGEN_EXECUTABLE} NODE=${ZEQ_NODE}
          ${PROJECT_SOURCE_DIR}/docs/site/make-reference --lenient ${CMAKE_BINARY_DIR}/reference
  DEPENDS ${ZEQ_PUBLIC_HEADERS} ${ZEQ_REFERENCE_PAGES} ${PROJECT_SOURCE_DIR}/Doxyfile
          ${PROJECT_SOURCE_DIR}/docs/doxygen-layout.xml ${PROJECT_SOURCE_DIR}/docs/doxygen-extra.css
  COMMENT "Making the library's reference"
  VERBATIM)
add_custom_target(zeq_reference ALL DEPENDS ${CMAKE_BINARY_DIR}/reference/html/index.html)
install(DIRECTORY ${CMAKE_BINARY_DIR}/reference/html/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zeq/html
        COMPONENT zeq)
