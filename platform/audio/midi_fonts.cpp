// SoundFonts of the engine: loading, the handle registry, the default fonts
// of new MIDI streams.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/audio/engine_internal.h"
#include "platform/audio/file_byte_reader.h"
#include "platform/audio/midi_internal.h"

namespace velmora::audio {
namespace {

// Loaded fonts by handle and the default list: any thread, under gFontLock
// (held only for lookups and edits, never while a file is read).
std::mutex gFontLock;
std::map<HSOUNDFONT, std::shared_ptr<const midi::SoundFont>> gFonts;
std::vector<midi::FontSlot> gDefaultFonts;

}  // namespace

std::vector<midi::FontSlot> DefaultMidiFonts()
{
    std::lock_guard<std::mutex> lock(gFontLock);
    return gDefaultFonts;
}

void SetDefaultMidiFonts(std::vector<midi::FontSlot> fonts)
{
    std::lock_guard<std::mutex> lock(gFontLock);
    gDefaultFonts = std::move(fonts);
}

bool ResolveMidiFonts(const BASS_MIDI_FONT* fonts, DWORD count, std::vector<midi::FontSlot>* out)
{
    out->clear();
    if (count && !fonts)
        return Fail(BASS_ERROR_ILLPARAM);
    std::lock_guard<std::mutex> lock(gFontLock);
    for (DWORD i = 0; i < count; ++i) {
        auto it = gFonts.find(fonts[i].font);
        if (it == gFonts.end())
            return Fail(BASS_ERROR_HANDLE);
        out->push_back({it->second, fonts[i].preset < 0 ? -1 : fonts[i].preset, std::max(fonts[i].bank, 0)});
    }
    return true;
}

}  // namespace velmora::audio

using namespace velmora::audio;
namespace midi = velmora::midi;

extern "C" {

HSOUNDFONT BASS_MIDI_FontInit(const void* file, DWORD flags)
{
    const std::wstring path = PathArg(file, flags);
    FileByteReader bytes(path);
    if (path.empty() || !bytes.IsOpen()) {
        SetError(BASS_ERROR_FILEOPEN);
        return 0;
    }
    std::string why;
    auto font = midi::ReadSoundFont(bytes, &why);
    if (!font) {
        SetError(BASS_ERROR_FILEFORM);
        return 0;
    }
    const HSOUNDFONT h = NewHandle();
    {
        std::lock_guard<std::mutex> lock(gFontLock);
        gFonts[h] = std::move(font);
    }
    SetError(BASS_OK);
    return h;
}

BOOL BASS_MIDI_FontFree(HSOUNDFONT font)
{
    std::lock_guard<std::mutex> lock(gFontLock);
    auto it = gFonts.find(font);
    if (it == gFonts.end())
        return Fail(BASS_ERROR_HANDLE);
    // A freed font is no default any more; streams that have it keep it.
    const midi::SoundFont* freed = it->second.get();
    gDefaultFonts.erase(std::remove_if(gDefaultFonts.begin(), gDefaultFonts.end(),
                                       [&](const midi::FontSlot& s) { return s.font.get() == freed; }),
                        gDefaultFonts.end());
    gFonts.erase(it);
    return Ok();
}

}  // extern "C"
