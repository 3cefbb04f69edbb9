// uses: desktop_and_sink
// An MP3 played by URL from a loopback server offers its ID3v2 tag as a
// local file does: the title, artist and album keys, the track
// announcement, the tag view, the window title and the chapters, also when
// the tag is far larger than what the first reads bring; and the tag is
// gathered from whatever pieces the network brings as a file's is read.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"
#include "platform/audio/url_stream_internal.h"
#include "platform/tags/tag_blocks.h"
#include "playback/seek_units.h"
#include "playback/tags/tag_texts.h"
#include "player_test_support.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// A picture frame of `bytes` bytes of picture data.
std::string PictureFrame(size_t bytes)
{
    std::string data = std::string(1, '\0') + "image/jpeg" + std::string(1, '\0') + "\x03" + std::string(1, '\0');
    return Frame("APIC", data + std::string(bytes, 'x'));
}

// Title, artist and album, then a picture of `pictureBytes` (none for 0),
// then three chapters: only a whole tag has them.
std::string EpisodeMp3(size_t pictureBytes)
{
    std::string frames = TextFrame("TIT2", "Episode 12") + TextFrame("TPE1", "Pod People") +
                         TextFrame("TALB", "Season 2");
    if (pictureBytes)
        frames += PictureFrame(pictureBytes);
    frames += ChapFrame("c1", 0, "Welcome") + ChapFrame("c2", 20000, "Interview") + ChapFrame("c3", 40000, "Letters");
    return Id3v23Tag(frames) + SilentMp3Frames(60.0);
}

void ExpectEpisodeChapters()
{
    ASSERT_EQ(gChapters.size(), 3u);
    const double starts[] = {0.0, 20.0, 40.0};
    const wchar_t* titles[] = {L"Welcome", L"Interview", L"Letters"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(gChapters[i].startSeconds, starts[i]) << i;
        EXPECT_EQ(gChapters[i].title, titles[i]) << i;
    }
}

std::wstring WindowCaption()
{
    wchar_t caption[256] = {};
    GetWindowTextW(gMainWindow, caption, 256);
    return caption;
}

void CALLBACK CountDownload(DWORD, DWORD, DWORD, void* user) { ++*static_cast<std::atomic<int>*>(user); }

class UrlTags : public ::testing::Test {
protected:
    void SetUp() override
    {
        velmora::audio::RegisterUrlStreams();
        SetUiLanguage("en");
        gShowTitleInWindow = true;
        gChapterSeek = true;
        gSpeakTrackChange = false;
        gChapters.clear();
        gExternalChaptersPending = false;
        ASSERT_TRUE(server_.Ready());
    }
    void TearDown() override
    {
        CloseMedia();
        gSpeakTrackChange = false;
        gCurrentSeekUnit = 1;
    }
    // Starts the URL as the only entry, paused; returns what the start said.
    std::vector<std::string> Start(const std::wstring& url)
    {
        return Heard([&] {
            ReplacePlaylist({url});
            PlayPlaylistItem(0, false);
        });
    }
    http_test::Server server_;
};

}  // namespace

TEST_F(UrlTags, AnEpisodeSpeaksShowsAndWalksItsOwnTags)
{
    server_.Add("/episode.mp3", {EpisodeMp3(0)});
    gSpeakTrackChange = true;
    EXPECT_EQ(Start(server_.Url("/episode.mp3")), (std::vector<std::string>{"Pod People - Episode 12"}));
    ASSERT_NE(gOutputStream, 0u);

    EXPECT_EQ(HeardOne(SpeakTitle), "Pod People - Episode 12");
    EXPECT_EQ(HeardOne(SpeakArtist), "Artist: Pod People");
    EXPECT_EQ(HeardOne(SpeakAlbum), "Album: Season 2");
    EXPECT_EQ(GetTitleText(), L"Pod People - Episode 12");
    EXPECT_EQ(GetArtistText(), L"Pod People");
    EXPECT_TRUE(WaitFor([] { return WindowCaption() == L"Velmora - Pod People - Episode 12"; }))
        << Utf8(WindowCaption());

    ExpectEpisodeChapters();
    gCurrentSeekUnit = SEEK_UNIT_CHAPTER;
    ASSERT_TRUE(IsSeekUnitUsable(SEEK_UNIT_CHAPTER));
    SeekTo(5.0);
    EXPECT_EQ(HeardOne([] { SeekByCurrentUnit(+1); }), "Chapter 2: Interview");
    EXPECT_NEAR(GetPlaybackPosition(), 20.0, 0.2);
    EXPECT_EQ(HeardOne([] { SeekByCurrentUnit(+1); }), "Chapter 3: Letters");
    EXPECT_NEAR(GetPlaybackPosition(), 40.0, 0.2);
    EXPECT_EQ(HeardOne([] { SeekByCurrentUnit(-1); }), "Chapter 2: Interview");
    EXPECT_NEAR(GetPlaybackPosition(), 20.0, 0.2);
}

