// Media Foundation's first source reader in a process (under Wine, the
// GStreamer machinery behind it) takes a tenth of a second or more to build,
// and the user would wait for it on the first file opened. A worker pays
// that once, right after the output opens, on silence held in memory.
#include "platform/audio/decoder_warmup.h"

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <shlwapi.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/engine_internal.h"
#include "platform/audio/wav_header.h"

// In mfplat, missing from the toolchain's headers.
extern "C" HRESULT WINAPI MFCreateMFByteStreamOnStream(IStream* stream, IMFByteStream** byteStream);

namespace velmora::audio {

namespace {

// The worker and its end, started once by StartDecoderWarmUp (under
// gWarmLock) and waited for at process exit.
std::mutex gWarmLock;
std::thread gWarmThread;
HANDLE gWarmDone = nullptr;
bool gWarmStarted = false;

// Longest the exit waits for a worker still inside the decoder.
constexpr DWORD kExitWaitMs = 5000;

// A tenth of a second of 16-bit stereo silence, as a WAV file in memory.
std::vector<uint8_t> SilentWave()
{
    constexpr int kRate = 44100, kChans = 2, kFrames = kRate / 10;
    std::vector<uint8_t> w = MakeWavHeader(kChans, kRate, false, kFrames * kChans * 2).bytes;
    w.resize(w.size() + kFrames * kChans * 2, 0);
    return w;
}

// Builds a reader over the silence and decodes its first block: the
// pipeline is only built on the first read.
void DecodeSilence()
{
    std::vector<uint8_t> wave = SilentWave();
    IStream* mem = SHCreateMemStream(wave.data(), UINT(wave.size()));
    if (!mem)
        return;
    IMFByteStream* bytes = nullptr;
    IMFSourceReader* reader = nullptr;
    if (SUCCEEDED(MFCreateMFByteStreamOnStream(mem, &bytes))) {
        // Without a file name the resolver goes by the content type.
        IMFAttributes* attributes = nullptr;
        if (SUCCEEDED(bytes->QueryInterface(IID_PPV_ARGS(&attributes)))) {
            attributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, L"audio/wav");
            attributes->Release();
        }
        if (SUCCEEDED(MFCreateSourceReaderFromByteStream(bytes, nullptr, &reader))) {
            const DWORD audio = DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
            IMFMediaType* want = nullptr;
            if (SUCCEEDED(MFCreateMediaType(&want))) {
                want->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
                want->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
                reader->SetCurrentMediaType(audio, nullptr, want);
                want->Release();
            }
            DWORD stream = 0, flags = 0;
            LONGLONG ts = 0;
            IMFSample* sample = nullptr;
            if (SUCCEEDED(reader->ReadSample(audio, 0, &stream, &flags, &ts, &sample)) && sample)
                sample->Release();
        }
    }
    ReleaseSourceReader(reader);
    if (bytes)
        bytes->Release();
    mem->Release();
}

// At process exit, before the engine's own release (its handler was
// registered first, so it runs after this one): the engine then waits for
// the decoder threads this worker's reader left behind.
void FinishDecoderWarmUp()
{
    std::lock_guard<std::mutex> lock(gWarmLock);
    if (!gWarmThread.joinable())
        return;
    if (WaitForSingleObject(gWarmDone, kExitWaitMs) == WAIT_OBJECT_0) {
        gWarmThread.join();
    } else {
        // A decoder that never returns must not hold the exit.
        gWarmThread.detach();
    }
}

}  // namespace

void StartDecoderWarmUp()
{
    std::lock_guard<std::mutex> lock(gWarmLock);
    if (gWarmStarted)
        return;
    gWarmStarted = true;
    // Started here (it is quick), so that the engine's exit handler exists
    // before ours and runs after it.
    if (!StartMediaFoundation())
        return;
    gWarmDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!gWarmDone)
        return;
    std::atexit(FinishDecoderWarmUp);
    HANDLE done = gWarmDone;
    gWarmThread = std::thread([done] {
        DecodeSilence();
        SetEvent(done);
    });
}

}  // namespace velmora::audio
