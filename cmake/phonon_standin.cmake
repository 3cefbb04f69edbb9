# The stand-in phonon.dll of the 3D renderer's tests, one source built into
# variants: bin/phonon-<variant>/phonon.dll. Tests copy one into a lib folder.
set(_phonon_source ${CMAKE_SOURCE_DIR}/tools/phonon/phonon_standin.cpp)
set(VELMORA_PHONON_VARIANTS working no_entry fail_create fault_prime fault_process)
foreach(_v ${VELMORA_PHONON_VARIANTS})
  set(_target phonon_${_v})
  add_library(${_target} SHARED ${_phonon_source})
  string(TOUPPER ${_v} _define)
  target_compile_definitions(${_target} PRIVATE PHONON_${_define})
  target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${_target} PRIVATE -static -static-libgcc -static-libstdc++)
  set_target_properties(${_target} PROPERTIES PREFIX "" OUTPUT_NAME phonon
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/phonon-${_v}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/phonon-${_v})
endforeach()
