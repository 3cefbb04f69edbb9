// Velmora's own audio engine: the calls, flags, attribute ids and error codes
// that the player is written against.
//
// Threads. Every function may be called from any thread: the UI thread,
// worker threads, the mixing thread and inside the engine's callbacks
// (stream procedures, sample processors, syncs), unless its comment says
// otherwise. The last error is kept per thread: BASS_ErrorGetCode tells the
// calling thread about its own last call. Handles are never reused within a
// run; a call on an unknown or freed handle fails with BASS_ERROR_HANDLE and
// changes nothing.
//
// Never from the mixing thread or a callback (they wait for the mixing
// thread or tear it down): BASS_Init, BASS_Free. Everything else is safe
// there; calls that take a channel's processing lock (SetPosition,
// SetDSP/RemoveDSP, SetFX/RemoveFX, GetData) are re-entrant on the thread
// that holds it, so a callback may call them on its own channel.
//
// What the engine never does on the mixing thread: wait for the UI thread,
// allocate buffers that grow with the playback buffer (the rings are sized
// when a channel starts playing), or hold the handle table lock while a
// callback runs.
#pragma once

#include <windows.h>

#include <cstdint>

typedef uint64_t QWORD;
typedef DWORD HSTREAM;     // a stream (decoding or played)
typedef DWORD HSYNC;       // a sync registration
typedef DWORD HDSP;        // a sample processor registration
typedef DWORD HFX;         // an effect on a channel
typedef DWORD HPLUGIN;     // a loaded plug-in
typedef DWORD HSOUNDFONT;  // a MIDI SoundFont
typedef DWORD HENCODE;     // an encoder

// ---- Error codes (BASS_ErrorGetCode) ----
#define BASS_OK 0
#define BASS_ERROR_MEM 1        // out of memory
#define BASS_ERROR_FILEOPEN 2   // the file or URL could not be opened
#define BASS_ERROR_DRIVER 3     // no usable output driver
#define BASS_ERROR_HANDLE 5     // unknown or freed handle
#define BASS_ERROR_FORMAT 6     // sample format not supported
#define BASS_ERROR_POSITION 7   // position out of range or not seekable
#define BASS_ERROR_INIT 8       // BASS_Init has not succeeded
#define BASS_ERROR_START 9      // output could not be started
#define BASS_ERROR_SSL 10       // TLS not available
#define BASS_ERROR_ALREADY 14   // already initialised
#define BASS_ERROR_ILLTYPE 19   // unknown attribute, sync, tag or FX type
#define BASS_ERROR_ILLPARAM 20  // an argument is invalid
#define BASS_ERROR_NO3D 21      // no 3D support
#define BASS_ERROR_DEVICE 23    // no such device
#define BASS_ERROR_NOPLAY 24    // the channel is not playing
#define BASS_ERROR_NOTAVAIL 37  // the requested data or feature is not available
#define BASS_ERROR_DECODE 38    // the channel is a decoding channel (cannot be played)
#define BASS_ERROR_NONET 32     // no network connection
#define BASS_ERROR_CREATE 33    // a file could not be created or written
#define BASS_ERROR_TIMEOUT 40   // the connection timed out
#define BASS_ERROR_FILEFORM 41  // file or stream format not recognised / not available
#define BASS_ERROR_SPEAKER 42   // speaker layout not available
#define BASS_ERROR_CODEC 44     // the format is known but no decoder is available
#define BASS_ERROR_ENDED 45     // the channel has ended
#define BASS_ERROR_BUSY 46      // the device is busy
#define BASS_ERROR_UNKNOWN -1   // anything else

// ---- Configuration (BASS_SetConfig / BASS_SetConfigPtr) ----
#define BASS_CONFIG_BUFFER 0  // playback buffer length, ms (10..5000; default 500)
#define BASS_CONFIG_UPDATEPERIOD \
    1                               // ms between playback buffer refills (5..500; default 100); kept, but the
                                    // engine refills each buffer as soon as it runs low
