// Episode downloads against loopback servers that fail, break off, drip and
// count their connections: at most three at once, one summary per batch,
// nothing partial or an error page left under an episode's name, a prompt
// stop at exit, a file of the same name never taken for an episode's, an
// episode fetched once however its address changes, a long record read
// once per press, case twins as two files, and the Internet's mark.
#include "http_test_server.h"
#include "scratch_folder.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "foundation/app_window.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "online/download_manager.h"
#include "online/episode_download.h"
#include "online/internet_zone.h"
#include "online/podcast_state.h"
#include "online/podcast_dialog_parts.h"
#include "test_files.h"

namespace {

using test_files::Exists;
using test_files::ReadBytes;

using http_test::Raw;
using http_test::Route;
using http_test::Server;
using http_test::Sockets;

Route Body(const std::string& body)
{
    Route route;
    route.body = body;
    return route;
}

// Answers only once released, counting the connections open at once.
struct Gate {
    std::atomic<int> open{0};
    std::atomic<int> most{0};
    std::atomic<bool> released{false};
    Route Route_(const std::string& body)
    {
        return Raw([this, body](Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>& stop) {
            int now = ++open;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            while (!released && !stop)
                Sleep(5);
            ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
            --open;
        });
    }
};

class EpisodeDownloads : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = scratch::FreshFolder(L"downloads.test");
        transcript_ = test_window::StartTranscript(folder_ + L"\\speech.txt");
        window_ = test_window::CreateRoutingWindow(L"DownloadsTestWindow");
        ASSERT_NE(window_, nullptr);
        gMainWindow = window_;
        InitSpeechQueue();
        ASSERT_TRUE(server_.Ready());
    }
    void TearDown() override
    {
        GetDownloadManager().CancelAll();
        ShutdownSpeechQueue();
        DestroyWindow(window_);
        gMainWindow = nullptr;
        scratch::RemoveTree(folder_);
    }
    // Pumps until the manager is idle and its last message handled.
    bool PumpUntilIdle()
    {
        DWORD deadline = GetTickCount() + 20000;
        while (!GetDownloadManager().IsIdle() && GetTickCount() < deadline) {
            test_window::PumpMessages();
            Sleep(5);
        }
        test_window::PumpMessages();
        return GetDownloadManager().IsIdle();
    }
    std::vector<std::string> Heard()
    {
        test_window::PumpMessages();
        return test_window::TranscriptTexts(transcript_);
    }

    std::wstring folder_;
    std::wstring transcript_;
    HWND window_ = nullptr;
    Server server_;
};

}  // namespace

TEST_F(EpisodeDownloads, OnlyAWholeSuccessfulAnswerBecomesTheFile)
{
    server_.Add("/ok.mp3", Body(std::string(50000, 'a')));
    server_.Add("/error.mp3", Raw([](Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
                    ws.SendAll(client, "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nerror");
                }));
    server_.Add("/cut.mp3", Raw([](Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
                    ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(20000, 'c'));
                }));
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {{"/ok.mp3", true}, {"/missing.mp3", false}, {"/error.mp3", false}, {"/cut.mp3", false}};
    std::atomic<bool> cancel{false};
    for (const Case& c : cases) {
        std::wstring target = folder_ + L"\\feed\\" + std::wstring(c.path + 1, c.path + strlen(c.path));
        EXPECT_EQ(DownloadEpisodeFile(server_.Url(c.path), target, cancel), c.ok) << c.path;
        EXPECT_EQ(Exists(target), c.ok) << c.path;
        EXPECT_FALSE(Exists(PartialDownloadPath(target))) << c.path;
    }
    EXPECT_EQ(ReadBytes(folder_ + L"\\feed\\ok.mp3"), std::string(50000, 'a'));

    // A file that appeared meanwhile is never replaced.
    std::ofstream(std::string(folder_.begin(), folder_.end()) + "\\feed\\mine.mp3") << "mine";
    server_.Add("/mine.mp3", Body("theirs"));
    EXPECT_FALSE(DownloadEpisodeFile(server_.Url("/mine.mp3"), folder_ + L"\\feed\\mine.mp3", cancel));
    EXPECT_EQ(ReadBytes(folder_ + L"\\feed\\mine.mp3"), "mine");
}

