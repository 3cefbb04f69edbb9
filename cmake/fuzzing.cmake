# velmora_add_fuzzer(name SOURCES ... [DICT file] [SEEDS folder] [MAX_LEN n]):
# a libFuzzer target of portable code, native build only. libFuzzer needs
# clang while the native build compiles with g++, so the fuzzer is built by
# a command of its own and ctest runs it for a bounded time. Without a
# working clang fuzzer runtime (libclang-rt-14-dev) it is left out rather
# than breaking the build.
function(velmora_add_fuzzer name)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(F "" "DICT;SEEDS;MAX_LEN" "SOURCES" ${ARGN})
  find_program(VELMORA_CLANGXX clang++)
  if(VELMORA_CLANGXX AND NOT DEFINED VELMORA_CLANG_FUZZER_WORKS)
    set(_probe ${CMAKE_BINARY_DIR}/fuzz/probe.cpp)
    file(WRITE ${_probe} "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n")
    execute_process(
      COMMAND ${VELMORA_CLANGXX} -fsanitize=fuzzer,address,undefined ${_probe} -o ${_probe}.bin
      RESULT_VARIABLE _probe_rc OUTPUT_QUIET ERROR_QUIET)
    if(_probe_rc EQUAL 0)
      set(VELMORA_CLANG_FUZZER_WORKS ON CACHE INTERNAL "")
    else()
      set(VELMORA_CLANG_FUZZER_WORKS OFF CACHE INTERNAL "")
    endif()
  endif()
  if(NOT VELMORA_CLANGXX OR NOT VELMORA_CLANG_FUZZER_WORKS)
    message(WARNING "clang++ cannot link libFuzzer targets: ${name} is not built")
    return()
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 8192)
  endif()
  set(_bin ${CMAKE_BINARY_DIR}/bin/${name})
  set(_headers)
  foreach(_s ${F_SOURCES})
    get_filename_component(_dir ${_s} DIRECTORY)
    file(GLOB _h ${_dir}/*.h)
    list(APPEND _headers ${_h})
  endforeach()
  list(REMOVE_DUPLICATES _headers)
  add_custom_command(
    OUTPUT ${_bin}
    COMMAND ${VELMORA_CLANGXX} -std=c++20 -g -O1 -fno-omit-frame-pointer
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -I${CMAKE_SOURCE_DIR} ${F_SOURCES} -o ${_bin}
    DEPENDS ${F_SOURCES} ${_headers}
    COMMENT "Building ${name} with clang++"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${_bin})

  set(_work ${CMAKE_BINARY_DIR}/fuzz/${name})
  file(MAKE_DIRECTORY ${_work}/corpus)
  set(_args -max_total_time=25 -timeout=10 -rss_limit_mb=2048 -max_len=${F_MAX_LEN})
  if(F_DICT)
    list(APPEND _args -dict=${F_DICT})
  endif()
  add_test(NAME ${name}
    COMMAND ${_bin} ${_args} -artifact_prefix=${_work}/ ${_work}/corpus ${F_SEEDS}
    WORKING_DIRECTORY ${_work})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
endfunction()
