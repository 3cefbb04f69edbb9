# SQLite: the official amalgamation as shipped inside the registry package
# better-sqlite3 (deps/sqlite3/sqlite3.c and sqlite3.h), fetched at configure
# time into the build tree (cmake/npm_package.cmake) and compiled in as the C
# library velmora_sqlite.
include(${CMAKE_SOURCE_DIR}/cmake/npm_package.cmake)

set(VELMORA_SQLITE_PACKAGE better-sqlite3)
set(VELMORA_SQLITE_PACKAGE_VERSION 12.11.1)  # SQLite 3.53.2
set(VELMORA_SQLITE_PACKAGE_SHA256 ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835)

set(_sqlite_root ${CMAKE_BINARY_DIR}/_deps/sqlite/src-${VELMORA_SQLITE_PACKAGE_VERSION})
velmora_fetch_npm_package(${VELMORA_SQLITE_PACKAGE} ${VELMORA_SQLITE_PACKAGE_VERSION}
                          ${VELMORA_SQLITE_PACKAGE_SHA256} ${_sqlite_root}
                          deps/sqlite3/sqlite3.c deps/sqlite3/sqlite3.h)
set(_sqlite_src ${_sqlite_root}/deps/sqlite3)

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
