# Each public header of the library compiled alone, included twice, as C99 and as C++20,
# every warning an error: the headers are C headers that C++ programs include too, and a
# header that needs another one first, or lacks its include guard, fails here.
#   cmake -DC_COMPILER=cc -DCXX_COMPILER=c++ -DSOURCE_DIR=DIR -DWORK_DIR=DIR
#         -DHEADERS="DIR/zeq/kb.h;..." -P tests/zeq/public_headers.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
set(failed "")
foreach(header ${HEADERS})
  get_filename_component(name ${header} NAME_WE)
  set(source ${WORK_DIR}/${name}_alone.c)
  file(WRITE ${source} "#include \"zeq/${name}.h\"\n#include \"zeq/${name}.h\"\n")
  foreach(language C CXX)
    if(language STREQUAL "C")
      set(command ${C_COMPILER} -std=c99 -x c)
    else()
      set(command ${CXX_COMPILER} -std=c++20 -x c++)
    endif()
    execute_process(
      COMMAND ${command} -Wall -Wextra -Werror -pedantic -fsyntax-only -I${SOURCE_DIR} ${source}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message("zeq/${name}.h does not compile alone as ${language}:\n${output}")
      list(APPEND failed "${name}.h (${language})")
    endif()
  endforeach()
endforeach()
list(LENGTH HEADERS count)
if(failed)
  message(FATAL_ERROR "Headers that fail: ${failed}")
endif()
message("All ${count} public headers compile alone as C99 and as C++20.")
