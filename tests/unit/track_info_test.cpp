// uses: desktop_and_sink
// Spoken track information and the tag-view texts, on real streams of
// fixture files opened through the player, heard in the speech transcript.
#include <winsock2.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <type_traits>

#include "foundation/database.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/window_messages.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"
#include "playback/tags/tag_texts.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/track_info.h"
#include "http_test_server.h"
#include "player_test_support.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

std::string SongMp3()
{
    std::string frames = TextFrame("TIT2", "Song") + TextFrame("TPE1", "Band") + TextFrame("TALB", "Record") +
                         TextFrame("TYER", "1999") + TextFrame("TRCK", "3/12") + TextFrame("TCON", "Jazz") +
                         CommentFrame("Nice");
    return Id3v23Tag(frames) + SilentMp3Frames(4.0);
}

// ID3v1.1 only: a Latin-1 title, track 7, genre 52 (Electronic).
std::string OldTagWav()
{
    return Wav(44100, 2, 2.0, RiffInfo({{"INAM", "Riff Name"}, {"IART", "Riff Artist"}}),
               Id3v1("Caf\xE9", "Old Band", "Old Album", "1987", "Old note", 7, 52));
}

class TrackInfo : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        UseFrench(GetParam());
        gSpeakTrackChange = false;
    }
    void TearDown() override
    {
        CloseMedia();
        SetUiLanguage("en");
    }
    // Each language writes its fixtures into a folder of its own: the
    // engine may still hold the other run's file for a moment.
    std::wstring Fixture(const std::wstring& name, const std::string& bytes)
    {
        return WriteFixture((GetParam() ? L"fr\\" : L"en\\") + name, bytes);
    }
    // What the run expects: the English text, or the French as the tables
    // have it, both written out.
    std::string Said(const char* english, const char* french) const { return GetParam() ? french : english; }
    std::wstring Shown(const wchar_t* english, const wchar_t* french) const { return GetParam() ? french : english; }
};

INSTANTIATE_TEST_SUITE_P(Languages, TrackInfo, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "French" : "English"; });

