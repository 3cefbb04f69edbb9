# GoogleTest: Debian's sources, built for whichever target this build has.
if(WIN32)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
else()
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
endif()

# velmora_add_test(name [FOREGROUND] SOURCES ... LIBS ...): one test
# executable, one ctest entry. Under the Windows build ctest runs it through
# Wine, at a lower priority unless FOREGROUND: the tests that play into the
# sound sink (FOREGROUND) then keep their real-time pace beside the others.
function(velmora_add_test name)
  cmake_parse_arguments(T "FOREGROUND" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(WIN32)
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gmock gtest_main ${VELMORA_STATIC_LINK})
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  find_program(VELMORA_NICE nice)
  if(WIN32 AND NOT T_FOREGROUND AND VELMORA_NICE)
    add_test(NAME ${name} COMMAND ${VELMORA_NICE} -n 10 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>
             --gtest_brief=1)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# velmora_add_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program
# (native build only); run by bench.sh, not by ctest. Only bench.sh's build
# without sanitizers makes them: under ASan their figures would mean nothing,
# and the test command's build would spend minutes compiling them for nothing.
function(velmora_add_benchmark name)
  if(WIN32 OR NOT benchmark_FOUND OR VELMORA_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_options(${name} PRIVATE -O2)
endfunction()

# How long each fuzzer's ctest entry runs. The test command keeps it short:
# a regression near the seeds shows within seconds. bench.sh configures its
# own build with a long run for the search further out.
set(VELMORA_FUZZ_SECONDS 10 CACHE STRING "seconds each fuzzer runs under ctest")

# velmora_add_fuzzer(name SOURCES ... [DEPENDS ...] [INCLUDES ...] [DICT file]
#                    [SEEDS dir] [MAX_LEN n]): a libFuzzer program built with
# clang++ (the native build compiles with g++), and a ctest entry that runs it
# for VELMORA_FUZZ_SECONDS from its seeds. Native build only; left out when
# clang++ cannot link fuzzers.
function(velmora_add_fuzzer name)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(F "" "DICT;SEEDS;MAX_LEN" "SOURCES;DEPENDS;INCLUDES" ${ARGN})
  find_program(VELMORA_CLANGXX clang++)
  if(VELMORA_CLANGXX AND NOT DEFINED VELMORA_CLANG_FUZZER_WORKS)
    # The fuzzer runtime comes in libclang-rt-14-dev.
    set(_probe ${CMAKE_BINARY_DIR}/fuzz/probe.cpp)
    file(WRITE ${_probe} "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n")
    execute_process(COMMAND ${VELMORA_CLANGXX} -fsanitize=fuzzer,address,undefined ${_probe} -o ${_probe}.bin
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
  # The headers beside the sources rebuild the fuzzer too.
  foreach(_s ${F_SOURCES})
    get_filename_component(_dir ${_s} DIRECTORY)
    file(GLOB _h ${_dir}/*.h)
    list(APPEND F_DEPENDS ${_h})
  endforeach()
  set(_bin ${CMAKE_BINARY_DIR}/bin/${name})
  set(_includes -I${CMAKE_SOURCE_DIR})
  foreach(_i ${F_INCLUDES})
    list(APPEND _includes -I${_i})
  endforeach()
  add_custom_command(
    OUTPUT ${_bin}
    COMMAND ${VELMORA_CLANGXX} -std=c++20 -g -O1 -fno-omit-frame-pointer
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            ${_includes} ${F_SOURCES} -o ${_bin}
    DEPENDS ${F_SOURCES} ${F_DEPENDS}
    COMMENT "Building ${name} with clang++"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${_bin})
  set(_work ${CMAKE_BINARY_DIR}/fuzz/${name})
  file(MAKE_DIRECTORY ${_work}/corpus)
  set(_dict)
  if(F_DICT)
    set(_dict -dict=${F_DICT})
  endif()
  add_test(NAME ${name}
    COMMAND ${_bin} -max_total_time=${VELMORA_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=${F_MAX_LEN} ${_dict}
            -artifact_prefix=${_work}/ ${_work}/corpus ${F_SEEDS}
    WORKING_DIRECTORY ${_work})
  math(EXPR _timeout "${VELMORA_FUZZ_SECONDS} + 110")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${_timeout} LABELS fuzz)
endfunction()
