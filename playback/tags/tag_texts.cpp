/*
 * Builds the tag view's texts for the current media. Each getter wraps the tag-reading stream in a
 * StreamTagSource and passes it, with the translator, to the matching platform/tags function, then
 * widens the UTF-16 result. With no stream open, null is passed as the source, so the platform
 * functions word that case themselves. The bitrate and duration texts first gather facts from the
 * engine or the tempo processor. The file name comes from the current playlist entry rather than
 * from a stream.
 */
#include "playback/tags/tag_texts.h"

#include "foundation/localisation.h"
#include "platform/audio/audio_library.h"
#include "playback/playlist.h"
#include "playback/player_streams.h"
#include "playback/tags/stream_tag_source.h"
#include "platform/tags/tag_view_texts.h"
#include "playback/tempo/tempo_processor.h"

namespace {

// Tags and shown information come from the decoding stream while the
// program still owns it, else from the played one; 0 while a video plays.
DWORD TagHandle() { return gSourceStream ? gSourceStream : gOutputStream; }

std::string TranslateKey(const char* english) { return TranslateToUtf8(english); }

// Copies each UTF-16 unit into one wchar_t. On Windows both are 16-bit, so surrogate pairs pass
// through unchanged.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

using TextGetter = std::u16string (*)(const tags::TagSource*, const tags::TagTextTranslate&);

std::wstring FieldText(TextGetter getter)
{
    DWORD handle = TagHandle();
    StreamTagSource source(handle);
    // The source object exists even for handle 0, but its address is passed only when there is a
    // stream.
    return Wide(getter(handle ? &source : nullptr, TranslateKey));
}

}  // namespace

std::wstring GetTitleText() { return FieldText(tags::GetTitleText); }
std::wstring GetArtistText() { return FieldText(tags::GetArtistText); }
std::wstring GetAlbumText() { return FieldText(tags::GetAlbumText); }
std::wstring GetYearText() { return FieldText(tags::GetYearText); }
std::wstring GetTrackText() { return FieldText(tags::GetTrackText); }
std::wstring GetGenreText() { return FieldText(tags::GetGenreText); }
std::wstring GetCommentText() { return FieldText(tags::GetCommentText); }

std::wstring GetBitrateText()
{
    DWORD handle = TagHandle();
    StreamTagSource source(handle);
    tags::StreamFormatFacts facts;
    if (handle) {
        BASS_CHANNELINFO info{};
        // infoOk is set only when the engine answers, and only then are the rate and channels
        // filled in.
        if (BASS_ChannelGetInfo(handle, &info)) {
            facts.infoOk = true;
            facts.sampleRate = static_cast<int>(info.freq);
            facts.channels = static_cast<int>(info.chans);
        }
        float bitrate = 0.0f;
        // The facts keep their defaults when the engine has no bitrate attribute for this stream.
        if (BASS_ChannelGetAttribute(handle, BASS_ATTRIB_BITRATE, &bitrate))
            facts.bitrateKbps = bitrate;
    }
    return Wide(tags::GetBitrateText(handle ? &source : nullptr, facts, TranslateKey));
}

std::wstring GetDurationText()
{
    DWORD handle = TagHandle();
    StreamTagSource source(handle);
    tags::DurationFacts facts;
    if (handle) {
        // The current processor only: asking must not create one.
        TempoProcessor* processor = gTempoProcessor;
        if (processor && processor->IsActive()) {
            facts.processorActive = true;
            facts.processorLengthSeconds = processor->GetLength();
        } else {
            // Without an active processor, the length comes from the engine in bytes. -1 means
            // unknown and leaves engineLengthKnown false.
            QWORD bytes = BASS_ChannelGetLength(handle, BASS_POS_BYTE);
            if (bytes != static_cast<QWORD>(-1)) {
                facts.engineLengthKnown = true;
                facts.engineLengthSeconds = BASS_ChannelBytes2Seconds(handle, bytes);
            }
        }
    }
    return Wide(tags::GetDurationText(handle ? &source : nullptr, facts, TranslateKey));
}

std::wstring GetFileNameText()
{
    // An index outside the playlist, such as -1, gives the platform's text for no file.
    if (gCurrentIndex < 0 || gCurrentIndex >= static_cast<int>(gPlaylist.size()))
        return Wide(tags::GetFileNameText(nullptr));
    const std::wstring& entry = gPlaylist[static_cast<size_t>(gCurrentIndex)];
    std::u16string text(entry.begin(), entry.end());
    return Wide(tags::GetFileNameText(&text));
}