TEST_F(EpisodeDownloads, AtMostThreeAtOnceAndOneSummaryPerBatch)
{
    Gate gate;
    std::vector<DownloadRequest> requests;
    for (int i = 1; i <= 5; ++i) {
        std::string path = "/ep" + std::to_string(i) + ".mp3";
        server_.Add(path, gate.Route_("episode " + std::to_string(i)));
        requests.push_back({folder_ + L"\\ep" + std::to_wstring(i) + L".mp3", server_.Url(path)});
    }
    // The same target twice, or the same address twice, is one download.
    requests.push_back({folder_ + L"\\EP1.mp3", server_.Url("/other.mp3")});
    requests.push_back({folder_ + L"\\again.mp3", server_.Url("/ep2.mp3")});
    GetDownloadManager().EnqueueBatch(requests);
    EXPECT_TRUE(GetDownloadManager().IsTargetReserved(folder_ + L"\\ep5.mp3"));

    DWORD deadline = GetTickCount() + 10000;
    while (gate.open < 3 && GetTickCount() < deadline)
        Sleep(5);
    EXPECT_EQ(gate.open.load(), 3);
    gate.released = true;
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(gate.most.load(), 3);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ReadBytes(folder_ + L"\\ep" + std::to_wstring(i) + L".mp3"), "episode " + std::to_string(i));
    EXPECT_EQ(server_.Requests("/other.mp3").size(), 0u);
    EXPECT_EQ(Heard(), std::vector<std::string>{"5 downloads complete"});

    // A batch with one failure says so; a single download speaks of itself.
    server_.Add("/a.mp3", Body("a"));
    server_.Add("/b.mp3", Body("b"));
    GetDownloadManager().EnqueueBatch({{folder_ + L"\\a.mp3", server_.Url("/a.mp3")},
                                       {folder_ + L"\\b.mp3", server_.Url("/b.mp3")},
                                       {folder_ + L"\\c.mp3", server_.Url("/c.mp3")}});
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_FALSE(Exists(folder_ + L"\\c.mp3"));
    GetDownloadManager().Enqueue(server_.Url("/c.mp3"), folder_ + L"\\c.mp3");
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"5 downloads complete", "2 complete, 1 failed", "Download failed"}));
}

