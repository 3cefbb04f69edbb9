// MP3 and Ogg Vorbis through our add-on DLLs in the lib folder beside the
// executable, loaded by full path on first use. Without the add-on the
// start fails (BASS_ERROR_NOTAVAIL) and the caller can fall back to WAV.
#include <mutex>
#include <vector>

#include "platform/audio/encoder.h"
#include "platform/audio/encoder_addon_api.h"

namespace velmora::audio {

namespace {

const wchar_t* const kAddonFiles[] = {L"velmora_mp3.dll", L"velmora_ogg.dll"};

// Loaded add-ons, kept for the process's life; a missing one is looked for
// again at the next start (the user may have put it back). Under gAddonLock.
std::mutex gAddonLock;
const VelmoraEncoderAddon* gAddons[2] = {};

const VelmoraEncoderAddon* LoadAddon(AddonKind kind)
{
    std::lock_guard<std::mutex> lock(gAddonLock);
    if (gAddons[kind])
        return gAddons[kind];
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    std::wstring path(exe, n);
    path = path.substr(0, path.find_last_of(L'\\') + 1) + L"lib\\" + kAddonFiles[kind];
    // Its own imports from its folder and the system only.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        return nullptr;
    auto get = reinterpret_cast<VelmoraGetEncoderAddonProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "VelmoraGetEncoderAddon")));
    const VelmoraEncoderAddon* api = get ? get(VELMORA_ENCODER_ADDON_VERSION) : nullptr;
    if (!api || api->version != VELMORA_ENCODER_ADDON_VERSION || !api->open || !api->begin || !api->encode ||
        !api->finish || !api->header_update || !api->close) {
        FreeLibrary(module);
        return nullptr;
    }
    gAddons[kind] = api;
    return api;
}

int WriteToFile(void* context, const void* data, size_t bytes)
{
    return static_cast<EncodedFile*>(context)->Write(data, bytes) ? 1 : 0;
}

class AddonBackend : public EncoderBackend {
public:
    AddonBackend(const VelmoraEncoderAddon* api, void* state) : api_(api), state_(state) {}
    ~AddonBackend() override { api_->close(state_); }

    bool Begin(EncodedFile& file) override { return Step(file, api_->begin(state_, WriteToFile, &file)); }

    bool Encode(const float* pcm, int frames, EncodedFile& file) override
    {
        return Step(file, api_->encode(state_, pcm, frames, WriteToFile, &file));
    }

    void Finish(EncodedFile& file, bool writeFailed) override
    {
        if (writeFailed)
            file.TruncateToCommitted();
        else if (!api_->finish(state_, WriteToFile, &file))
            file.TruncateToCommitted();
        else
            file.Commit();
        std::vector<uint8_t> head(4096);
        size_t n = api_->header_update(state_, head.data(), head.size());
        if (n > 0 && n <= head.size())
            file.WriteAt(0, head.data(), n);
    }

private:
    static bool Step(EncodedFile& file, int ok)
    {
        if (!ok)
            return false;
        file.Commit();
        return true;
    }

    const VelmoraEncoderAddon* api_;
    void* state_;
};

}  // namespace

std::unique_ptr<EncoderBackend> CreateAddonBackend(AddonKind kind, const char* options, const EncoderFormat& format,
                                                   int* error)
{
    const VelmoraEncoderAddon* api = LoadAddon(kind);
    if (!api) {
        *error = BASS_ERROR_NOTAVAIL;
        return nullptr;
    }
    int why = 0;
    void* state = api->open(options, format.sampleRate, format.channels, &why);
    if (!state) {
        *error = why == VELMORA_ADDON_BAD_FORMAT  ? BASS_ERROR_FORMAT
                 : why == VELMORA_ADDON_NO_MEMORY ? BASS_ERROR_MEM
                                                  : BASS_ERROR_ILLPARAM;
        return nullptr;
    }
    return std::make_unique<AddonBackend>(api, state);
}

}  // namespace velmora::audio
