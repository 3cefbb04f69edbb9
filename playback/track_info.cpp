/*
 * Answers the spoken information commands and builds the track-change announcement. Tags come
 * through a StreamTagSource on the decoding stream, or on the played stream when there is no
 * decoding stream. Each field tries the named tags first and the ID3v1 record after them. Times
 * come from the video engine or from an active tempo processor. Every announcement interrupts the
 * previous one. StoreStreamTitle also records radio titles in the song history, cut to the spoken
 * length.
 */
#include "playback/track_info.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/database.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "playback/playlist.h"
#include "playback/player_streams.h"
#include "playback/tags/stream_tag_source.h"
#include "platform/tags/tag_reading.h"
#include "platform/tags/tag_view_texts.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/video/video_engine.h"

namespace {

// Every announcement cuts off the one before it.
void Say(const std::string& utf8) { SpeakUtf8String(utf8, true); }

// The longest stream title kept, in UTF-8 bytes.
constexpr size_t kMaxSpokenTitleBytes = 127;
void SayKey(const char* key) { Say(TranslateToUtf8(key)); }

DWORD TagHandle() { return gSourceStream ? gSourceStream : gOutputStream; }

// The current processor when it has a stream; asking never creates one.
TempoProcessor* ActiveProcessor()
{
    TempoProcessor* processor = gTempoProcessor;
    // Unlike a bare check of the processor, this also needs a played stream to exist.
    return gOutputStream && processor && processor->IsActive() ? processor : nullptr;
}

// Fills the translated format, at most 127 bytes. A translation whose
// conversions differ from the English ones is not trusted with the
// arguments: the English format is used instead.
std::string FormatTranslated(const char* key, ...)
{
    std::string format = TranslateToUtf8(key);
    // A translation whose conversions differ from the English ones could misread the arguments.
    // Such a translation falls back to the English key.
    if (!tags::SameConversions(format, key))
        format = key;
    va_list args, again;
    va_start(args, key);
    // The sizing call consumes the argument list, so the second vsnprintf needs its own copy.
    va_copy(again, args);
    // With a null buffer this only measures the text. Zero or a negative result, meaning empty
    // text or a format error, leaves the string empty.
    int n = std::vsnprintf(nullptr, 0, format.c_str(), args);
    va_end(args);
    std::string text;
    if (n > 0) {
        // One extra byte gives vsnprintf room for its terminator, and the resize that follows
        // drops it again.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format.c_str(), again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    // Cut whole characters only.
    return CutUtf8(std::move(text), 127);
}

std::string FirstNonEmpty(std::initializer_list<std::string> values)
{
    for (const std::string& v : values)
        if (!v.empty())
            return v;
    return std::string();
}

std::string Id3v1Field(std::string_view record, size_t offset, size_t width)
{
    return record.empty() ? std::string() : tags::ReadId3v1Field(record, offset, width);
}

// Label + the first non-empty value, else the fallback; "Nothing playing"
// without a stream.
template <typename Sources>
void SpeakField(const char* label, const char* fallback, Sources sources)
{
    DWORD handle = TagHandle();
    if (!handle) {
        SayKey("Nothing playing");
        return;
    }
    StreamTagSource source(handle);
    // The lambda gets the tag source and the ID3v1 record, which may be empty; Id3v1Field turns an
    // empty record into an empty value.
    std::string value = sources(&source, tags::GetId3v1Record(&source));
    if (value.empty())
        SayKey(fallback);
    else
        Say(TranslateToUtf8(label) + value);
}

// One of the times of what plays, a video's too; nothing open says so. A
// time that needs the length says `live` for a live stream, which has none
// ("0:00" would be a time that is not so).
void SpeakTime(double (*value)(double position, double length), const char* live = nullptr)
{
    double position = 0.0, length = 0.0;
    if (gMediaKind == MEDIA_VIDEO) {
        position = GetVideoPosition();
        length = GetVideoDuration();
    } else if (TempoProcessor* processor = ActiveProcessor()) {
        // A live stream is checked only on the audio path and only when the caller supplied a
        // `live` key. The elapsed time therefore still reads out for a live stream.
        if (live && gIsLiveStream) {
            SayKey(live);
            return;
        }
        position = processor->GetPosition();
        length = processor->GetLength();
    } else {
        SayKey("Nothing playing");
        return;
    }
    // The callback picks the time to read out. For the remaining time, position 30 with length 200
    // gives 170, and a position past the length gives 0.
    Say(WideToUtf8(FormatPlaybackTime(value(position, length))));
}

// The entry cut to its name, as the file-name view cuts it.
std::string EntryNameUtf8(const std::wstring& entry)
{
    std::u16string name = tags::EntryName(std::u16string(entry.begin(), entry.end()));
    return WideToUtf8(std::wstring(name.begin(), name.end()));
}

bool CurrentEntry(std::wstring* entry)
{
    // Guards against gCurrentIndex being negative or beyond an edited playlist.
    if (gCurrentIndex < 0 || gCurrentIndex >= static_cast<int>(gPlaylist.size()))
        return false;
    *entry = gPlaylist[static_cast<size_t>(gCurrentIndex)];
    return true;
}

}  // namespace

void SpeakElapsedTime()
{
    SpeakTime([](double position, double) { return position; });
}

void SpeakRemainingTime()
{
    SpeakTime([](double position, double length) { return length > position ? length - position : 0.0; },
              "Not available for live streams");
}

void SpeakTotalTime()
{
    // As the duration key says it.
    SpeakTime([](double, double length) { return length; }, "Live stream");
}

void SpeakTitle()
{
    DWORD handle = TagHandle();
    if (!handle) {
        SayKey("Nothing playing");
        return;
    }
    StreamTagSource source(handle);
    std::string streamTitle = tags::GetStreamTitle(&source);
    // A radio stream title wins over the file tags.
    if (!streamTitle.empty()) {
        Say(streamTitle);
        return;
    }
    std::string title = tags::GetTag(&source, "TITLE");
    std::string artist = tags::GetTag(&source, "ARTIST");
    // The ID3v1 record is read only when a tag is missing, and each field fills only its own gap.
    if (title.empty() || artist.empty()) {
        std::string_view record = tags::GetId3v1Record(&source);
        if (title.empty())
            title = Id3v1Field(record, tags::kId3v1TitleOffset, tags::kId3v1TitleWidth);
        if (artist.empty())
            artist = Id3v1Field(record, tags::kId3v1ArtistOffset, tags::kId3v1ArtistWidth);
    }
    if (!artist.empty() && !title.empty())
        Say(artist + " - " + title);
    else if (!title.empty())
        Say(title);
    else if (!artist.empty())
        Say(artist);
    else
        SayKey("No title");
}

void SpeakFileName()
{
    std::wstring entry;
    if (!CurrentEntry(&entry)) {
        SayKey("Nothing playing");
        return;
    }
    if (IsUrl(entry))
        Say(TranslateToUtf8("URL: ") + WideToUtf8(entry));
    else
        Say(TranslateToUtf8("Filename: ") + EntryNameUtf8(entry));
}

std::string TrackAnnouncement(DWORD stream, const std::wstring& entry)
{
    StreamTagSource source(stream);
    std::string streamTitle = tags::GetStreamTitle(&source);
    if (!streamTitle.empty())
        return streamTitle;
    std::string title = tags::GetTag(&source, "TITLE");
    std::string artist = tags::GetTag(&source, "ARTIST");
    // Unlike SpeakTitle, ID3v1 is consulted only when the title is missing, and an artist without
    // a title is never used. A file with an ARTIST tag but no title anywhere is announced by its
    // entry name.
    if (title.empty()) {
        std::string_view record = tags::GetId3v1Record(&source);
        if (!record.empty()) {
            title = tags::ReadId3v1Field(record, tags::kId3v1TitleOffset, tags::kId3v1TitleWidth);
            if (artist.empty())
                artist = tags::ReadId3v1Field(record, tags::kId3v1ArtistOffset, tags::kId3v1ArtistWidth);
        }
    }
    if (!title.empty() && !artist.empty())
        return artist + " - " + title;
    if (!title.empty())
        return title;
    return EntryNameUtf8(entry);
}

void SpeakArtist()
{
    SpeakField("Artist: ", "No artist", [](const tags::TagSource* s, std::string_view v1) {
        return FirstNonEmpty(
            {tags::GetTag(s, "ARTIST"), Id3v1Field(v1, tags::kId3v1ArtistOffset, tags::kId3v1ArtistWidth)});
    });
}

void SpeakAlbum()
{
    DWORD handle = TagHandle();
    if (!handle) {
        SayKey("Nothing playing");
        return;
    }
    StreamTagSource source(handle);
    std::string album = FirstNonEmpty(
        {tags::GetTag(&source, "ALBUM"),
         Id3v1Field(tags::GetId3v1Record(&source), tags::kId3v1AlbumOffset, tags::kId3v1AlbumWidth)});
    if (!album.empty()) {
        Say(TranslateToUtf8("Album: ") + album);
        return;
    }
    std::string station = tags::GetIcyName(&source);
    // With no album at all, a station's ICY name is spoken instead.
    if (!station.empty())
        Say(TranslateToUtf8("Station: ") + station);
    else
        SayKey("No album");
}

void SpeakYear()
{
    SpeakField("Year: ", "No year", [](const tags::TagSource* s, std::string_view v1) {
        // DATE comes before YEAR, and the ID3v1 year is the last resort.
        return FirstNonEmpty({tags::GetTag(s, "DATE"), tags::GetTag(s, "YEAR"),
                              Id3v1Field(v1, tags::kId3v1YearOffset, tags::kId3v1YearWidth)});
    });
}

void SpeakTrack()
{
    SpeakField("Track: ", "No track number", [](const tags::TagSource* s, std::string_view v1) {
        int track = tags::ReadId3v1Track(v1);
        // Only a positive ID3v1 track number counts; 0 or less is treated as no track.
        return FirstNonEmpty({tags::GetTag(s, "TRACKNUMBER"), tags::GetTag(s, "TRACK"),
                              track > 0 ? std::to_string(track) : std::string()});
    });
}

void SpeakGenre()
{
    SpeakField("Genre: ", "No genre", [](const tags::TagSource* s, std::string_view v1) {
        return FirstNonEmpty({tags::GetTag(s, "GENRE"), tags::SpokenId3v1Genre(tags::ReadId3v1Genre(v1))});
    });
}

void SpeakComment()
{
    SpeakField("Comment: ", "No comment", [](const tags::TagSource* s, std::string_view v1) {
        return FirstNonEmpty({tags::GetTag(s, "COMMENT"), tags::GetTag(s, "DESCRIPTION"),
                              Id3v1Field(v1, tags::kId3v1CommentOffset, tags::kId3v1CommentWidth)});
    });
}

void SpeakBitrate()
{
    if (!gOutputStream) {
        SayKey("Nothing playing");
        return;
    }
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(gOutputStream, &info)) {
        SayKey("Cannot get info");
        return;
    }
    DWORD handle = TagHandle();
    StreamTagSource source(handle);
    float bitrate = 0.0f;
    // A bitrate is rejected when the call fails, when it is not positive (which also excludes NaN)
    // or when it is above 1e6. The ICY bitrate is tried instead.
    if (!BASS_ChannelGetAttribute(handle, BASS_ATTRIB_BITRATE, &bitrate) || !(bitrate > 0.0f) || bitrate > 1.0e6f) {
        bitrate = 0.0f;
        int icy = tags::GetIcyBitrate(&source);
        if (icy > 0)
            bitrate = static_cast<float>(icy);
    }
    std::string channels = TranslateToUtf8(info.chans == 1 ? "mono" : info.chans == 2 ? "stereo" : "multi-channel");
    int rate = static_cast<int>(info.freq);
    // A known bitrate is reported in kbps. Otherwise the sample format stands in: 8-bit or float
    // flags give 8 or 32 bits, anything else 16.
    if (bitrate > 0.0f) {
        Say(FormatTranslated("%d kbps, %d Hz, %s", static_cast<int>(bitrate), rate, channels.c_str()));
        return;
    }
    int bits = (info.flags & BASS_SAMPLE_8BITS) ? 8 : (info.flags & BASS_SAMPLE_FLOAT) ? 32 : 16;
    Say(FormatTranslated("%d-bit, %d Hz, %s", bits, rate, channels.c_str()));
}