TEST_F(EpisodeDownloads, ExitStopsDripFeedsAndLeavesNoFiles)
{
    Route drip = Raw([](Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>& stop) {
        if (!ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Length: 10000000\r\n\r\n"))
            return;
        while (!stop && ws.SendAll(client, std::string(100, 'd')))
            Sleep(20);
    });
    server_.Add("/drip1.mp3", drip);
    server_.Add("/drip2.mp3", drip);
    GetDownloadManager().EnqueueBatch(
        {{folder_ + L"\\drip1.mp3", server_.Url("/drip1.mp3")}, {folder_ + L"\\drip2.mp3", server_.Url("/drip2.mp3")}});
    DWORD deadline = GetTickCount() + 10000;
    while (!(Exists(folder_ + L"\\drip1.mp3.part") && Exists(folder_ + L"\\drip2.mp3.part")) &&
           GetTickCount() < deadline)
        Sleep(5);
    ASSERT_TRUE(Exists(folder_ + L"\\drip2.mp3.part"));
    GetDownloadManager().CancelAll();
    EXPECT_TRUE(GetDownloadManager().IsIdle());
    for (const wchar_t* name : {L"drip1.mp3", L"drip2.mp3", L"drip1.mp3.part", L"drip2.mp3.part"})
        EXPECT_FALSE(Exists(folder_ + L"\\" + name)) << name;
}

TEST_F(EpisodeDownloads, DownloadAllNamesFilesInTheFeedsFolder)
{
    server_.Add("/x.mp3", Body("x"));
    server_.Add("/y.m4a", Body("y"));
    server_.Add("/z.ogg", Body("z"));
    server_.Add("/old.mp3", Body("old"));
    gPodcastEpisodes = {
        {L"Q&A?", L"", server_.Url("/x.mp3"), L"", L""},
        {L"Q&A*", L"", server_.Url("/y.m4a?token=1"), L"", L""},
        {L"...", L"", server_.Url("/z.ogg"), L"", L""},
        {L"Old one", L"", server_.Url("/old.mp3"), L"", L""},
        {L"No audio", L"", L"", L"", L""},
    };
    PodcastSubscription feed;
    feed.id = 7;
    feed.name = L"My: Feed.";
    gPodcastSubscriptions = {feed};
    gCurrentSubscriptionId = 7;
    gDownloadsPath = folder_;
    gOrganizeDownloadsByFeed = true;
    std::wstring feedFolder = folder_ + L"\\My_ Feed\\";
    CreateDirectoryW(feedFolder.c_str(), nullptr);
    std::ofstream(std::string(feedFolder.begin(), feedFolder.end()) + "Old one.mp3") << "kept";

    DownloadAllEpisodes(nullptr);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(ReadBytes(feedFolder + L"Q&A_.mp3"), "x");
    EXPECT_EQ(ReadBytes(feedFolder + L"Q&A_.m4a"), "y");  // another extension is another name
    EXPECT_EQ(ReadBytes(feedFolder + L"episode.ogg"), "z");
    // A file of an episode's name from before the download record is taken
    // for that episode, as it always was: an old archive is not fetched again.
    EXPECT_EQ(ReadBytes(feedFolder + L"Old one.mp3"), "kept");
    EXPECT_FALSE(Exists(feedFolder + L"Old one (2).mp3"));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Downloading 3 episodes, 2 skipped", "3 downloads complete"}));

    // Everything there already: nothing to do.
    // (Each heard before the next: texts queued together are spoken as one.)
    DownloadAllEpisodes(nullptr);
    test_window::PumpMessages();
    gDownloadsPath.clear();
    DownloadAllEpisodes(nullptr);
    test_window::PumpMessages();
    gPodcastEpisodes.clear();
    DownloadAllEpisodes(nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Downloading 3 episodes, 2 skipped", "3 downloads complete",
                                                 "No episodes to download", "Please set a downloads folder in Options",
                                                 "No episodes loaded"}));
    gPodcastSubscriptions.clear();
    gCurrentSubscriptionId = -1;
    gOrganizeDownloadsByFeed = false;
}

// Different episodes whose names clean up alike, pressed for one at a time:
// each gets a file of its own, and one counts as downloaded only when the
// file there is its own.
TEST_F(EpisodeDownloads, EpisodesSharingANameGetFilesOfTheirOwn)
{
    server_.Add("/a.mp3", Body("a"));
    server_.Add("/b.mp3", Body("b"));
    server_.Add("/c.mp3", Body("c"));
    const PodcastEpisode a{L"Same?", L"", server_.Url("/a.mp3"), L"", L""};
    const PodcastEpisode b{L"Same*", L"", server_.Url("/b.mp3"), L"", L""};
    const PodcastEpisode c{L"Same|", L"", server_.Url("/c.mp3"), L"", L""};
    gDownloadsPath = folder_;
    struct Press {
        std::vector<PodcastEpisode> feed;
        std::vector<std::string> heard;
    } presses[] = {
        {{a}, {"Downloading 1 episodes", "Download complete"}},
        {{b}, {"Downloading 1 episodes", "Download complete"}},
        {{b, a}, {"No episodes to download"}},
        {{c, a}, {"Downloading 1 episodes, 1 skipped", "Download complete"}},
    };
    std::vector<std::string> heard;
    for (const Press& press : presses) {
        gPodcastEpisodes = press.feed;
        DownloadAllEpisodes(nullptr);
        ASSERT_TRUE(PumpUntilIdle());
        heard.insert(heard.end(), press.heard.begin(), press.heard.end());
        EXPECT_EQ(Heard(), heard);
    }
    EXPECT_EQ(ReadBytes(folder_ + L"\\Same_.mp3"), "a");
    EXPECT_EQ(ReadBytes(folder_ + L"\\Same_ (2).mp3"), "b");
    EXPECT_EQ(ReadBytes(folder_ + L"\\Same_ (3).mp3"), "c");
    gPodcastEpisodes.clear();
}

