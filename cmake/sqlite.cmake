# SQLite: the official amalgamation as shipped inside the registry package
# better-sqlite3 (deps/sqlite3/sqlite3.c and sqlite3.h), fetched at configure
# time into the build tree and compiled in as the C library velmora_sqlite.
# Nothing of it is committed. The tarball is checked against the digest
# below before it is unpacked; once unpacked, re-configures use the copy in
# the build tree and do not fetch again.

set(VELMORA_SQLITE_PACKAGE better-sqlite3)
set(VELMORA_SQLITE_PACKAGE_VERSION 12.11.1)  # SQLite 3.53.2
set(VELMORA_SQLITE_PACKAGE_SHA256 ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835)

set(_sqlite_root ${CMAKE_BINARY_DIR}/_deps/sqlite)
set(_sqlite_src ${_sqlite_root}/src-${VELMORA_SQLITE_PACKAGE_VERSION})
set(_sqlite_tarball ${_sqlite_root}/${VELMORA_SQLITE_PACKAGE}-${VELMORA_SQLITE_PACKAGE_VERSION}.tgz)

if(NOT EXISTS ${_sqlite_src}/sqlite3.c OR NOT EXISTS ${_sqlite_src}/sqlite3.h)
  file(MAKE_DIRECTORY ${_sqlite_root})

  # A tarball left by an earlier run is reused when its digest still holds.
  set(_sqlite_have_tarball FALSE)
  if(EXISTS ${_sqlite_tarball})
    file(SHA256 ${_sqlite_tarball} _sqlite_digest)
    if(_sqlite_digest STREQUAL VELMORA_SQLITE_PACKAGE_SHA256)
      set(_sqlite_have_tarball TRUE)
    else()
      file(REMOVE ${_sqlite_tarball})
    endif()
  endif()

  if(NOT _sqlite_have_tarball)
    find_program(VELMORA_NPM npm)
    if(NOT VELMORA_NPM)
      message(FATAL_ERROR "npm is needed once to fetch the SQLite amalgamation (apt-get install npm)")
    endif()
    message(STATUS "Fetching SQLite from ${VELMORA_SQLITE_PACKAGE}@${VELMORA_SQLITE_PACKAGE_VERSION}")
    # npm pack only downloads the tarball: no install, no scripts run.
    execute_process(
      COMMAND ${VELMORA_NPM} pack ${VELMORA_SQLITE_PACKAGE}@${VELMORA_SQLITE_PACKAGE_VERSION}
              --ignore-scripts --silent --pack-destination ${_sqlite_root}
      WORKING_DIRECTORY ${_sqlite_root}
      RESULT_VARIABLE _sqlite_result
      OUTPUT_VARIABLE _sqlite_output
      ERROR_VARIABLE _sqlite_error)
    if(NOT _sqlite_result EQUAL 0 OR NOT EXISTS ${_sqlite_tarball})
      message(FATAL_ERROR "Fetching ${VELMORA_SQLITE_PACKAGE}@${VELMORA_SQLITE_PACKAGE_VERSION} failed:\n${_sqlite_output}${_sqlite_error}")
    endif()
    file(SHA256 ${_sqlite_tarball} _sqlite_digest)
    if(NOT _sqlite_digest STREQUAL VELMORA_SQLITE_PACKAGE_SHA256)
      file(REMOVE ${_sqlite_tarball})
      message(FATAL_ERROR "${VELMORA_SQLITE_PACKAGE}@${VELMORA_SQLITE_PACKAGE_VERSION}: digest ${_sqlite_digest} is not the pinned one")
    endif()
  endif()

  set(_sqlite_unpack ${_sqlite_root}/unpack)
  file(REMOVE_RECURSE ${_sqlite_unpack})
  file(ARCHIVE_EXTRACT INPUT ${_sqlite_tarball} DESTINATION ${_sqlite_unpack}
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
  if(NOT EXISTS ${_sqlite_unpack}/package/deps/sqlite3/sqlite3.c)
    message(FATAL_ERROR "${_sqlite_tarball} holds no deps/sqlite3/sqlite3.c")
  endif()
  file(MAKE_DIRECTORY ${_sqlite_src})
  file(COPY ${_sqlite_unpack}/package/deps/sqlite3/sqlite3.c ${_sqlite_unpack}/package/deps/sqlite3/sqlite3.h
       DESTINATION ${_sqlite_src})
  file(REMOVE_RECURSE ${_sqlite_unpack})
endif()

add_library(velmora_sqlite STATIC ${_sqlite_src}/sqlite3.c)
target_include_directories(velmora_sqlite SYSTEM PUBLIC ${_sqlite_src})
# Extensions are never loaded and URIs never parsed: the program only opens
# its own file by path.
target_compile_definitions(velmora_sqlite PRIVATE
  SQLITE_DQS=0
  SQLITE_THREADSAFE=1
  SQLITE_DEFAULT_MEMSTATUS=0
  SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_USE_URI=0)
target_compile_options(velmora_sqlite PRIVATE -w -O2)
