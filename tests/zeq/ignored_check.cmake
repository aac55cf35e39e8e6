# The guard's checks are [[nodiscard]]: an operation that drops a check's answer (and so would go
# on after a refusal) does not compile cleanly. A unit that ignores a check's answer fails with
# every warning an error; the same unit that returns on it compiles.
#   cmake -DCXX_COMPILER=c++ -DSOURCE_DIR=DIR -DWORK_DIR=DIR -P tests/zeq/ignored_check.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
set(checks
    "__zeq_buffer_passes(buff)"
    "__zeq_sprite_passes(sys, 0)"
    "__zeq_require(buff != nullptr, __zeq_err_nullparm)"
    "__zeq_screen_ready()")
foreach(check ${checks})
  foreach(use dropped returned)
    if(use STREQUAL "dropped")
      set(body "${check};")
    else()
      set(body "if (!${check}) return;")
    endif()
    set(source ${WORK_DIR}/check_${use}.cpp)
    file(WRITE ${source} "#include \"zeq/misc_private.h\"\nvoid operation(const buffer_rec* buff, const sprite_system* sys) {\n  (void)buff, (void)sys;\n  ${body}\n}\n")
    execute_process(
      COMMAND ${CXX_COMPILER} -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I${SOURCE_DIR} ${source}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(use STREQUAL "dropped" AND status EQUAL 0)
      message(FATAL_ERROR "Dropping the answer of ${check} compiles without a warning")
    endif()
    if(use STREQUAL "returned" AND NOT status EQUAL 0)
      message(FATAL_ERROR "Returning on ${check} does not compile:\n${output}")
    endif()
  endforeach()
endforeach()
message("Every check's dropped answer is a compiler warning.")