#define BASS_CONFIG_CURVE_VOL 7     // non-zero: BASS_ATTRIB_VOL follows a logarithmic curve
#define BASS_CONFIG_NET_TIMEOUT 11  // URL connection time-out, ms
#define BASS_CONFIG_NET_BUFFER 12   // URL network buffer, ms
#define BASS_CONFIG_NET_PREBUF 15   // percent of the network buffer filled before playing
#define BASS_CONFIG_NET_AGENT 16    // pointer: narrow user-agent text for URL requests
#define BASS_CONFIG_MIDI_VOICES 0x10401

// ---- Flags ----
#define BASS_SAMPLE_8BITS 1  // info flag: 8-bit samples (never produced by this engine)
#define BASS_SAMPLE_MONO 2
#define BASS_SAMPLE_FLOAT 0x100       // 32-bit float samples (else 16-bit integers)
#define BASS_STREAM_BLOCK 0x100000    // URL: stream in small blocks, no seeking back
#define BASS_STREAM_DECODE 0x200000   // decoding channel: read with GetData, not played
#define BASS_STREAM_STATUS 0x800000   // URL: pass the response headers to the download callback
#define BASS_MIDI_SINCINTER 0x800000  // MIDI: sinc interpolation
#define BASS_FX_FREESOURCE 0x10000    // tempo stream frees its source with itself
#define BASS_UNICODE 0x80000000       // file names are UTF-16

#define BASS_STREAMPROC_END 0x80000000  // stream procedure result: end of the stream

// Position and length modes.
#define BASS_POS_BYTE 0
#define BASS_POS_FLUSH 0x1000000  // SetPosition: discard the playback buffer, hear the new position at once

// File positions of a stream (BASS_StreamGetFilePosition).
#define BASS_FILEPOS_DOWNLOAD 1  // bytes of the file downloaded so far
#define BASS_FILEPOS_END 2       // the file's size in bytes

// GetData flags (or'ed into the length).
#define BASS_DATA_AVAILABLE 0       // with a played channel: bytes buffered
#define BASS_DATA_FLOAT 0x40000000  // deliver 32-bit floats whatever the channel's format

// Activity (BASS_ChannelIsActive).
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_STALLED 2
#define BASS_ACTIVE_PAUSED 3

// Device information flags.
#define BASS_DEVICE_ENABLED 1
#define BASS_DEVICE_DEFAULT 2
#define BASS_DEVICE_INIT 4

// ---- Attributes ----
#define BASS_ATTRIB_FREQ 1               // playback rate in Hz (0 = the stream's own rate)
#define BASS_ATTRIB_VOL 2                // 0..1 (more amplifies); curve per BASS_CONFIG_CURVE_VOL
#define BASS_ATTRIB_BITRATE 12           // read only: the source's bitrate in kbps
#define BASS_ATTRIB_BUFFER 13            // 0..1: share of BASS_CONFIG_BUFFER to fill before playing starts
#define BASS_ATTRIB_VBR 14               // read only: 1 when the source has a variable bitrate
#define BASS_ATTRIB_TEMPO 0x10000        // tempo stream: speed change in percent (-95..5000)
#define BASS_ATTRIB_TEMPO_PITCH 0x10001  // tempo stream: transposition in semitones (-60..60)
#define BASS_ATTRIB_TEMPO_FREQ 0x10002   // tempo stream: rate of its source in Hz (changes speed and pitch)
#define BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER 0x10010     // 0/1: anti-alias filter in the rate change
#define BASS_ATTRIB_TEMPO_OPTION_AA_FILTER_LENGTH 0x10011  // anti-alias filter length, 8..128
#define BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO 0x10012     // 0/1: quick (coarse) seek for the overlap
#define BASS_ATTRIB_TEMPO_OPTION_SEQUENCE_MS 0x10013       // sequence length, ms (0 = automatic)
#define BASS_ATTRIB_TEMPO_OPTION_SEEKWINDOW_MS 0x10014     // seek window, ms (0 = automatic)
#define BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS 0x10015        // overlap, ms
#define BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK 0x10016     // 0/1: smooth the jump of a seek/flush

