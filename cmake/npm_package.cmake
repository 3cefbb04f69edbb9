# velmora_fetch_npm_package(<package> <version> <sha256> <dest> <path>...):
# makes the given paths of a registry package's tarball (relative to its
# package/ folder, files or folders) available under <dest>, fetched at
# configure time with `npm pack` (a download only: nothing is installed and
# no package script runs) and checked against the pinned SHA-256 before
# anything is unpacked. Nothing of it is committed. Once unpacked,
# re-configures use the copy in the build tree and do not fetch again.
function(velmora_fetch_npm_package package version sha256 dest)
  set(_paths ${ARGN})
  set(_stamp ${dest}/.velmora-${package}-${version}-${sha256})
  if(EXISTS ${_stamp})
    return()
  endif()
  set(_root ${CMAKE_BINARY_DIR}/_deps/npm)
  set(_tarball ${_root}/${package}-${version}.tgz)
  file(MAKE_DIRECTORY ${_root})

  # A tarball left by an earlier run is reused when its digest still holds.
  set(_have FALSE)
  if(EXISTS ${_tarball})
    file(SHA256 ${_tarball} _digest)
    if(_digest STREQUAL sha256)
      set(_have TRUE)
    else()
      file(REMOVE ${_tarball})
    endif()
  endif()
  if(NOT _have)
    find_program(VELMORA_NPM npm)
    if(NOT VELMORA_NPM)
      message(FATAL_ERROR "npm is needed once to fetch ${package}@${version} (apt-get install npm)")
    endif()
    message(STATUS "Fetching ${package}@${version}")
    execute_process(
      COMMAND ${VELMORA_NPM} pack ${package}@${version} --ignore-scripts --silent --pack-destination ${_root}
      WORKING_DIRECTORY ${_root}
      RESULT_VARIABLE _result
      OUTPUT_VARIABLE _output
      ERROR_VARIABLE _error)
    if(NOT _result EQUAL 0 OR NOT EXISTS ${_tarball})
      message(FATAL_ERROR "Fetching ${package}@${version} failed:\n${_output}${_error}")
    endif()
    file(SHA256 ${_tarball} _digest)
    if(NOT _digest STREQUAL sha256)
      file(REMOVE ${_tarball})
      message(FATAL_ERROR "${package}@${version}: digest ${_digest} is not the pinned one")
    endif()
  endif()

  set(_unpack ${_root}/unpack-${package})
  file(REMOVE_RECURSE ${_unpack} ${dest})
  set(_patterns)
  foreach(_p ${_paths})
    list(APPEND _patterns package/${_p})
  endforeach()
  file(ARCHIVE_EXTRACT INPUT ${_tarball} DESTINATION ${_unpack} PATTERNS ${_patterns})
  file(MAKE_DIRECTORY ${dest})
  foreach(_p ${_paths})
    if(NOT EXISTS ${_unpack}/package/${_p})
      message(FATAL_ERROR "${_tarball} holds no ${_p}")
    endif()
    get_filename_component(_parent ${dest}/${_p} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(RENAME ${_unpack}/package/${_p} ${dest}/${_p})
  endforeach()
  file(REMOVE_RECURSE ${_unpack})
  file(TOUCH ${_stamp})
endfunction()