TEST_P(TrackInfo, DigitKeysSpeakTheId3v2TagsOfAnMp3)
{
    std::wstring path = Fixture(L"song.mp3", SongMp3());
    ASSERT_TRUE(PlayOnly(path));

    struct Case {
        void (*command)();
        std::string expected;
    } cases[] = {
        {SpeakFileName, Said("Filename: ", "Nom du fichier : ") + "song.mp3"},
        {SpeakTitle, "Band - Song"},
        {SpeakArtist, Said("Artist: ", "Artiste : ") + "Band"},
        {SpeakAlbum, Said("Album: ", "Album : ") + "Record"},
        {SpeakYear, Said("Year: ", "Année : ") + "1999"},
        {SpeakTrack, Said("Track: ", "Piste : ") + "3/12"},
        {SpeakGenre, Said("Genre: ", "Genre : ") + "Jazz"},
        {SpeakComment, Said("Comment: ", "Commentaire : ") + "Nice"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeardOne(c.command), c.expected);

    // The tag view shows the bare values.
    EXPECT_EQ(GetTitleText(), L"Band - Song");
    EXPECT_EQ(GetArtistText(), L"Band");
    EXPECT_EQ(GetAlbumText(), L"Record");
    EXPECT_EQ(GetYearText(), L"1999");
    EXPECT_EQ(GetTrackText(), L"3/12");
    EXPECT_EQ(GetGenreText(), L"Jazz");
    EXPECT_EQ(GetCommentText(), L"Nice");
    EXPECT_EQ(GetFileNameText(), L"song.mp3");
}

TEST_P(TrackInfo, Id3v1RecordFillsInWhatTheOtherTagsLack)
{
    std::wstring path = Fixture(L"old tag.wav", OldTagWav());
    ASSERT_TRUE(PlayOnly(path));

    // RIFF INFO keys are four-letter codes: "TITLE" never matches INAM, so
    // the ID3v1 record answers; its Latin-1 byte comes out as "é".
    struct Case {
        void (*command)();
        std::string expected;
    } cases[] = {
        {SpeakTitle, "Old Band - Caf\xC3\xA9"},
        {SpeakArtist, Said("Artist: ", "Artiste : ") + "Old Band"},
        {SpeakAlbum, Said("Album: ", "Album : ") + "Old Album"},
        {SpeakYear, Said("Year: ", "Année : ") + "1987"},
        {SpeakTrack, Said("Track: ", "Piste : ") + "7"},
        {SpeakGenre, Said("Genre: ", "Genre : ") + "Electronic"},
        {SpeakComment, Said("Comment: ", "Commentaire : ") + "Old note"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeardOne(c.command), c.expected);

    EXPECT_EQ(GetTitleText(), L"Old Band - Caf\u00E9");
    EXPECT_EQ(GetTrackText(), L"7");
    EXPECT_EQ(GetGenreText(), L"52");  // shown as the number above 19
}

TEST_P(TrackInfo, UntaggedFileSpeaksTheFallbacks)
{
    std::wstring path = Fixture(L"plain.wav", Wav(44100, 2, 2.0));
    ASSERT_TRUE(PlayOnly(path));

    struct Case {
        void (*command)();
        std::string expected;
    } cases[] = {
        {SpeakTitle, Said("No title", "Aucun titre")},
        {SpeakArtist, Said("No artist", "Aucun artiste")},
        {SpeakAlbum, Said("No album", "Aucun album")},
        {SpeakYear, Said("No year", "Aucune année")},
        {SpeakTrack, Said("No track number", "Aucun numéro de piste")},
        {SpeakGenre, Said("No genre", "Aucun genre")},
        {SpeakComment, Said("No comment", "Aucun commentaire")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeardOne(c.command), c.expected);
    EXPECT_EQ(GetTrackText(), Shown(L"No track", L"Aucune piste"));
    EXPECT_EQ(GetTitleText(), Shown(L"No title", L"Aucun titre"));
}

TEST_P(TrackInfo, NothingOpenSaysNothingPlaying)
{
    CloseMedia();
    for (auto command :
         {SpeakTitle, SpeakFileName, SpeakArtist, SpeakAlbum, SpeakYear, SpeakTrack, SpeakGenre, SpeakComment,
          SpeakBitrate, SpeakDuration, SpeakElapsedTime, SpeakRemainingTime, SpeakTotalTime})
        EXPECT_EQ(HeardOne(command), Said("Nothing playing", "Aucune lecture en cours"));

    // The tag view translates its placeholder, except for the file name.
    EXPECT_EQ(GetTitleText(), Shown(L"Nothing playing", L"Aucune lecture en cours"));
    EXPECT_EQ(GetFileNameText(), L"Nothing playing");
}

// Key 0, the track announcement and the file-name view cut an entry at the
// same place: after the last backslash, else after the last slash. Key 0
// and the view give a URL whole; the announcement names every entry alike.
TEST(FileNames, KeyZeroTheAnnouncementAndTheViewCutAnEntryAlike)
{
    SetUiLanguage("en");
    struct Case {
        const wchar_t* entry;
        const char* spoken;
        const wchar_t* shown;
        const char* announced;
    } cases[] = {
        {L"D:\\Music\\a.mp3", "Filename: a.mp3", L"a.mp3", "a.mp3"},
        {L"D:\\Music\\Band/b.mp3", "Filename: Band/b.mp3", L"Band/b.mp3", "Band/b.mp3"},
        {L"/home/u/c.ogg", "Filename: c.ogg", L"c.ogg", "c.ogg"},
        {L"plain.wav", "Filename: plain.wav", L"plain.wav", "plain.wav"},
        {L"D:\\Music\\", "Filename: ", L"", ""},
        {L"D:\\Music/", "Filename: Music/", L"Music/", "Music/"},
        {L"https://pods.example/feed/ep.mp3?id=7", "URL: https://pods.example/feed/ep.mp3?id=7",
         L"https://pods.example/feed/ep.mp3?id=7", "ep.mp3?id=7"},
        {L"http://pods.example/get?file=C:\\feeds/ep.mp3", "URL: http://pods.example/get?file=C:\\feeds/ep.mp3",
         L"http://pods.example/get?file=C:\\feeds/ep.mp3", "feeds/ep.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.entry));
        ReplacePlaylist({c.entry});
        SetCurrentIndex(0);
        EXPECT_EQ(HeardOne(SpeakFileName), c.spoken);
        EXPECT_EQ(GetFileNameText(), c.shown);
        // An entry whose stream has no title is announced by its name.
        EXPECT_EQ(TrackAnnouncement(0, c.entry), c.announced);
    }

    // And so is a file really started from such a path.
    CreateDirectoryW((TestFolder() + L"names").c_str(), nullptr);
    WriteFixture(L"names\\Band\\b.wav", Wav(8000, 1, 1.0));
    const std::wstring mixed = TestFolder() + L"names\\Band/b.wav";
    gSpeakTrackChange = true;
    EXPECT_EQ(Heard([&] {
                  ReplacePlaylist({mixed});
                  PlayPlaylistItem(0, false);
              }),
              (std::vector<std::string>{"Band/b.wav"}));
    gSpeakTrackChange = false;
    ASSERT_NE(gOutputStream, 0u);
    EXPECT_EQ(HeardOne(SpeakFileName), "Filename: Band/b.wav");
    EXPECT_EQ(GetFileNameText(), L"Band/b.wav");
    CloseMedia();
}

TEST_P(TrackInfo, TechnicalDataNamesBitrateOrBitDepth)
{
    std::wstring mp3 = Fixture(L"rate.mp3", SongMp3());
    ASSERT_TRUE(PlayOnly(mp3));
    float kbps = 0;
    BASS_ChannelGetAttribute(gTagStream, BASS_ATTRIB_BITRATE, &kbps);
    if (kbps > 0) {
        EXPECT_EQ(int(kbps), 128);
        EXPECT_EQ(HeardOne(SpeakBitrate), Said("128 kbps, 44100 Hz, stereo", "128 kbit/s, 44100 Hz, stéréo"));
    } else {
        ADD_FAILURE()
            << "the engine reports no bitrate for an MP3 file (its file source under Wine sees the audio already decoded)";
    }

    // A WAV has no bitrate: the bit depth of the float output stream.
    std::wstring wav = Fixture(L"mono.wav", Wav(22050, 1, 1.0));
    ASSERT_TRUE(PlayOnly(wav));
    EXPECT_EQ(HeardOne(SpeakBitrate), Said("32-bit, 22050 Hz, mono", "32 bits, 22050 Hz, mono"));
    EXPECT_EQ(GetBitrateText(), Shown(L"Unknown bitrate", L"Débit inconnu"));
}

TEST_P(TrackInfo, DurationInWordsAndTimeKeys)
{
    struct Case {
        double seconds;
        int rate;
        std::string spoken;
        const char* total;
    } cases[] = {
        {59.6, 8000, Said("Duration: 59 seconds", "Durée : 59 secondes"), "0:59"},
        {60.0, 8000, Said("Duration: 1 minutes, 0 seconds", "Durée : 1 minutes, 0 secondes"), "1:00"},
        {3725.9, 1000, Said("Duration: 1 hours, 2 minutes, 5 seconds", "Durée : 1 heures, 2 minutes, 5 secondes"),
         "1:02:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        std::wstring path = Fixture(L"length" + std::to_wstring(int(c.seconds)) + L".wav", Wav(c.rate, 1, c.seconds));
        ASSERT_TRUE(PlayOnly(path));
        EXPECT_EQ(HeardOne(SpeakDuration), c.spoken);
        EXPECT_EQ(HeardOne(SpeakTotalTime), c.total);
        EXPECT_EQ(GetDurationText(), std::wstring(c.total, c.total + strlen(c.total)));
        CloseMedia();
    }

    std::wstring path = Fixture(L"times.wav", Wav(8000, 1, 59.6));
    ASSERT_TRUE(PlayOnly(path));
    SeekTo(5.2);
    EXPECT_EQ(HeardOne(SpeakElapsedTime), "0:05");
    EXPECT_EQ(HeardOne(SpeakRemainingTime), "0:54");
    // Past the reported length the remaining time is 0:00, never negative.
    ASSERT_NE(gTempoProcessor, nullptr);
    gTempoProcessor->SetPosition(59.59);
    EXPECT_EQ(HeardOne(SpeakRemainingTime), "0:00");
}

// A local ICY station: MP3 silence with a metadata block every 8192 bytes
// (or as often as the test asks) carrying the current title, which the test
// changes; a hostile one gives every block a title of its own, and one that
// goes away closes the connection after a few seconds of sound.
class LocalStation {
public:
    explicit LocalStation(size_t metaInterval = 8192, double secondsBeforeGoingAway = 0)
        : interval_(metaInterval), closeAfterBytes_(size_t(secondsBeforeGoingAway * 16000))
    {
        loaded_ = ws_.Load();
        if (!loaded_)
            return;
        WSADATA data;
        ws_.startup(MAKEWORD(2, 2), &data);
        listener_ = ws_.ListenOnLoopback(&port_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalStation()
    {
        if (!loaded_)
            return;
        stop_ = true;
        ws_.closesocket(listener_);
        thread_.join();
        for (std::thread& t : clients_)
            t.join();
    }
    bool Ready() const { return loaded_ && port_ != 0; }
    std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/live"; }
    void SetTitle(const std::string& title)
    {
        std::lock_guard<std::mutex> lock(lock_);
        title_ = title;
        numbered_ = false;
    }
    // Every metadata block from now on names a new title ("Title 1", ...).
    void NumberEveryBlock()
    {
        std::lock_guard<std::mutex> lock(lock_);
        numbered_ = true;
    }
    // Metadata blocks sent so far.
    uint64_t Blocks() const { return blocks_.load(); }

private:
    void Serve()
    {
        while (!stop_) {
            SOCKET client = ws_.accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            clients_.emplace_back([this, client] { Stream(client); });
        }
    }
    std::string MetaBlock()
    {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(lock_);
            text = "StreamTitle='" + (numbered_ ? "Title " + std::to_string(blocks_ + 1) : title_) + "';";
        }
        ++blocks_;
        size_t count = (text.size() + 15) / 16;
        text.resize(count * 16, '\0');
        return char(count) + text;
    }
    void Stream(SOCKET client)
    {
        std::string request;
        if (!ws_.ReadRequestHead(client, &request))
            return;
        bool wantsMeta = request.find("Icy-MetaData: 1") != std::string::npos ||
                         request.find("icy-metadata: 1") != std::string::npos ||
                         request.find("Icy-Metadata: 1") != std::string::npos;
        std::string head =
            "HTTP/1.0 200 OK\r\nicy-name: Test Radio\r\nicy-genre: Jazz\r\nicy-br: 128\r\n"
            "content-type: audio/mpeg\r\n";
        if (wantsMeta)
            head += "icy-metaint: " + std::to_string(interval_) + "\r\n";
        head += "\r\n";
        ws_.SendAll(client, head);
        const std::string audio = SilentMp3Frames(30.0);
        size_t offset = 0;
        while (!stop_) {
            // Half a second of sound at 128 kbps, with its metadata blocks.
            std::string chunk;
            for (size_t done = 0; done < 8192; done += interval_) {
                for (size_t i = 0; i < interval_; ++i)
                    chunk += audio[(offset + i) % audio.size()];
                offset += interval_;
                if (wantsMeta)
                    chunk += MetaBlock();
            }
            if (!ws_.SendAll(client, chunk))
                break;
            if (closeAfterBytes_ && offset >= closeAfterBytes_)
                break;  // the server goes away
            // A little faster than it plays, so the buffer stays full.
            for (int i = 0; i < 40 && !stop_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ws_.closesocket(client);
    }

    http_test::Sockets ws_{};
    bool loaded_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    const size_t interval_;
    const size_t closeAfterBytes_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> blocks_{0};
    std::thread thread_;
    std::vector<std::thread> clients_;
    std::mutex lock_;
    std::string title_ = "Band - Song";
    bool numbered_ = false;
};

// The song history's newest title and its row count as the file holds them
// (DbListSongHistory would write a title still waiting first).
std::wstring NewestStoredTitle()
{
    sqlite3_stmt* statement = nullptr;
    std::wstring title;
    if (sqlite3_prepare_v2(gDatabase, "SELECT title FROM song_history ORDER BY id DESC LIMIT 1;", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        title = Utf8ToWide(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return title;
}
int StoredTitleCount()
{
    sqlite3_stmt* statement = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(gDatabase, "SELECT COUNT(*) FROM song_history;", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

// Plays the station as the only playlist entry.
void Tune(const LocalStation& station)
{
    ReplacePlaylist({station.Url()});
    SetCurrentIndex(-1);
    PlayPlaylistItem(0, true);
}

TEST_P(TrackInfo, RadioStationNameLiveStreamAndNewTitlesWithSongHistory)
{
    velmora::audio::RegisterUrlStreams();
    ASSERT_TRUE(DbOpen());
    DbClearSongHistory();
    LocalStation station;
    ASSERT_TRUE(station.Ready());
    Tune(station);
    ASSERT_NE(gOutputStream, 0u);
    ASSERT_TRUE(WaitFor([] { return GetTitleText() == L"Band - Song"; }, 15000));
    // The title the station had when it opened is in the history too.
    ASSERT_EQ(DbListSongHistory().size(), 1u);
    EXPECT_EQ(DbListSongHistory()[0].title, L"Band - Song");

    EXPECT_EQ(HeardOne(SpeakTitle), "Band - Song");
    EXPECT_EQ(HeardOne(SpeakAlbum), Said("Station: ", "Station : ") + "Test Radio");
    EXPECT_EQ(GetAlbumText(), L"Test Radio");
    EXPECT_EQ(HeardOne(SpeakDuration), Said("Live stream", "Flux en direct"));
    EXPECT_EQ(HeardOne(SpeakFileName), Said("URL: ", "URL : ") + Utf8(station.Url()));
    EXPECT_EQ(HeardOne(SpeakGenre), Said("Genre: ", "Genre : ") + "Jazz");

    // A new title arrives through the stream's metadata: spoken bare and
    // kept in the song history, newest first.
    gSpeakTrackChange = true;
    station.SetTitle("Other - Tune");
    ASSERT_TRUE(WaitFor(
        [] {
            std::vector<std::string> said = SaidSoFar();
            return !said.empty() && said.back() == "Other - Tune";
        },
        15000));
    std::vector<SongHistoryEntry> history = DbListSongHistory();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0].title, L"Other - Tune");
    size_t count = history.size();

    // The same title again: spoken again, stored once.
    EXPECT_EQ(HeardOne(HandleStreamTitleChange), "Other - Tune");
    EXPECT_EQ(DbListSongHistory().size(), count);
    gSpeakTrackChange = false;
    station.SetTitle("Quiet - One");
    ASSERT_TRUE(
        WaitFor([] { return !DbListSongHistory().empty() && DbListSongHistory()[0].title == L"Quiet - One"; }, 15000));
    EXPECT_NE(SaidSoFar().back(), "Quiet - One");

    // A station sending a huge title fills the history with no more than
    // 127 bytes of it, cut between characters.
    std::string huge = "Long - ";
    for (int i = 0; i < 100; ++i)
        huge += "\xC3\xA9t\xC3\xA9 ";
    station.SetTitle(huge);
    ASSERT_TRUE(WaitFor(
        [] { return !DbListSongHistory().empty() && DbListSongHistory()[0].title.rfind(L"Long - ", 0) == 0; }, 15000));
    std::string stored = Utf8(DbListSongHistory()[0].title);
    EXPECT_LE(stored.size(), 127u);
    EXPECT_GE(stored.size(), 120u);
    EXPECT_EQ(stored, huge.substr(0, stored.size()));
    CloseMedia();
}

// Nothing is said here, so one language does.
TEST(StationTitles, AStationChangingItsTitleEveryFewBytesKeepsTheWindowFree)
{
    velmora::audio::RegisterUrlStreams();
    SetUiLanguage("en");
    ASSERT_TRUE(DbOpen());
    LocalStation station(16);
    ASSERT_TRUE(station.Ready());
    station.NumberEveryBlock();
    Tune(station);
    ASSERT_NE(gOutputStream, 0u);
    ASSERT_TRUE(WaitFor([] { return GetTitleText().rfind(L"Title ", 0) == 0; }, 15000));

    // However many titles arrive while the window is busy (the stream's
    // title, read without the window, moves on by a thousand: several
    // network reads), one message waits for it, and it reads the latest.
    auto number = [] {
        std::wstring title = GetTitleText();
        return title.size() > 6 ? _wtoi(title.c_str() + 6) : 0;
    };
    const int before = number();
    const ULONGLONG deadline = GetTickCount64() + 15000;
    while (number() < before + 1000 && GetTickCount64() < deadline)
        Sleep(10);
    ASSERT_GE(number(), before + 1000);
    std::vector<MSG> waiting;
    MSG message;
    while (PeekMessageW(&message, nullptr, MSG_STREAM_TITLE_CHANGED, MSG_STREAM_TITLE_CHANGED, PM_REMOVE))
        waiting.push_back(message);
    EXPECT_EQ(waiting.size(), 1u);
    for (MSG& m : waiting)
        DispatchMessageW(&m);

    // The history is written at a bounded rate while the titles pour in.
    DbClearSongHistory();
    const ULONGLONG start = GetTickCount64();
    const uint64_t from = station.Blocks();
    ASSERT_TRUE(WaitFor([&] { return station.Blocks() >= from + 2000; }, 15000));
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_LE(StoredTitleCount(), int(elapsed / kSongHistoryIntervalMs) + 1) << elapsed << " ms";

    // The last title is stored once the station settles, without anyone
    // asking for the list.
    station.SetTitle("Last - Song");
    ASSERT_TRUE(WaitFor([] { return NewestStoredTitle() == L"Last - Song"; }, 15000));
    CloseMedia();
}

TEST_P(TrackInfo, AStationThatGoesAwaySaysTheConnectionWasLost)
{
    velmora::audio::RegisterUrlStreams();
    // A stream the user stops ends without a word.
    {
        LocalStation station;
        ASSERT_TRUE(station.Ready());
        Tune(station);
        ASSERT_NE(gOutputStream, 0u);
        EXPECT_EQ(Heard(StopPlayback), std::vector<std::string>{});
        EXPECT_EQ(gOutputStream, 0u);
    }
    // One whose server goes away says so, once, and nothing plays on.
    LocalStation station(8192, 2.0);
    ASSERT_TRUE(station.Ready());
    Tune(station);
    ASSERT_NE(gOutputStream, 0u);
    const size_t before = SaidSoFar().size();
    auto said = [&] {
        std::vector<std::string> all = SaidSoFar();
        return std::vector<std::string>(all.begin() + long(std::min(before, all.size())), all.end());
    };
    ASSERT_TRUE(WaitFor([&] { return !said().empty(); }, 20000));
    EXPECT_EQ(said(), std::vector<std::string>{Said("Connection lost", "Connexion perdue")});
    EXPECT_EQ(gOutputStream, 0u);
    EXPECT_FALSE(gIsLiveStream);
}

}  // namespace