void SpeakDuration()
{
    if (!gOutputStream) {
        SayKey("Nothing playing");
        return;
    }
    TempoProcessor* processor = ActiveProcessor();
    double length = processor ? processor->GetLength() : 0.0;
    if (length > 0.0) {
        // Lengths beyond an int's seconds are no real media; keep the
        // arithmetic defined.
        long long s = length < 2147483647.0 ? static_cast<long long>(length) : 2147483647LL;
        int hours = static_cast<int>(s / 3600);
        int minutes = static_cast<int>((s % 3600) / 60);
        int seconds = static_cast<int>(s % 60);
        if (hours >= 1)
            Say(FormatTranslated("Duration: %d hours, %d minutes, %d seconds", hours, minutes, seconds));
        else if (minutes > 0)
            Say(FormatTranslated("Duration: %d minutes, %d seconds", minutes, seconds));
        else
            Say(FormatTranslated("Duration: %d seconds", seconds));
        return;
    }
    std::wstring entry;
    // No usable length from a URL entry is taken to mean a live stream.
    if (CurrentEntry(&entry) && IsUrl(entry))
        SayKey("Live stream");
    else
        SayKey("Unknown duration");
}

std::string StoreStreamTitle()
{
    DWORD handle = TagHandle();
    if (!handle)
        return std::string();
    StreamTagSource source(handle);
    std::string title = tags::GetStreamTitle(&source);
    // A station can send a title of any length; the history keeps what a
    // spoken announcement would.
    if (!title.empty())
        DbQueueSongHistoryTitle(Utf8ToWide(CutUtf8(title, kMaxSpokenTitleBytes)));
    return title;
}

void HandleStreamTitleChange()
{
    std::string title = StoreStreamTitle();
    // The title is stored even when track changes are not spoken.
    if (!title.empty() && gSpeakTrackChange)
        Say(title);
}