// ---- Syncs ----
#define BASS_SYNC_END 2               // the channel ended (played: last sample heard; decoding: read)
#define BASS_SYNC_META 4              // new stream metadata (URL streams)
#define BASS_SYNC_DOWNLOAD 7          // a URL stream's download finished
#define BASS_SYNC_FREE 8              // the channel is being freed
#define BASS_SYNC_ONETIME 0x80000000  // or'ed into the type: removed after it fired once

// ---- Tag types (BASS_ChannelGetTags) ----
#define BASS_TAG_ID3 0
#define BASS_TAG_ID3V2 1
#define BASS_TAG_OGG 2
#define BASS_TAG_HTTP 3
#define BASS_TAG_ICY 4
#define BASS_TAG_META 5
#define BASS_TAG_APE 6
#define BASS_TAG_MP4 7
#define BASS_TAG_WMA 8
#define BASS_TAG_MF 13
#define BASS_TAG_RIFF_INFO 256

// ---- Effect types (BASS_ChannelSetFX) and their parameter blocks ----
#define BASS_FX_DX8_I3DL2REVERB 6
#define BASS_FX_DX8_REVERB 8
#define BASS_FX_BFX_FREEVERB 0x10010
#define BASS_FX_BFX_ECHO4 0x10011
#define BASS_FX_BFX_VOLUME 0x10012
#define BASS_FX_BFX_PEAKEQ 0x10013
#define BASS_FX_BFX_COMPRESSOR2 0x10014

typedef struct {
    float fInGain;           // dB
    float fReverbMix;        // dB
    float fReverbTime;       // ms
    float fHighFreqRTRatio;  // 0.001..0.999
} BASS_DX8_REVERB;

typedef struct {
    int lRoom;    // mB
    int lRoomHF;  // mB
    float flRoomRolloffFactor;
    float flDecayTime;  // s
    float flDecayHFRatio;
    int lReflections;          // mB
    float flReflectionsDelay;  // s
    int lReverb;               // mB
    float flReverbDelay;       // s
    float flDiffusion;         // percent
    float flDensity;           // percent
    float flHFReference;       // Hz
} BASS_DX8_I3DL2REVERB;

typedef struct {
    float fDryMix;
    float fWetMix;
    float fRoomSize;
    float fDamp;
    float fWidth;
    DWORD lMode;
    int lChannel;  // -1 all channels
} BASS_BFX_FREEVERB;

typedef struct {
    float fDryMix;
    float fWetMix;
    float fFeedback;
    float fDelay;  // seconds
    BOOL bStereo;
    int lChannel;
} BASS_BFX_ECHO4;

typedef struct {
    int lChannel;
    float fVolume;  // linear
} BASS_BFX_VOLUME;

typedef struct {
    int lBand;
    float fBandwidth;  // octaves
    float fQ;
    float fCenter;  // Hz
    float fGain;    // dB
    int lChannel;
} BASS_BFX_PEAKEQ;

typedef struct {
    float fGain;       // dB
    float fThreshold;  // dB
    float fRatio;
    float fAttack;   // ms
    float fRelease;  // ms
    int lChannel;
} BASS_BFX_COMPRESSOR2;

// ---- Encoder flags ----
#define BASS_ENCODE_FP_16BIT 4        // write 16-bit integer samples
#define BASS_ENCODE_AUTOFREE 0x40000  // the encoder ends when its channel is freed

// ---- Structures ----
typedef struct {
    const char* name;    // ANSI code page text
    const char* driver;  // endpoint id (ANSI), null for "No sound"
    DWORD flags;         // BASS_DEVICE_*
} BASS_DEVICEINFO;

typedef struct {
    DWORD freq;            // nominal sample rate in Hz
    DWORD chans;           // channel count
    DWORD flags;           // BASS_SAMPLE_FLOAT, BASS_STREAM_DECODE, BASS_SAMPLE_8BITS...
    DWORD ctype;           // kind of source (BASS_CTYPE_*)
    DWORD origres;         // bits per sample of the original (0 = unknown)
    const char* filename;  // null, or the UTF-16 path for file streams (as given)
} BASS_CHANNELINFO;

