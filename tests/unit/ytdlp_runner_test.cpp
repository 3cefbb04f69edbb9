// Running the downloader: every command line as the stand-in's argv (exact
// arguments, quoting, order), the files a fetch leaves, and a downloader
// that hangs, hangs with a child holding the output, lingers after its
// output, or is abandoned: none of them holds the caller past its deadline
// and nothing of them is left running. The child inherits only its pipe.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text.h"
#include "online/child_process.h"
#include "online/endpoints.h"
#include "online/youtube_fetch.h"
#include "online/youtube_search.h"
#include "online/ytdlp_runner.h"
#include "ytdlp_test_support.h"

using ytdlp_test::Downloader;
using Argv = std::vector<std::string>;

namespace {

constexpr char kSite[] = "https://www.youtube.com";

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

TEST(YtdlpRunner, ListingCommandLinesArriveAsSeparateExactArguments)
{
    Downloader downloader(L"listing.runs");
    std::vector<YouTubeResult> results;
    std::wstring next;
    // The shell characters go; a backslash before the closing quote would
    // otherwise escape it and glue the next argument on.
    SearchYouTubeWithYtdlp(L"rock \"n\" roll & <blues> \\", &results, 100, nullptr);
    ListYouTubePlaylist(L"PLabc_DEF-123", &results, &next, nullptr);
    // Not an id: refused before anything runs.
    ListYouTubePlaylist(L"PL abc\" --exec calc", &results, &next, nullptr);

    std::vector<Argv> expected = {
        {"--ignore-config", "--flat-playlist", "--dump-json", "ytsearch100:rock n roll  blues \\"},
        {"--ignore-config", "--flat-playlist", "--dump-json", std::string(kSite) + "/playlist?list=PLabc_DEF-123"},
    };
    EXPECT_EQ(downloader.Argvs(), expected);
    std::vector<std::string> lines = downloader.CommandLines();
    ASSERT_EQ(lines.size(), 2u);
    std::string quotedPath = "\"" + WideToUtf8(downloader.Path()) + "\" ";
    EXPECT_EQ(lines[0],
              quotedPath + "--ignore-config --flat-playlist --dump-json \"ytsearch100:rock n roll  blues \\\\\"");
    EXPECT_EQ(lines[1],
              quotedPath + "--ignore-config --flat-playlist --dump-json \"" + kSite + "/playlist?list=PLabc_DEF-123\"");
}

TEST(YtdlpRunner, FetchCommandLinesForCacheRefreshAndDownload)
{
    Downloader downloader(L"fetch.runs");
    std::wstring out = downloader.Folder();
    std::string outUtf8 = WideToUtf8(out);
    struct Case {
        FetchKind kind;
        std::wstring stem;
        Argv argv;
    } cases[] = {
        {FetchKind::Cache,
         out + L"\\yt-aaaaaaaaaaa",
         {"--ignore-config", "-f", "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140", "--no-playlist", "--no-progress",
          "--no-warnings", "--quiet", "--embed-chapters", "-o", outUtf8 + "\\yt-aaaaaaaaaaa.%(ext)s",
          std::string(kSite) + "/watch?v=aaaaaaaaaaa"}},
        {FetchKind::Refresh,
         out + L"\\yt-bbbbbbbbbbb.refresh",
         {"--ignore-config", "-f", "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140", "--no-playlist", "--no-progress",
          "--no-warnings", "--quiet", "--embed-chapters", "--no-overwrites", "-o",
          outUtf8 + "\\yt-bbbbbbbbbbb.refresh.%(ext)s", std::string(kSite) + "/watch?v=bbbbbbbbbbb"}},
        // A "%" of the title is doubled, so the template names it literally.
        {FetchKind::Download,
         out + L"\\100% live",
         {"--ignore-config", "-f", "bestaudio[ext=m4a]/bestaudio[acodec=aac]/140", "--no-playlist", "--no-progress",
          "--no-warnings", "--quiet", "--no-overwrites", "--embed-chapters", "-o", outUtf8 + "\\100%% live.%(ext)s",
          std::string(kSite) + "/watch?v=ccccccccccc"}},
    };
    const char* ids[] = {"aaaaaaaaaaa", "bbbbbbbbbbb", "ccccccccccc"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        downloader.ForgetRuns();
        std::wstring made = RunYouTubeFetch(cases[i].kind, cases[i].stem, Utf8ToWide(ids[i]), nullptr);
        std::vector<Argv> argvs = downloader.Argvs();
        ASSERT_EQ(argvs.size(), 1u) << i;
        EXPECT_EQ(argvs[0], cases[i].argv) << i;
        // The stand-in writes MP3 by default: the file is found under the stem.
        EXPECT_EQ(made, cases[i].stem + L".mp3") << i;
        EXPECT_NE(GetFileAttributesW(made.c_str()), INVALID_FILE_ATTRIBUTES) << i;
    }
    // An id that is not an 11-character id never reaches a command line.
    downloader.ForgetRuns();
    for (const wchar_t* bad : {L"short", L"aaaaaaaaaa\" -x", L"..\\..\\evil1", L"aaaaaaaaaaaa"})
        EXPECT_EQ(RunYouTubeFetch(FetchKind::Cache, out + L"\\yt-x", bad, nullptr), L"") << WideToUtf8(bad);
    EXPECT_EQ(downloader.RunCount(), 0u);
}

TEST(YtdlpRunner, FetchFindsTheFileUnderTheExtensionsItLooksFor)
{
    Downloader downloader(L"extensions.runs");
    downloader.Script("media\twwwwwwwwwww\twebm\t1\nmedia\tfffffffffff\tflac\t1\nmedia\toooooooooo1\topus\t1\n");
    std::wstring out = downloader.Folder();
    EXPECT_EQ(RunYouTubeFetch(FetchKind::Cache, out + L"\\yt-wwwwwwwwwww", L"wwwwwwwwwww", nullptr),
              out + L"\\yt-wwwwwwwwwww.webm");
    EXPECT_EQ(RunYouTubeFetch(FetchKind::Cache, out + L"\\yt-fffffffffff", L"fffffffffff", nullptr), L"");
    // A refresh file is taken only as .m4a .mp4 .aac .mp3.
    EXPECT_EQ(RunYouTubeFetch(FetchKind::Refresh, out + L"\\yt-oooooooooo1.refresh", L"oooooooooo1", nullptr), L"");
}

TEST(YtdlpRunner, MissingDownloaderRunsNothing)
{
    for (const wchar_t* path : {L"", L"C:\\nowhere\\yt-dlp.exe"}) {
        gYtdlpPath = path;
        YtdlpRun run = RunYtdlp({{L"--version"}}, 5000);
        EXPECT_FALSE(run.started);
        EXPECT_EQ(run.output, L"");
    }
    gYtdlpPath.clear();
}

TEST(YtdlpRunner, VersionOutputComesBackWhole)
{
    Downloader downloader(L"version.runs");
    downloader.Script("version\t2031.02.03\n");
    YtdlpRun run = RunYtdlp({{L"--version"}}, 15000);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.complete);
    EXPECT_EQ(run.output, L"2031.02.03\r\n");
    // The user's configuration is never read, not even for the version.
    EXPECT_EQ(downloader.Argvs(), (std::vector<Argv>{{"--ignore-config", "--version"}}));
}

