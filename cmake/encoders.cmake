# The encoder add-ons of the Windows program, each a DLL of ours in bin/lib:
#  velmora_mp3.dll: LAME 3.99.5 (registry package lame@1.2.4, deps/lame)
#  velmora_ogg.dll: libvorbis 1.3.3 and libogg (vorbis@0.2.2, ogg@1.2.6)
# The sources are fetched at configure time, pinned by SHA-256, never
# committed (cmake/npm_package.cmake). The engine loads the DLLs by full path
# on first use; without them MP3 and Ogg recordings fall back to WAV.
include(${CMAKE_SOURCE_DIR}/cmake/npm_package.cmake)

set(_enc_root ${CMAKE_BINARY_DIR}/_deps/encoders)
velmora_fetch_npm_package(lame 1.2.4 a2cb82bdb944eb852d31c2ab9f8c76ae2673a0ff800d4e46a72da39d2d586a21
                          ${_enc_root}/lame deps/lame/include deps/lame/libmp3lame)
velmora_fetch_npm_package(vorbis 0.2.2 e2478ad51b90368d43f3af125fc5a83519da77472b44b8c52672105586b0b035
                          ${_enc_root}/vorbis deps/libvorbis/include deps/libvorbis/lib)
velmora_fetch_npm_package(ogg 1.2.6 7433200826bb84d625523c2474caa5734c523f47b6f088e300b07878150170c8
                          ${_enc_root}/ogg deps/libogg/include deps/libogg/src)

set(_addon_dir ${CMAKE_BINARY_DIR}/bin/lib)
set(VELMORA_ENCODER_ADDONS velmora_mp3 velmora_ogg)

# ---- LAME ----
set(_lame ${_enc_root}/lame/deps/lame)
# Our own config for MinGW x64 (the package's Windows one targets MSVC).
file(WRITE ${_enc_root}/lame-config/config.h
"#define STDC_HEADERS 1
#define HAVE_STDINT_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_LIMITS_H 1
#define HAVE_ERRNO_H 1
#define HAVE_FCNTL_H 1
#define HAVE_STRCHR 1
#define HAVE_MEMCPY 1
#define HAVE_XMMINTRIN_H 1
#define MIN_ARCH_SSE 1
#define PROTOTYPES 1
#define USE_FAST_LOG 1
#define TAKEHIRO_IEEE754_HACK 1
#define LAME_LIBRARY_BUILD 1
#define PACKAGE \"lame\"
#define VERSION \"3.99.5\"
typedef float ieee754_float32_t;
typedef double ieee754_float64_t;
typedef long double ieee854_float80_t;
")
set(_lame_sources)
foreach(_f VbrTag bitstream encoder fft gain_analysis id3tag lame newmdct presets psymodel quantize quantize_pvt
        reservoir set_get tables takehiro util vbrquantize version vector/xmm_quantize_sub)
  list(APPEND _lame_sources ${_lame}/libmp3lame/${_f}.c)
endforeach()
add_library(velmora_lame OBJECT ${_lame_sources})
target_include_directories(velmora_lame PRIVATE ${_enc_root}/lame-config ${_lame}/include ${_lame}/libmp3lame
                           ${_lame}/libmp3lame/vector)
target_compile_definitions(velmora_lame PRIVATE HAVE_CONFIG_H NDEBUG)
target_compile_options(velmora_lame PRIVATE -w -O2 -msse2)

add_library(velmora_mp3 SHARED ${CMAKE_SOURCE_DIR}/platform/audio/addons/mp3_addon.cpp $<TARGET_OBJECTS:velmora_lame>)
target_include_directories(velmora_mp3 PRIVATE ${CMAKE_SOURCE_DIR} ${_lame}/include)

# ---- Ogg Vorbis ----
set(_ogg ${_enc_root}/ogg/deps/libogg)
set(_vorbis ${_enc_root}/vorbis/deps/libvorbis)
set(_vorbis_sources)
foreach(_f analysis bitrate block codebook envelope floor0 floor1 info lookup lpc lsp mapping0 mdct psy registry
        res0 sharedbook smallft synthesis vorbisenc window)
  list(APPEND _vorbis_sources ${_vorbis}/lib/${_f}.c)
endforeach()
add_library(velmora_vorbis OBJECT ${_ogg}/src/bitwise.c ${_ogg}/src/framing.c ${_vorbis_sources})
target_include_directories(velmora_vorbis PRIVATE ${_ogg}/include ${_vorbis}/include ${_vorbis}/lib)
target_compile_definitions(velmora_vorbis PRIVATE NDEBUG)
target_compile_options(velmora_vorbis PRIVATE -w -O2)

add_library(velmora_ogg SHARED ${CMAKE_SOURCE_DIR}/platform/audio/addons/ogg_addon.cpp $<TARGET_OBJECTS:velmora_vorbis>)
target_include_directories(velmora_ogg PRIVATE ${CMAKE_SOURCE_DIR} ${_ogg}/include ${_vorbis}/include)

foreach(_addon ${VELMORA_ENCODER_ADDONS})
  set_target_properties(${_addon} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${_addon_dir})
  target_link_libraries(${_addon} PRIVATE ${VELMORA_STATIC_LINK})
  target_link_options(${_addon} PRIVATE -Wl,--exclude-all-symbols)
endforeach()
