/* The interface between the engine and its encoder add-ons (lib\velmora_mp3.dll,
 * lib\velmora_ogg.dll): each add-on exports VelmoraGetEncoderAddon, which
 * returns its table of functions for the asked version, or null. Plain C, so
 * the add-ons carry no C++ runtime across the boundary.
 *
 * Threads: open and begin run on the thread starting the encoder, the
 * others on that encoder's writer thread; one state is never used by two
 * threads at once. */
#ifndef VELMORA_ENCODER_ADDON_API_H
#define VELMORA_ENCODER_ADDON_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VELMORA_ENCODER_ADDON_VERSION 1

/* Errors of open. */
#define VELMORA_ADDON_BAD_OPTIONS 1 /* an option the add-on does not know, or a bad value */
#define VELMORA_ADDON_BAD_FORMAT 2  /* a rate or channel count the format cannot hold */
#define VELMORA_ADDON_NO_MEMORY 3

/* Appends bytes to the file; 1 when all of them were written, 0 otherwise. */
typedef int (*VelmoraAddonWrite)(void* context, const void* data, size_t bytes);

typedef struct VelmoraEncoderAddon {
    uint32_t version;
    const char* format; /* "mp3", "ogg" */
    /* Reads the option text (null or empty: the defaults) into the encoder's
     * own settings; nothing in it is ever run. Null with *error on failure. */
    void* (*open)(const char* options, int sampleRate, int channels, int* error);
    /* Writes the stream's headers, if any. 0 when a write failed. */
    int (*begin)(void* state, VelmoraAddonWrite write, void* context);
    /* Encodes interleaved float frames; each write call is whole frames or
     * pages. 0 when a write failed. */
    int (*encode)(void* state, const float* pcm, int frames, VelmoraAddonWrite write, void* context);
    /* Flushes what is buffered and ends the stream. 0 when a write failed. */
    int (*finish)(void* state, VelmoraAddonWrite write, void* context);
    /* After finish (or after a failed write): bytes to put over the start of
     * the file (an MP3 info frame); returns their count, 0 for none. */
    size_t (*header_update)(void* state, void* buffer, size_t capacity);
    void (*close)(void* state);
} VelmoraEncoderAddon;

typedef const VelmoraEncoderAddon* (*VelmoraGetEncoderAddonProc)(uint32_t version);

#ifdef __cplusplus
}
#endif

#endif
