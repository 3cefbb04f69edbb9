include(${CMAKE_SOURCE_DIR}/cmake/sqlite.cmake)
# The Windows program: every source of the program's own folders goes into
# one static library, so that unit tests link exactly what the program runs.
# Folders are globbed: a new module needs no edit here.

# Windows parts of the platform layer (our audio engine, screen-reader kit...).
# The portable parts (dsp/, tags/) are libraries of their own, and so are
# the podcast readers in online/feeds/.
file(GLOB_RECURSE _platform_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/platform/*.c)
list(FILTER _platform_sources EXCLUDE REGEX "/platform/(dsp|tags|audio/addons)/")
if(_platform_sources)
  add_library(velmora_platform STATIC ${_platform_sources})
  target_include_directories(velmora_platform PUBLIC ${CMAKE_SOURCE_DIR})
  set(_platform_scope PUBLIC)
else()
  add_library(velmora_platform INTERFACE)
  set(_platform_scope INTERFACE)
endif()

file(GLOB_RECURSE _app_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/foundation/*.cpp
  ${CMAKE_SOURCE_DIR}/playback/*.cpp
  ${CMAKE_SOURCE_DIR}/shell/*.cpp
  ${CMAKE_SOURCE_DIR}/online/*.cpp)
list(FILTER _app_sources EXCLUDE REGEX "/shell/entry\\.cpp$|/online/feeds/")
add_library(velmora_core STATIC ${_app_sources})
target_include_directories(velmora_core PUBLIC ${CMAKE_SOURCE_DIR})

# Every portable library defined so far is linked in.
set(_portable)
foreach(_lib velmora_fft velmora_resample velmora_wsola velmora_speech_stretch velmora_phase_vocoder
        velmora_effects velmora_center_cancel velmora_convolution velmora_tag_blocks velmora_tag_parse velmora_flac_encoder velmora_midi velmora_feeds)
  if(TARGET ${_lib})
    list(APPEND _portable ${_lib})
  endif()
endforeach()
set(VELMORA_SYSTEM_LIBS ole32 oleaut32 uuid shell32 shlwapi comctl32 comdlg32 crypt32 advapi32
    user32 gdi32 winmm wininet winhttp bcrypt mfplat mfreadwrite mfuuid mf propsys ksuser avrt version)
target_link_libraries(velmora_platform ${_platform_scope} ${_portable})
target_link_libraries(velmora_core PUBLIC velmora_platform ${_portable} ${VELMORA_SYSTEM_LIBS})
if(TARGET velmora_sqlite)
  target_link_libraries(velmora_core PUBLIC velmora_sqlite)
endif()

enable_language(RC)
# The resource compiler's includes are not tracked: every file of resources/
# and the command ids are named as the script's dependencies.
file(GLOB _resource_parts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/velmora.rc PROPERTIES
  OBJECT_DEPENDS "${_resource_parts};${CMAKE_SOURCE_DIR}/shell/command_ids.h")
add_executable(Velmora WIN32 ${CMAKE_SOURCE_DIR}/shell/entry.cpp ${CMAKE_SOURCE_DIR}/resources/velmora.rc)
target_link_libraries(Velmora PRIVATE velmora_core ${VELMORA_STATIC_LINK})
target_link_options(Velmora PRIVATE -municode -mwindows)
set_target_properties(Velmora PROPERTIES OUTPUT_NAME Velmora)

include(${CMAKE_SOURCE_DIR}/cmake/encoders.cmake)
add_dependencies(Velmora ${VELMORA_ENCODER_ADDONS})

# Test stand-ins and fixture makers (tools/*.cpp, one program each).
file(GLOB _tools CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
foreach(_t ${_tools})
  get_filename_component(_name ${_t} NAME_WE)
  add_executable(${_name} ${_t})
  target_link_libraries(${_name} PRIVATE velmora_core ${VELMORA_STATIC_LINK})
  target_link_options(${_name} PRIVATE -municode)
endforeach()

include(${CMAKE_SOURCE_DIR}/cmake/phonon_standin.cmake)

# Unit tests: tests/unit/<name>_test.cpp, one program each, linked against
# the whole program. Each runs in a folder of its own, since the program
# keeps its files beside the executable.
file(GLOB _unit_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*_test.cpp)
# The headers every unit test includes, compiled once for them all: they
# were a third of each test's compile.
add_library(velmora_test_headers STATIC ${CMAKE_SOURCE_DIR}/tests/unit/test_headers.cpp)
target_link_libraries(velmora_test_headers PRIVATE velmora_core gtest gmock gtest_main)
target_precompile_headers(velmora_test_headers PRIVATE
  <gtest/gtest.h> <windows.h> <commctrl.h> <string> <vector> <thread> <fstream> <atomic> <cmath>
  <sstream> <functional> <chrono> <algorithm> <map> <memory>)
foreach(_t ${_unit_tests})
  get_filename_component(_name ${_t} NAME_WE)
  # Tests that play into the sink or show top-level windows of the main
  # class declare it in their first line: "// uses: desktop_and_sink".
  file(STRINGS ${_t} _first LIMIT_COUNT 1)
  if(_first MATCHES "uses: desktop_and_sink")
    velmora_add_test(${_name} FOREGROUND SOURCES ${_t} LIBS velmora_core)
    set_tests_properties(${_name} PROPERTIES RESOURCE_LOCK desktop_and_sink)
  else()
    velmora_add_test(${_name} SOURCES ${_t} LIBS velmora_core)
  endif()
  # Tests that load the program's menu or dialogs from their own resources
  # say so in the same line: "// uses: desktop_and_sink, resources".
  if(_first MATCHES "uses:.*resources")
    target_sources(${_name} PRIVATE ${CMAKE_SOURCE_DIR}/resources/velmora.rc)
  endif()
  target_precompile_headers(${_name} REUSE_FROM velmora_test_headers)
  # Through a precompiled header GCC 12 no longer sees MinGW's wchar.h and
  # the string headers as system headers, and warns falsely on their inline
  # copies.
  target_compile_options(${_name} PRIVATE -Wno-array-bounds -Wno-stringop-overread)
  set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${_name})
  # Tests that record through the encoder add-ons get them in their lib folder.
  file(STRINGS ${_t} _needs LIMIT_COUNT 3 REGEX "uses:.*encoder_addons")
  # Copied whenever an add-on is built again, not only when the test is.
  if(_needs)
    set(_copies)
    foreach(_addon ${VELMORA_ENCODER_ADDONS})
      set(_copy ${CMAKE_BINARY_DIR}/tests/${_name}/lib/${_addon}${CMAKE_SHARED_LIBRARY_SUFFIX})
      add_custom_command(OUTPUT ${_copy}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/${_name}/lib
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${_addon}> ${_copy}
        DEPENDS ${_addon})
      list(APPEND _copies ${_copy})
    endforeach()
    add_custom_target(${_name}_addons DEPENDS ${_copies})
    add_dependencies(${_name} ${_name}_addons)
  endif()
endforeach()

# The slow feed's two minutes are spent waiting: started first, it runs
# beside the rest instead of after them.
if(TEST podcast_slow_feed_test)
  set_tests_properties(podcast_slow_feed_test PROPERTIES COST 10000)
endif()

# Every dialog's layout is checked again on displays scaled to 150 % and
# 200 %, each run in a Wine prefix and on a screen of its own
# (tools/at-dpi.sh); the two share that prefix, one at a time.
if(TEST dialogs_layout_test)
  foreach(_dpi 144 192)
    add_test(NAME dialogs_layout_test_${_dpi}dpi
             COMMAND ${CMAKE_SOURCE_DIR}/tools/at-dpi.sh ${_dpi} ${CMAKE_CROSSCOMPILING_EMULATOR}
                     $<TARGET_FILE:dialogs_layout_test> --gtest_brief=1)
    set_tests_properties(dialogs_layout_test_${_dpi}dpi PROPERTIES TIMEOUT 300 RESOURCE_LOCK dpi_prefix)
  endforeach()
endif()

# The update test shows the update progress dialog, so it carries its
# template.
if(TARGET update_flow_test)
  target_sources(update_flow_test PRIVATE ${CMAKE_SOURCE_DIR}/resources/update_progress.rc)
endif()
# The 3D audio tests (and the stages' tests) copy a stand-in phonon.dll next
# to themselves.
foreach(_t ${_unit_tests})
  get_filename_component(_name ${_t} NAME_WE)
  if(_name MATCHES "^spatial_|^effect_stages_")
    foreach(_v ${VELMORA_PHONON_VARIANTS})
      add_dependencies(${_name} phonon_${_v})
    endforeach()
  endif()
endforeach()

# End-to-end tests: tests/e2e/test_*.py drive the real Velmora.exe.
find_program(PYTHON3 python3 REQUIRED)
file(GLOB _e2e CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
foreach(_t ${_e2e})
  get_filename_component(_name ${_t} NAME_WE)
  add_test(NAME e2e_${_name} COMMAND ${PYTHON3} ${_t})
  # One desktop and one sound sink for all: end-to-end tests never overlap.
  set_tests_properties(e2e_${_name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK desktop_and_sink
    ENVIRONMENT "VELMORA_BIN=${CMAKE_BINARY_DIR}/bin;PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/e2e")
endforeach()

# The path real Windows takes (the output waits on the device's event)
# exercised under Wine too: the engine's playback, seek, pause and
# device-switch tests, the engine tool's playback and switch, and the
# program's own playback, tempo and device-switch runs again with
# VELMORA_WINDOWS_PATH=1 (platform/audio/wine_path.h).
foreach(_name audio_engine_test transport_test output_devices_test)
  add_test(NAME ${_name}_windows_path COMMAND ${_name} --gtest_brief=1)
  set_tests_properties(${_name}_windows_path PROPERTIES TIMEOUT 300 RESOURCE_LOCK desktop_and_sink
    ENVIRONMENT "VELMORA_WINDOWS_PATH=1")
endforeach()
foreach(_name test_engine_playback test_engine_devices test_playback_handover test_tempo_algorithms
    test_device_switches)
  add_test(NAME e2e_${_name}_windows_path COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tests/e2e/${_name}.py)
  set_tests_properties(e2e_${_name}_windows_path PROPERTIES TIMEOUT 300 RESOURCE_LOCK desktop_and_sink
    ENVIRONMENT "VELMORA_BIN=${CMAKE_BINARY_DIR}/bin;PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/e2e;VELMORA_WINDOWS_PATH=1")
endforeach()

# The stand-in for the video player library that tests load.
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/mpv_standin ${CMAKE_BINARY_DIR}/tools/mpv_standin)
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/menu_reader ${CMAKE_BINARY_DIR}/tools/menu_reader)

# The tests that run the downloader find our stand-in (tools/ytdlp_standin.cpp)
# built in bin/.
foreach(_user ytdlp_runner_test youtube_search_test youtube_dialog_test youtube_playback_test Velmora)
  if(TARGET ${_user} AND TARGET ytdlp_standin)
    add_dependencies(${_user} ytdlp_standin)
  endif()
endforeach()
