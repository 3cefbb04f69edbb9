// MIDI files as streams of the engine: the synthesiser's song player as a
// stream source, and the calls that create MIDI streams and set their fonts.
#include <algorithm>
#include <cstring>

#include "midi_player.h"
#include "platform/audio/engine_internal.h"
#include "platform/audio/file_byte_reader.h"
#include "platform/audio/midi_internal.h"

namespace velmora::audio {
namespace {

// Plays a parsed song through the synthesiser's player as stereo float frames at the configured
// rate; the length is taken once from the player after it opens, and position and seeking are the
// player's own.
class MidiSource final : public StreamSource {
public:
    MidiSource(const midi::MidiSong& song, const midi::SynthConfig& config, std::vector<midi::FontSlot> fonts,
               std::wstring path)
        : path_(std::move(path))
    {
        player_.Open(song, config, std::move(fonts));
        length_ = player_.Length();
        format_.sampleRate = config.sampleRate;
        format_.channels = 2;
        format_.ctype = BASS_CTYPE_STREAM_MIDI;
        format_.originalBits = 32;
        // The title as the tag lookup reads it first: a key=value list.
        if (!song.title.empty())
            titleTags_ = "TITLE=" + song.title + std::string(2, '\0');
    }

    SourceFormat Format() const override { return format_; }
    int64_t Read(float* out, int64_t maxFrames) override
    {
        int64_t n = player_.Render(out, maxFrames);
        // Any count of zero or below is reported as the end, which the mixer's top-up takes as the
        // source being done, so it stops asking for more.
        return n > 0 ? n : kSourceEnded;
    }
    bool Seek(int64_t frame) override { return player_.Seek(frame); }
    int64_t Position() const override { return player_.Position(); }
    int64_t Length() const override { return length_; }
    const char* Tags(DWORD type) override
    {
        // Only BASS_TAG_OGG is answered, and only when the song has a title; the list is one entry
        // followed by an empty one.
        return type == BASS_TAG_OGG && !titleTags_.empty() ? titleTags_.c_str() : nullptr;
    }
    // The pointer is the wide path's UTF-16 bytes, not a narrow string.
    const char* FileName() const override { return reinterpret_cast<const char*>(path_.c_str()); }
    // Under the channel's processing lock.
    void SetFonts(std::vector<midi::FontSlot> fonts) { player_.SetFonts(std::move(fonts)); }

private:
    midi::MidiPlayer player_;
    SourceFormat format_;
    int64_t length_ = 0;
    std::string titleTags_;
    std::wstring path_;
};

}  // namespace

bool IsMidiFile(const std::wstring& path)
{
    FileByteReader bytes(path);
    uint8_t head[12] = {};
    const size_t n = size_t(std::min<uint64_t>(bytes.Size(), sizeof head));
    return bytes.IsOpen() && midi::ReadAll(bytes, 0, head, n) && midi::LooksLikeMidi(head, n);
}

// Errors come in this order: a path that cannot be opened, a file that does not parse as MIDI,
// then no default SoundFont; each sets *error and returns null.
std::unique_ptr<StreamSource> OpenMidiSource(const std::wstring& path, DWORD flags, DWORD freq, int* error)
{
    FileByteReader bytes(path);
    if (path.empty() || !bytes.IsOpen()) {
        *error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    midi::MidiSong song;
    std::string why;
    if (!midi::ReadMidiFile(bytes, &song, &why)) {
        *error = BASS_ERROR_FILEFORM;
        return nullptr;
    }
    std::vector<midi::FontSlot> fonts = DefaultMidiFonts();
    if (fonts.empty()) {
        // Without a SoundFont there is nothing to play the notes with.
        *error = BASS_ERROR_CODEC;
        return nullptr;
    }
    midi::SynthConfig config;
    // A requested rate is held to 8000..192000, so 4000 becomes 8000 and 250000 becomes 192000; 0
    // takes the engine's initial rate.
    config.sampleRate = freq ? int(std::clamp<DWORD>(freq, 8000, 192000)) : GetConfig().initRate.load();
    config.maxVoices = GetConfig().midiVoices.load();
    config.sinc = (flags & BASS_MIDI_SINCINTER) != 0;
    *error = BASS_OK;
    return std::make_unique<MidiSource>(song, config, std::move(fonts), path);
}

}  // namespace velmora::audio

using namespace velmora::audio;
namespace midi = velmora::midi;

extern "C" {

HSTREAM BASS_MIDI_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags, DWORD freq)
{
    // OpenMidiSource is handed to CreateFileStream as the opener and is called with the path that
    // CreateFileStream passes in.
    return CreateFileStream(mem, file, offset, length, flags, [&](const std::wstring& path, int* error) {
        return OpenMidiSource(path, flags, freq, error);
    });
}

BOOL BASS_MIDI_StreamSetFonts(HSTREAM handle, const void* fonts, DWORD count)
{
    std::vector<midi::FontSlot> slots;
    // Every handle is resolved before anything changes, so one bad handle leaves both the defaults
    // and the stream's fonts as they were.
    if (!ResolveMidiFonts(static_cast<const BASS_MIDI_FONT*>(fonts), count, &slots))
        return FALSE;
    if (handle == 0) {
        SetDefaultMidiFonts(std::move(slots));
        return Ok();
    }
    auto ch = FindChannel(handle);
    if (!ch)
        return Fail(BASS_ERROR_HANDLE);
    // A stream whose source is not a MIDI source is refused as a bad handle.
    auto* source = dynamic_cast<MidiSource*>(ch->Source());
    if (!source)
        return Fail(BASS_ERROR_HANDLE);
    ++ProcDepth();
    {
        // The mixer's TopUp and MixChannel only try this lock, so while the fonts are swapped they
        // skip this channel for the cycle instead of rendering with a half-changed player.
        std::lock_guard<std::recursive_mutex> lock(ch->proc);
        source->SetFonts(std::move(slots));
    }
    --ProcDepth();
    return Ok();
}

}  // extern "C"
