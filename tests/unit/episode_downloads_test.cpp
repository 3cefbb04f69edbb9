// Episode downloads against loopback servers that fail, break off, drip and
// count their connections: at most three at once, one summary per batch,
// nothing partial or an error page left under an episode's name, a prompt
// stop at exit, and a file of the same name never taken for an episode's.
#include "http_test_server.h"
#include "scratch_folder.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/app_window.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "online/download_manager.h"
#include "online/episode_download.h"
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