#define BASS_CTYPE_STREAM 0x10000       // a stream procedure
#define BASS_CTYPE_STREAM_FILE 0x10005  // a Media Foundation decoded file
#define BASS_CTYPE_STREAM_URL 0x10006   // a URL stream
#define BASS_CTYPE_STREAM_TEMPO 0x1f200
#define BASS_CTYPE_STREAM_MIDI 0x10d00

typedef struct {
    HSOUNDFONT font;
    int preset;  // -1 all presets
    int bank;
} BASS_MIDI_FONT;

// ---- Callbacks ----
// Stream procedure: writes up to `length` bytes into buffer and returns how
// many, with BASS_STREAMPROC_END or'ed in at the end. Runs on the mixing
// thread (played streams) or on the thread reading a decoding stream.
typedef DWORD(CALLBACK STREAMPROC)(HSTREAM handle, void* buffer, DWORD length, void* user);
// Sample processor: changes `length` bytes of the channel's samples in place
// (floats with BASS_SAMPLE_FLOAT, else 16-bit). Mixing thread, or the thread
// calling GetData on a decoding channel.
typedef void(CALLBACK DSPPROC)(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
// Sync callback: runs on an engine thread, never with an engine lock held;
// may call any engine function except BASS_Init/BASS_Free.
typedef void(CALLBACK SYNCPROC)(HSYNC handle, DWORD channel, DWORD data, void* user);
// Download callback of URL streams: receives the downloaded bytes (or the
// response headers with BASS_STREAM_STATUS). Runs on the download thread.
typedef void(CALLBACK DOWNLOADPROC)(const void* buffer, DWORD length, void* user);

#ifdef __cplusplus
extern "C" {
#endif

// ---- Engine ----
// Last error of the calling thread's previous engine call. Any thread.
int BASS_ErrorGetCode(void);
// Sets an option (BASS_CONFIG_*). Any thread; BUFFER applies to channels
// that start playing afterwards, UPDATEPERIOD at once.
BOOL BASS_SetConfig(DWORD option, DWORD value);
DWORD BASS_GetConfig(DWORD option);
// Pointer options (BASS_CONFIG_NET_AGENT: narrow text, copied). Any thread.
BOOL BASS_SetConfigPtr(DWORD option, const void* value);
// Opens the output: 0 "No sound" (channels still advance in real time),
// 1..n the render endpoints, -1 the system default. `freq` is the preferred
// rate (the shared-mode mix rate is used). Not from the mixing thread or a
// callback. Fails with BASS_ERROR_ALREADY when already initialised,
// BASS_ERROR_DEVICE for an unknown number, BASS_ERROR_DRIVER/START when the
// endpoint cannot be opened.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid);
// Frees every channel, stops the mixing thread, closes the output. Not from
// the mixing thread or a callback.
BOOL BASS_Free(void);
// Describes device `device` (0 = "No sound", 1..n endpoints in a stable
// order for the run); false past the last. Any thread.
BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info);
// Loads a plug-in by full path only (BASS_UNICODE: UTF-16). The engine has
// no foreign plug-in format: a file that is not one of ours fails with
// BASS_ERROR_FILEFORM (BASS_ERROR_FILEOPEN when missing). Never loads a
// library by bare name. UI thread.
HPLUGIN BASS_PluginLoad(const void* file, DWORD flags);

// ---- Streams ----
// A stream of a file through Media Foundation (mem must be FALSE; offset and
// length 0 = whole file). Flags: BASS_UNICODE, BASS_STREAM_DECODE,
// BASS_SAMPLE_FLOAT. The file is streamed, never read whole. Errors:
// FILEOPEN (cannot open), FILEFORM (not a media file), CODEC (no decoder),
// FORMAT, MEM, INIT (played stream without BASS_Init). Any thread, but it
// may take a while (file opening): not from the mixing thread.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
// A URL stream (UTF-8 URL). Answers BASS_ERROR_FILEFORM until an opener is
// registered (RegisterUrlStreamOpener, stream_source.h). Not from the mixing thread.
HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user);
HSTREAM BASS_AAC_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user);
// A stream fed by a stream procedure: freq 1..384000, chans 1..8; flags
// BASS_SAMPLE_FLOAT, BASS_STREAM_DECODE. Any thread.
HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user);
// A played (or, with BASS_STREAM_DECODE, decoding) tempo stream over the
// decoding channel `chan`. With BASS_FX_FREESOURCE the source is freed with
// it. Positions and lengths are in the source's bytes whatever the tempo.
// Tags, info and the bitrate pass through to the source. Any thread.
HSTREAM BASS_FX_TempoCreate(DWORD chan, DWORD flags);
// A URL stream of a file with a length, from the byte it started at:
// BASS_FILEPOS_DOWNLOAD, what has arrived (less than BASS_FILEPOS_END once
// the download has stopped means the connection went away before the
// end), or BASS_FILEPOS_END, the file's size. (QWORD)-1 with NOTAVAIL for
// other streams (files, live streams) and modes. Any thread.
QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode);
// Frees a stream with its syncs, processors, effects and encoders. Never
// waits for a stream procedure or processor that is running: no new call of
// them starts once this returns (see AudioWaitCallbacksIdle). Any thread,
// also from inside the stream's own callbacks.
BOOL BASS_StreamFree(HSTREAM handle);