TEST_F(UrlTags, ALargeTagInPiecesGivesItsChaptersAtOpenAndOnceDownloaded)
{
    // A 300 KB picture in front of the chapters. The server sends 8 KB (all
    // that the open's first reads see of the tag), pauses, sends the rest of
    // the tag and 20 s of sound, and holds the last 40 s back until the test
    // lets them go: the open must not wait for the whole file.
    const std::string body = EpisodeMp3(300 * 1024);
    const size_t heldFrom = body.size() - 40 * 16000;
    auto release = std::make_shared<std::atomic<bool>>(false);
    http_test::Route route;
    route.raw = [body, heldFrom, release](http_test::Sockets& ws, SOCKET client, const std::string&,
                                          const std::atomic<bool>& stop) {
        std::string head = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
        if (!ws.SendAll(client, head + body.substr(0, 8192)))
            return;
        for (int i = 0; i < 30 && !stop; ++i)
            Sleep(10);
        if (!ws.SendAll(client, body.substr(8192, heldFrom - 8192)))
            return;
        while (!release->load() && !stop)
            Sleep(10);
        ws.SendAll(client, body.substr(heldFrom));
    };
    server_.Add("/large.mp3", route);
    Start(server_.Url("/large.mp3"));
    ASSERT_NE(gOutputStream, 0u);
    std::atomic<int> downloaded{0};
    ASSERT_NE(BASS_ChannelSetSync(gTagStream, BASS_SYNC_DOWNLOAD | BASS_SYNC_ONETIME, 0, CountDownload, &downloaded),
              0u);
    EXPECT_EQ(downloaded.load(), 0) << "the end of the file is still held back";
    ExpectEpisodeChapters();

    // As if the open had found none: the end of the download reads them
    // from the stream again.
    gChapters.clear();
    release->store(true);
    ASSERT_TRUE(WaitFor([&] { return downloaded.load() == 1; }, 10000)) << "the download ends";
    EXPECT_TRUE(WaitFor([] { return !gChapters.empty(); })) << "no reload at the end of the download";
    ExpectEpisodeChapters();
    EXPECT_EQ(HeardOne(SpeakTitle), "Pod People - Episode 12");
}

TEST(LeadingTag, GathersTheTagAsALocalFileReaderReadsIt)
{
    const std::string tag = Id3v23Tag(TextFrame("TIT2", "Episode 12") + PictureFrame(5000));
    const std::string audio = SilentMp3Frames(1.0);
    struct Case {
        const char* what;
        std::string file;
        size_t arrived;  // bytes the download brought before it ended
        bool complete;   // it ended at the file's natural end
        bool offered;
    } cases[] = {
        {"a tag in front of the sound", tag + audio, tag.size() + audio.size(), true, true},
        {"a tag the file ends inside", tag.substr(0, 3000), 3000, true, true},
        {"a download broken inside the tag", tag + audio, 3000, false, false},
        {"no tag", audio, audio.size(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pieces of every size from one byte on, so that the header too is split.
        velmora::audio::url::LeadingTag leading;
        size_t at = 0;
        for (size_t piece = 1; at < c.arrived; ++piece) {
            size_t n = std::min(piece, c.arrived - at);
            leading.Feed(c.file.data() + at, n);
            at += n;
        }
        leading.Finish(c.complete);
        tags::MemoryByteReader reader(std::string_view(c.file).substr(0, c.arrived));
        std::string local = tags::ReadFileTagBlocks(reader).id3v2;
        const char* block = leading.Block();
        ASSERT_EQ(block != nullptr, c.offered);
        if (block) {
            EXPECT_EQ(std::string(block, local.size()), local);
        }
    }
}
