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
# (native build only); run by bench.sh, not by ctest.
function(velmora_add_benchmark name)
  if(WIN32 OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_options(${name} PRIVATE -O2)
endfunction()