// A downloader that never ends, or leaves a child holding its output, is
// ended with everything it started once the deadline passes; one abandoned
// by the user ends at once.
TEST(YtdlpRunner, HungDownloadersEndWithTheirChildren)
{
    struct Case {
        const char* script;
        DWORD deadlineMs;
        bool cancelAfterStart;
        bool expectChild;
    } cases[] = {
        {"hang\tsearch\n", 1500, false, false},
        {"hang-with-child\tsearch\n", 1500, false, true},
        {"hang-with-child\tsearch\n", 120000, true, true},
    };
    for (const Case& c : cases) {
        Downloader downloader(L"hang.runs");
        downloader.Script(c.script);
        HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread canceller;
        if (c.cancelAfterStart)
            canceller = std::thread([&] {
                WaitUntil([&] { return !downloader.Lines("child").empty(); }, 20000);
                SetEvent(cancel);
            });
        auto started = std::chrono::steady_clock::now();
        YtdlpRun run = RunYtdlp({{L"--flat-playlist"}, {L"--dump-json"}, {L"ytsearch50:x", true}}, c.deadlineMs,
                                cancel);
        auto took = std::chrono::steady_clock::now() - started;
        if (canceller.joinable())
            canceller.join();
        CloseHandle(cancel);
        EXPECT_TRUE(run.started) << c.script;
        EXPECT_FALSE(run.complete) << c.script;
        EXPECT_EQ(run.cancelled, c.cancelAfterStart) << c.script;
        // Well short of the stand-in's ten minutes of hanging.
        EXPECT_LT(took, std::chrono::seconds(60)) << c.script;

        std::vector<DWORD> pids;
        for (const auto& fields : downloader.Lines("run"))
            pids.push_back(DWORD(std::stoul(fields[0])));
        for (const auto& fields : downloader.Lines("child"))
            pids.push_back(DWORD(std::stoul(fields[0])));
        EXPECT_EQ(pids.size(), c.expectChild ? 2u : 1u) << c.script;
        for (DWORD pid : pids)
            EXPECT_TRUE(WaitUntil([&] { return !ytdlp_test::IsRunning(pid); }, 10000))
                << c.script << " left process " << pid << " running";
    }
}