// ---- MIDI: our own SoundFont 2 synthesiser ----
// A decoding (or played) stream of a standard MIDI file (.mid, .kar, also
// RIFF RMID), rendered in stereo floats at `freq` Hz (0: the rate given to
// BASS_Init, 44100 before it) with up to BASS_CONFIG_MIDI_VOICES voices as
// that option stands now. Flags: BASS_UNICODE, BASS_STREAM_DECODE,
// BASS_SAMPLE_FLOAT, BASS_MIDI_SINCINTER (windowed-sinc interpolation
// instead of linear). The stream starts with the default fonts; without any
// it is not made (BASS_ERROR_CODEC: the synthesiser has no sound to play
// with). Length and position in bytes; seeking is exact. mem must be FALSE,
// offset and length 0. Errors: FILEOPEN, FILEFORM (not a MIDI file), CODEC,
// INIT. Any thread but the mixing thread (it reads the file).
// BASS_StreamCreateFile opens MIDI files the same way (no sinc interpolation).
HSTREAM BASS_MIDI_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags, DWORD freq);
// Reads a SoundFont 2 file whole (BASS_UNICODE: UTF-16 path) and keeps it
// for every stream that uses it. FILEOPEN when it cannot be opened,
// FILEFORM when it is not a SoundFont 2 (or is truncated or inconsistent).
// Not from the mixing thread (it reads the whole file).
HSOUNDFONT BASS_MIDI_FontInit(const void* file, DWORD flags);
// Forgets the font, also as a default font; streams still using it keep it
// until they let it go. Any thread.
BOOL BASS_MIDI_FontFree(HSOUNDFONT font);
// Sets a stream's fonts (an array of `count` BASS_MIDI_FONT, searched in
// order; count 0 leaves the stream silent), or with handle 0 the default
// fonts of the streams made afterwards. The stream's sounding notes stop.
// HANDLE for an unknown font or a stream that is not a MIDI stream. Any
// thread; waits for the block being rendered.
BOOL BASS_MIDI_StreamSetFonts(HSTREAM handle, const void* fonts, DWORD count);

