// The BASS_Encode_*_StartFile calls: the format's backend, then the encoder.
#include "platform/audio/encoder.h"
#include "platform/audio/engine_internal.h"

using namespace velmora::audio;

namespace {

// The backend made by `make`, or 0 with the error set.
template <typename Make>
HENCODE Start(DWORD handle, DWORD flags, const void* file, Make make)
{
    EncoderFormat format;
    bool isFloat = false;
    if (!EncoderFormatOf(handle, &format, &isFloat))
        return 0;
    // The PCM maker ignores the error pointer, so a null backend from it would fail with
    // BASS_ERROR_UNKNOWN.
    int error = BASS_ERROR_UNKNOWN;
    std::unique_ptr<EncoderBackend> backend = make(format, isFloat, &error);
    if (!backend) {
        SetError(error);
        return 0;
    }
    // StartEncoder finds the channel again and opens the file, so the call can still fail with its
    // own error after the backend was made.
    return StartEncoder(handle, flags, file, std::move(backend));
}

}  // namespace

extern "C" {

HENCODE BASS_Encode_StartPCMFile(DWORD handle, DWORD flags, const void* file)
{
    return Start(handle, flags, file, [flags](const EncoderFormat& f, bool isFloat, int*) {
        // 16-bit PCM when BASS_ENCODE_FP_16BIT asks for it or the channel's samples are integers;
        // a float channel without the flag gets bits 0, i.e. 32-bit float.
        return CreateWavBackend(f, (flags & BASS_ENCODE_FP_16BIT) || !isFloat ? 16 : 0);
    });
}

HENCODE BASS_Encode_FLAC_StartFile(DWORD handle, const char* options, DWORD flags, const void* file)
{
    // FLAC needs no options; what is given is not ours to run.
    (void)options;
    return Start(handle, flags, file, [flags](const EncoderFormat& f, bool, int* error) {
        // 24-bit unless the flag asks for 16, whether or not the channel's own samples are floats.
        return CreateFlacBackend(f, (flags & BASS_ENCODE_FP_16BIT) ? 16 : 24, error);
    });
}

HENCODE BASS_Encode_MP3_StartFile(DWORD handle, const char* options, DWORD flags, const void* file)
{
    // The options text goes to the add-on's open; an option it rejects other than for format or
    // memory ends as BASS_ERROR_ILLPARAM.
    return Start(handle, flags, file, [options](const EncoderFormat& f, bool, int* error) {
        return CreateAddonBackend(ADDON_MP3, options, f, error);
    });
}

HENCODE BASS_Encode_OGG_StartFile(DWORD handle, const char* options, DWORD flags, const void* file)
{
    return Start(handle, flags, file, [options](const EncoderFormat& f, bool, int* error) {
        return CreateAddonBackend(ADDON_OGG, options, f, error);
    });
}

}  // extern "C"