TEST(YtdlpRunner, OutputClosedEarlyIsKeptAndALingeringChildIsEnded)
{
    Downloader downloader(L"linger.runs");
    downloader.Script("linger\tversion\nversion\t1.2.3\n");
    ChildRunLimits limits;
    limits.deadlineMs = 3000;
    limits.exitWaitMs = 500;
    ChildRunResult result = RunChildCapturingOutput(downloader.Path(),
                                                    BuildCommandLine(downloader.Path(), {{L"--version"}}), limits);
    // Under Wine the closed output is not always seen as closed while the
    // child lives; either way what it wrote is kept and the child ends.
    EXPECT_NE(result.end, ChildRunEnd::NotStarted);
    EXPECT_EQ(result.output, "1.2.3\r\n");
    auto runs = downloader.Lines("run");
    ASSERT_EQ(runs.size(), 1u);
    DWORD pid = DWORD(std::stoul(runs[0][0]));
    EXPECT_TRUE(WaitUntil([&] { return !ytdlp_test::IsRunning(pid); }, 10000));

    // Half a line and an early exit: what came is handed back as it is.
    downloader.Script("exit-early\tsearch\n");
    std::vector<YouTubeResult> results;
    EXPECT_FALSE(SearchYouTubeWithYtdlp(L"x", &results, 50, nullptr));
    EXPECT_TRUE(results.empty());
}

TEST(YtdlpRunner, TheChildInheritsOnlyItsPipe)
{
    Downloader downloader(L"handles.runs");
    // An inheritable handle of ours that the child must not get.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    std::wstring secret = downloader.Folder() + L"\\secret.txt";
    HANDLE file = CreateFileW(secret.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char value[32];
    snprintf(value, sizeof value, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(file)));
    downloader.Script(std::string("probe-handle\t") + value + "\n");
    RunYtdlp({{L"--version"}}, 15000);
    CloseHandle(file);
    auto probes = downloader.Lines("handle");
    ASSERT_EQ(probes.size(), 1u);
    // The value names nothing there, or something of the child's own.
    EXPECT_EQ(probes[0][2].find("secret.txt"), std::string::npos) << "the child could use " << probes[0][2];
}

}  // namespace