// ---- Channels ----
// Starts or resumes a played channel (restart: from the beginning). Fails
// with BASS_ERROR_DECODE on a decoding channel, BASS_ERROR_START when the
// output is gone. Any thread; never waits for the mixing thread.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
// Pauses; the buffered audio is kept. Any thread; never waits.
BOOL BASS_ChannelPause(DWORD handle);
// Stops and discards the buffered audio; the position stays where it was
// heard. Any thread; never waits for the mixing thread.
BOOL BASS_ChannelStop(DWORD handle);
// BASS_ACTIVE_*. A decoding channel is playing until its end has been read.
// 0 with BASS_ERROR_HANDLE for a freed handle. Any thread.
DWORD BASS_ChannelIsActive(DWORD handle);
// Length in bytes (BASS_POS_BYTE), (QWORD)-1 when unknown. Any thread.
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
// Position in bytes: for a played channel the sample being heard, for a
// decoding channel the next sample GetData delivers. Any thread.
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
// Sample-accurate seek (BASS_POS_BYTE, optionally | BASS_POS_FLUSH; the
// buffered audio is always discarded). Beyond the end fails with
// BASS_ERROR_POSITION. Waits for the block being processed on the channel;
// re-entrant from the channel's own callbacks.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos);
// Attributes (BASS_ATTRIB_*); read-only ones fail to set with ILLTYPE.
// Any thread; never waits for the mixing thread.
BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value);
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
// Any thread.
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
// Decoding channel: reads and processes up to `length` bytes (low bits; or
// BASS_DATA_FLOAT for floats), returns the bytes delivered, (DWORD)-1 with
// BASS_ERROR_ENDED at the end; may return fewer (stalled URL: 0). Played
// channel: only BASS_DATA_AVAILABLE (bytes buffered). Any thread but the
// mixing thread for played channels; re-entrant from callbacks.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
// Pointer to the tag block of the asked type or null (ERROR_NOTAVAIL). The
// block stays valid until the stream is freed or its tags change (URL meta:
// until the next call of this function on the same stream and type). Any thread.
const char* BASS_ChannelGetTags(DWORD handle, DWORD tags);
// Registers a sync; `param` unused by the types above. Any thread, also
// from inside a sync callback.
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);
// Safe from inside the callback being removed: it is not called again.
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
// Adds a sample processor; higher priority runs first, ties in attach
// order; blocks of at most 4096 frames. Waits for the block being processed.
HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority);
// Once this returns the processor is not running and is not called again
// (from inside the processor itself: not called again after it returns).
BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp);
// Adds an effect of a registered type (RegisterFxType, stream_source.h);
// ordered with the processors by the same priority rule. ILLTYPE for an
// unknown type.
HFX BASS_ChannelSetFX(DWORD handle, DWORD type, int priority);
BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx);
// Copies in the effect's parameter block (its type's struct). Any thread;
// the mixing thread picks it up at its next block.
BOOL BASS_FXSetParameters(HFX handle, const void* params);
// The block last set (the type's defaults before any). Any thread.
BOOL BASS_FXGetParameters(HFX handle, void* params);

// ---- Encoders (encoder.h) ----
// Start writing what channel `handle` renders to `filename` (BASS_UNICODE:
// UTF-16), tapped after its effects and before the software volume. Flags:
// BASS_ENCODE_AUTOFREE (the encoder ends with its channel; without it the
// file is still completed then, and the handle lives until
// BASS_Encode_Stop), BASS_ENCODE_FP_16BIT (16-bit samples; else floats for
// WAV of a float channel and 24 bits for FLAC). MP3 options: "--preset cbr
// N" or "-b N" (kbps); Ogg: "--bitrate N" (kbps) or "-q N". Errors: HANDLE,
// CREATE (file), NOTAVAIL (no MP3/Ogg add-on in lib\), ILLPARAM (options),
// FORMAT (rate or channels the format cannot hold). Not from the mixing
// thread (the file is created and its header written here).
HENCODE BASS_Encode_MP3_StartFile(DWORD handle, const char* options, DWORD flags, const void* filename);
HENCODE BASS_Encode_OGG_StartFile(DWORD handle, const char* options, DWORD flags, const void* filename);
HENCODE BASS_Encode_FLAC_StartFile(DWORD handle, const char* options, DWORD flags, const void* filename);
HENCODE BASS_Encode_StartPCMFile(DWORD handle, DWORD flags, const void* filename);
// Ends an encoder (or every encoder of a channel handle) and returns once
// its file is complete. Not from the mixing thread.
BOOL BASS_Encode_Stop(DWORD handle);

#ifdef __cplusplus
}
#endif