namespace {

PodcastEpisode Episode(const std::wstring& title, const std::wstring& url, const std::wstring& guid = L"")
{
    PodcastEpisode episode;
    episode.title = title;
    episode.enclosureUrl = url;
    episode.guid = guid;
    return episode;
}

std::wstring RecordPath() { return GetLocalDataFolder() + L"\\downloads.txt"; }

// The files in a folder but the transcript.
std::set<std::wstring> FolderNames(const std::wstring& folder)
{
    std::vector<std::wstring> files = test_files::FilesIn(folder);
    std::set<std::wstring> names(files.begin(), files.end());
    names.erase(L"speech.txt");
    return names;
}

}  // namespace

// Signed enclosures change their token at every fetch, shows move hosts: an
// episode is known by its guid, else by its address without query and
// fragment, so a second press fetches nothing. A new address of a feed
// without guids is another episode, as today, and so is an address that the
// record holds for another guid of the feed.
TEST_F(EpisodeDownloads, AnEpisodeIsFetchedOnceWhenItsAddressChanges)
{
    // Another host name for the same loopback server.
    auto otherHost = [this](const std::string& path) {
        std::wstring url = server_.Url(path);
        return L"http://localhost" + url.substr(url.find(L':', 7));
    };
    struct Case {
        const wchar_t* title;
        const wchar_t* guidBefore;
        std::wstring before;
        const wchar_t* guidAfter;
        std::wstring after;
        bool fetchedAgain;
    } const cases[] = {
        {L"Signed", L"g-1", server_.Url("/a.mp3?token=1"), L"g-1", server_.Url("/a.mp3?token=2"), false},
        {L"Signed no guid", L"", server_.Url("/b.mp3?sig=1#t=3"), L"", server_.Url("/b.mp3?sig=2"), false},
        {L"Moved", L"g-3", server_.Url("/c.mp3"), L"g-3", otherHost("/prefix/c.mp3"), false},
        {L"New path", L"", server_.Url("/d.mp3"), L"", server_.Url("/d2.mp3"), true},
        {L"Reused address", L"g-5", server_.Url("/e.mp3"), L"g-6", server_.Url("/e.mp3"), true},
    };
    for (const char* path : {"/a.mp3", "/b.mp3", "/c.mp3", "/prefix/c.mp3", "/d.mp3", "/d2.mp3", "/e.mp3"})
        server_.Add(path, Body(path));
    gDownloadsPath = folder_;
    std::vector<std::string> heard;
    for (const Case& c : cases) {
        gPodcastEpisodes = {Episode(c.title, c.before, c.guidBefore)};
        DownloadAllEpisodes(nullptr);
        ASSERT_TRUE(PumpUntilIdle());
        gPodcastEpisodes = {Episode(c.title, c.after, c.guidAfter)};
        DownloadAllEpisodes(nullptr);
        ASSERT_TRUE(PumpUntilIdle());
        for (const char* text : {"Downloading 1 episodes", "Download complete"})
            heard.push_back(text);
        if (c.fetchedAgain) {
            heard.push_back("Downloading 1 episodes");
            heard.push_back("Download complete");
        } else {
            heard.push_back("No episodes to download");
        }
        EXPECT_EQ(Heard(), heard) << WideToUtf8(c.title);
        std::wstring second = folder_ + L"\\" + c.title + L" (2).mp3";
        EXPECT_EQ(Exists(second), c.fetchedAgain) << WideToUtf8(c.title);
    }
    EXPECT_EQ(server_.Requests("/a.mp3").size(), 1u);
    EXPECT_EQ(server_.Requests("/b.mp3").size(), 1u);
    EXPECT_EQ(server_.Requests("/prefix/c.mp3").size(), 0u);
    EXPECT_EQ(server_.Requests("/e.mp3").size(), 2u);

    // The record still holds each file's address on a line of its own, as
    // before guids were kept, and the guid beside it.
    std::string record = ReadBytes(RecordPath());
    std::string signedFile = WideToUtf8(folder_ + L"\\Signed.mp3");
    EXPECT_NE(record.find(signedFile + "\t" + WideToUtf8(cases[0].before) + "\r\n"), std::string::npos);
    EXPECT_NE(record.find(signedFile + "\tguid:#g-1\r\n"), std::string::npos);

    // A file recorded by an earlier version, by its address alone, is known
    // when the feed now gives a guid and a new token.
    server_.Add("/old.mp3", Body("old"));
    std::wstring oldFile = folder_ + L"\\Old.mp3";
    test_files::WriteBytes(oldFile, "kept");
    test_files::WriteBytes(RecordPath(), ReadBytes(RecordPath()) + WideToUtf8(oldFile) + "\t" +
                                             WideToUtf8(server_.Url("/old.mp3?token=1")) + "\r\n");
    // Episodes whose addresses differ only in their query are told apart by
    // it: their files are theirs alone.
    server_.Add("/get", Body("got"));
    gPodcastEpisodes = {Episode(L"Old", server_.Url("/old.mp3?token=2"), L"g-old"),
                        Episode(L"Got", server_.Url("/get?id=1")), Episode(L"Got", server_.Url("/get?id=2"))};
    DownloadAllEpisodes(nullptr);
    ASSERT_TRUE(PumpUntilIdle());
    DownloadAllEpisodes(nullptr);
    ASSERT_TRUE(PumpUntilIdle());
    gPodcastEpisodes.push_back(Episode(L"Got", server_.Url("/get?id=3")));
    DownloadAllEpisodes(nullptr);
    ASSERT_TRUE(PumpUntilIdle());
    for (const char* text : {"Downloading 2 episodes, 1 skipped", "2 downloads complete", "No episodes to download",
                             "Downloading 1 episodes, 3 skipped", "Download complete"})
        heard.push_back(text);
    EXPECT_EQ(Heard(), heard);
    EXPECT_EQ(ReadBytes(oldFile), "kept");
    EXPECT_EQ(server_.Requests("/old.mp3").size(), 0u);
    EXPECT_EQ(server_.Requests("/get").size(), 3u);
    EXPECT_TRUE(Exists(folder_ + L"\\Got (3).mp3"));
    gPodcastEpisodes.clear();
}

