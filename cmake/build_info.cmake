# The build commit: first 7 hex digits of the source revision, "0000000"
# outside a git checkout. Taken at configure time.
set(VELMORA_BUILD_COMMIT "0000000")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE _rev OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _rc ERROR_QUIET)
  if(_rc EQUAL 0 AND _rev MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${_rev}" 0 7 VELMORA_BUILD_COMMIT)
  endif()
endif()
add_compile_definitions(VELMORA_BUILD_COMMIT="${VELMORA_BUILD_COMMIT}")