// Download All over a feed of 2,000 episodes that are all downloaded, in a
// record that also holds a long history of other folders: the record is
// read once for the press, not once for every episode.
TEST_F(EpisodeDownloads, DownloadAllOverALongRecordAnswersAtOnce)
{
    const int count = 2000;
    std::string saved = ReadBytes(RecordPath());
    std::string record = saved;
    gPodcastEpisodes.clear();
    for (int i = 0; i < count; ++i) {
        std::wstring name = L"Episode " + std::to_wstring(i);
        std::wstring file = folder_ + L"\\" + name + L".mp3";
        ASSERT_TRUE(test_files::WriteBytes(file, "e"));
        std::string path = WideToUtf8(file);
        std::string address = "http://h.example/" + std::to_string(i) + ".mp3";
        record += path + "\t" + address + "?token=old\r\n";
        // Half of them recorded before guids were kept.
        if (i % 2 == 0)
            record += path + "\tguid:#g" + std::to_string(i) + "\r\n";
        gPodcastEpisodes.push_back(Episode(name, Utf8ToWide(address) + L"?token=new", L"g" + std::to_wstring(i)));
    }
    for (int i = 0; i < 10 * count; ++i)
        record += "C:\\Elsewhere\\Show " + std::to_string(i % 40) + "\\Old " + std::to_string(i) +
                  ".mp3\thttp://other.example/" + std::to_string(i) + ".mp3\r\n";
    ASSERT_TRUE(test_files::WriteBytes(RecordPath(), record));
    server_.Add("/new.mp3", Body("new"));
    gPodcastEpisodes.push_back(Episode(L"Episode new", server_.Url("/new.mp3"), L"g-new"));
    gDownloadsPath = folder_;

    DownloadAllEpisodes(nullptr);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Downloading 1 episodes, 2000 skipped", "Download complete"}));
    EXPECT_EQ(ReadBytes(folder_ + L"\\Episode new.mp3"), "new");
    EXPECT_EQ(ReadBytes(folder_ + L"\\Episode 1999.mp3"), "e");
    gPodcastEpisodes.clear();
    test_files::WriteBytes(RecordPath(), saved);
}

// Titles that differ only in the case of a letter beyond ASCII name one file
// to the file system: the press gives the second its own number, so both
// arrive, and every downloaded file stands alone in the folder (no partial
// file, no mark left beside it where the volume keeps no streams).
TEST_F(EpisodeDownloads, CaseTwinsAreTwoFiles)
{
    server_.Add("/1.mp3", Body("one"));
    server_.Add("/2.mp3", Body("two"));
    gPodcastEpisodes = {Episode(L"\u00c9pisode sp\u00e9cial", server_.Url("/1.mp3")),
                        Episode(L"\u00e9pisode sp\u00e9cial", server_.Url("/2.mp3"))};
    gDownloadsPath = folder_;
    DownloadAllEpisodes(nullptr);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Downloading 2 episodes", "2 downloads complete"}));
    EXPECT_EQ(ReadBytes(folder_ + L"\\\u00c9pisode sp\u00e9cial.mp3"), "one");
    EXPECT_EQ(ReadBytes(folder_ + L"\\\u00e9pisode sp\u00e9cial (2).mp3"), "two");
    std::set<std::wstring> expected = {L"\u00c9pisode sp\u00e9cial.mp3", L"\u00e9pisode sp\u00e9cial (2).mp3"};
    if (!VolumeKeepsNamedStreams(folder_ + L"\\speech.txt"))
        EXPECT_EQ(FolderNames(folder_), expected);
    else
        EXPECT_NE(ReadBytes(folder_ + L"\\\u00e9pisode sp\u00e9cial (2).mp3:Zone.Identifier"), "");
    gPodcastEpisodes.clear();
}

// The mark a downloaded file carries where the volume keeps streams: the
// Internet zone and where it came from, without what may be private.
TEST_F(EpisodeDownloads, DownloadedFilesAreMarkedAsComingFromTheInternet)
{
    server_.Add("/marked.mp3", Body("m"));
    std::wstring target = folder_ + L"\\marked.mp3";
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(DownloadEpisodeFile(server_.Url("/marked.mp3?token=secret"), target, cancel));
    std::string mark = ReadBytes(target + L":Zone.Identifier");
    std::string host = WideToUtf8(server_.Url("/marked.mp3"));
    if (VolumeKeepsNamedStreams(target))
        EXPECT_EQ(mark, "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + host + "\r\n");
    else
        EXPECT_EQ(FolderNames(folder_), std::set<std::wstring>{L"marked.mp3"});

    struct Case {
        const wchar_t* url;
        const char* text;
    } const cases[] = {
        {L"https://user:password@h.example/a/ep.mp3?token=x#t=1",
         "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://h.example/a/ep.mp3\r\n"},
        {L"https://h.example:8443/e@p.mp3", "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://h.example:8443/e@p.mp3\r\n"},
        {L"https://h.example/x\r\nZoneId=0", "[ZoneTransfer]\r\nZoneId=3\r\n"},
        {L"", "[ZoneTransfer]\r\nZoneId=3\r\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteZoneIdentifier(target, c.url)) << WideToUtf8(c.url);
        EXPECT_EQ(ReadBytes(target + L":Zone.Identifier"), c.text) << WideToUtf8(c.url);
    }
}
