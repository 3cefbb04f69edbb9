// The downloader's self-update against a loopback release service: the same
// tag does nothing, a newer one is fetched through up to three redirects,
// checked against the digest list of that tag and put in place in one step,
// and every failure leaves the old copy, its path and the stored tag alone;
// runs of the downloader that go on meanwhile always find a whole program.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <thread>

#include "foundation/paths.h"
#include "foundation/settings_file.h"
#include "foundation/window_messages.h"
#include "foundation/ytdlp_location.h"
#include "online/endpoints.h"
#include "online/file_digest.h"
#include "online/ytdlp_update.h"
#include "release_server.h"
#include "test_window.h"
#include "foundation/text.h"

namespace {

using release_test::Route;
using test_files::Exists;
using test_files::ReadBytes;

// Path of the release-service answer that names the latest tag; UpdateYtdlpCopy asks for it first
// on every run.
constexpr char kLatest[] = "/repos/yt-dlp/yt-dlp/releases/latest";
// The digest list lives under the tag's own download folder, so this path matches only the tag
// 2025.01.02 that Service announces.
constexpr char kSums[] = "/yt-dlp/yt-dlp/releases/download/2025.01.02/SHA2-256SUMS";
// The executable is asked for here; Service answers it with redirects before the bytes.
constexpr char kExe[] = "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp.exe";
constexpr char kTag[] = "2025.01.02";

// An answer with a body and a status that defaults to 200, for the loopback server to send on one
// path.
Route Body(const std::string& body, int status = 200)
{
    Route r;
    r.body = body;
    r.status = status;
    return r;
}
// A 302 whose location is either an absolute URL or a path on the same server.
Route Redirect(const std::string& to)
{
    Route r;
    r.status = 302;
    r.location = to;
    return r;
}

// The loopback server is built once for the whole suite and shared by every test; each test
// replaces its routes and clears its request log.
class YtdlpUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new release_test::Server(L"ytdlp"); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    // Some tests call SetUp again per case, so it rebuilds all state: a fresh old copy at target_,
    // no leftover .new file, the stored tag 2024.12.01 in memory and on disk, and the downloader
    // path back on the lib path.
    void SetUp() override
    {
        ASSERT_TRUE(server_->Ready()) << "the loopback TLS server did not start";
        // Both the API and the download host point at the loopback server, so nothing leaves the
        // machine.
        SetEndpointBase(ENDPOINT_RELEASES_API, server_->Base());
        SetEndpointBase(ENDPOINT_RELEASES_WEB, server_->Base());
        std::wstring bin = GetExecutableFolder() + L"\\..\\..\\bin";
        // Two distinct built programs stand for the old and new downloader; tests tell them apart
        // by their bytes and, later, by their exit codes.
        oldCopy_ = ReadBytes(bin + L"\\args_recorder.exe");
        newCopy_ = ReadBytes(bin + L"\\powershell_standin.exe");
        ASSERT_FALSE(oldCopy_.empty());
        ASSERT_FALSE(newCopy_.empty());
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps parallel test runs from sharing a folder.
        folder_ = std::wstring(temp) + L"velmora-ytdlp-copy-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        target_ = folder_ + L"\\yt-dlp.exe";
        ASSERT_TRUE(test_files::WriteBytes(target_, oldCopy_));
        // Clears any .new left by an earlier case, so the later check that no .new exists tests
        // this run alone.
        DeleteFileW((target_ + L".new").c_str());
        ini_ = folder_ + L"\\Velmora.ini";
        test_files::WriteBytes(ini_, "[YouTube]\r\nYtdlpVersion=2024.12.01\r\n");
        LoadSettingsFile(ini_);
        SetYtdlpPath(L"C:\\lib\\yt-dlp.exe");
        window_ = test_window::CreateRoutingWindow(L"YtdlpUpdateNotify");
        server_->ClearRequestLog();
    }
    void TearDown() override { DestroyWindow(window_); }

    // The release service of tag 2025.01.02 whose executable comes through
    // `hops` redirects; the digest list names `listed` for yt-dlp.exe.
    std::map<std::string, Route> Service(int hops, const std::string& listed)
    {
        // With hops = 3 the chain is kExe, then the absolute URL of /objects/hop1?token=abc, then
        // /objects/hop2?token=abc, then /objects/hop3?token=abc, which serves the new copy.
        std::map<std::string, Route> routes;
        routes[kLatest] = Body(R"({"url":"x","tag_name":"2025.01.02","name":"yt-dlp 2025.01.02","body":"notes"})");
        // Three entries with `listed` only beside yt-dlp.exe, so picking a neighbour's digest
        // would make the check fail.
        routes[kSums] = Body(Sha256OfBytes("other") + "  yt-dlp_x86.exe\n" + listed + "  yt-dlp.exe\n" +
                             Sha256OfBytes("linux") + "  yt-dlp_linux\n");
        std::string at = kExe;
        for (int i = 0; i < hops; ++i) {
            std::string next = "/objects/hop" + std::to_string(i + 1) + "?token=abc";
            // Only the first hop is absolute; later hops are relative, so both forms of Location
            // are exercised.
            routes[at] = Redirect(i == 0 ? WideToUtf8(server_->Url(next)) : next);
            at = next;
        }
        routes[at] = Body(newCopy_);
        return routes;
    }
    // Reads the tag held in memory, while VersionOnDisk rereads the ini file; comparing both shows
    // whether the tag was also written out.
    std::wstring StoredVersion() { return SettingsGetString(L"YouTube", L"YtdlpVersion", L"", 64); }
    std::wstring VersionOnDisk()
    {
        IniDocument document = ReadIniFile(ini_);
        const std::wstring* value = FindIniValue(document, L"YouTube", L"YtdlpVersion");
        return value ? *value : L"(none)";
    }
    YtdlpUpdateOutcome Update(const std::wstring& stored)
    {
        // Messages are pumped after the call so anything the update posted to the routing window
        // is handled before the test checks the path.
        YtdlpUpdateOutcome outcome = UpdateYtdlpCopy(target_, stored, window_);
        test_window::PumpMessages();
        return outcome;
    }
    // The complete picture of an untouched install: old bytes, no .new file, the lib path, and the
    // old tag both in memory and on disk.
    void ExpectNothingChanged()
    {
        EXPECT_EQ(ReadBytes(target_), oldCopy_);
        EXPECT_FALSE(Exists(target_ + L".new"));
        EXPECT_EQ(GetYtdlpPath(), L"C:\\lib\\yt-dlp.exe");
        EXPECT_EQ(StoredVersion(), L"2024.12.01");
        EXPECT_EQ(VersionOnDisk(), L"2024.12.01");
    }

    // After an update, handles its hand-over and waits until searches run the
    // new copy (at most 10 s); true when they did.
    bool PumpUntilNewRuns(YtdlpUpdateOutcome outcome, const std::atomic<int>& newRuns)
    {
        // Pumps every 10 ms for at most 10 s; when the update did not report YTDLP_UPDATED it
        // stops after one pump, since no hand-over is coming.
        for (ULONGLONG deadline = GetTickCount64() + 10000; GetTickCount64() < deadline; Sleep(10)) {
            test_window::PumpMessages();
            if (outcome != YTDLP_UPDATED || newRuns > 0)
                break;
        }
        return newRuns > 0;
    }

    static release_test::Server* server_;
    std::string oldCopy_, newCopy_;
    std::wstring folder_, target_, ini_;
    HWND window_ = nullptr;
};
// Null until SetUpTestSuite builds it, and null again after TearDownTestSuite.
release_test::Server* YtdlpUpdate::server_ = nullptr;

TEST_F(YtdlpUpdate, TheSameTagWithTheCopyPresentDoesNothing)
{
    server_->SetRoutes(Service(3, Sha256OfBytes(newCopy_)));
    // With the copy present and the tag unchanged, only the tag is asked for; neither the digest
    // list nor the executable is requested.
    EXPECT_EQ(Update(L"2025.01.02"), YTDLP_UP_TO_DATE);
    EXPECT_EQ(server_->Targets(), std::vector<std::string>{kLatest});
    EXPECT_EQ(ReadBytes(target_), oldCopy_);
    EXPECT_EQ(GetYtdlpPath(), L"C:\\lib\\yt-dlp.exe");
}

TEST_F(YtdlpUpdate, ANewTagOrAMissingCopyIsFetchedCheckedAndSwappedIn)
{
    // The service's answer as it is often sent: indented, blanks around the
    // colons, the tag's key inside the notes and the author's object too.
    const std::string pretty =
        "{\n"
        "  \"url\": \"https://api.example/repos/yt-dlp/yt-dlp/releases/190000001\",\n"
        "  \"id\": 190000001,\n"
        "  \"author\": {\n    \"login\": \"release-bot\",\n    \"tag_name\": \"bot\"\n  },\n"
        "  \"body\": \"Changes:\\r\\n- \\\"tag_name\\\": \\\"9999.1\\\" is no tag\",\n"
        "  \"tag_name\" : \"2025.01.02\",\n"
        "  \"name\": \"yt-dlp 2025.01.02\",\n"
        "  \"assets\": [\n    {\n      \"name\": \"yt-dlp.exe\",\n      \"size\": 17825792\n    }\n  ]\n"
        "}\n";
    struct Case {
        const char* name;
        const wchar_t* stored;
        bool copyPresent;
        bool prettyAnswer;
    };
    const Case cases[] = {
        {"newer tag", L"2024.12.01", true, false},
        {"same tag, copy deleted", L"2025.01.02", false, false},
        {"nothing stored yet, no copy", L"", false, false},
        {"newer tag in a pretty-printed answer", L"2024.12.01", true, true},
    };
    // Each case restarts from SetUp and destroys its window at the end, since the next SetUp
    // creates a new one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.copyPresent)
            DeleteFileW(target_.c_str());
        std::map<std::string, Route> routes = Service(3, Sha256OfBytes(newCopy_));
        if (c.prettyAnswer)
            routes[kLatest] = Body(pretty);
        server_->SetRoutes(routes);
        EXPECT_EQ(Update(c.stored), YTDLP_UPDATED);
        EXPECT_EQ(ReadBytes(target_), newCopy_);
        EXPECT_FALSE(Exists(target_ + L".new"));
        EXPECT_EQ(GetYtdlpPath(), target_);
        EXPECT_EQ(StoredVersion(), L"2025.01.02");
        EXPECT_EQ(VersionOnDisk(), L"2025.01.02");
        // The order shows the digest list is fetched before the executable, and that all three
        // redirects are followed.
        EXPECT_EQ(server_->Targets(), (std::vector<std::string>{kLatest, kSums, kExe, "/objects/hop1?token=abc",
                                                                "/objects/hop2?token=abc", "/objects/hop3?token=abc"}));
        DestroyWindow(window_);
    }
}

TEST_F(YtdlpUpdate, EveryFailureLeavesTheOldDownloaderAndItsTag)
{
    std::string right = Sha256OfBytes(newCopy_);
    // Starts from a healthy three-hop service and lets a case break one route.
    auto with = [&](auto change) {
        std::map<std::string, Route> routes = Service(3, right);
        change(routes);
        return routes;
    };
    struct Case {
        const char* name;
        std::map<std::string, Route> routes;
        // The number of requests shows where the update stopped, e.g. 2 means the tag and digest
        // list were read but the executable was never asked for.
        size_t requests;  // how far it got
    };
    // Four redirects still logs 6 requests, because the fourth hop is refused before it is
    // requested; the "yt-dlp.exe.sig" line has one space and the wrong name, so no digest is found
    // and the download is skipped.
    const Case cases[] = {
        {"four redirects", Service(4, right), 6},
        {"a truncated executable", with([](auto& r) { r["/objects/hop3?token=abc"].cutAfter = 1000; }), 6},
        {"an executable without its published digest", Service(3, Sha256OfBytes("tampered")), 6},
        {"no digest list", with([](auto& r) { r.erase(kSums); }), 2},
        {"a digest list without the executable",
         with([&](auto& r) { r[kSums] = Body(right + "  yt-dlp_x86.exe\n" + right + " yt-dlp.exe.sig\n"); }), 2},
        {"a tag that is a path", with([](auto& r) { r[kLatest] = Body(R"({"tag_name":"../../evil"})"); }), 1},
        {"an error answer", with([](auto& r) { r[kLatest] = Body(R"({"message":"Not Found"})", 404); }), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is not rerun between these cases; each one must leave everything as it was for the
        // next, which ExpectNothingChanged checks.
        server_->ClearRequestLog();
        server_->SetRoutes(c.routes);
        EXPECT_EQ(Update(L"2024.12.01"), YTDLP_FAILED);
        ExpectNothingChanged();
        EXPECT_EQ(server_->Targets().size(), c.requests);
    }
}

TEST_F(YtdlpUpdate, RunsOfTheDownloaderMeanwhileAlwaysFindAWholeProgram)
{
    struct Case {
        const char* name;
        bool searchesRunTheKeptCopy;  // else a copy in the lib folder
    };
    const Case cases[] = {{"searches run another copy", false}, {"searches run the kept copy itself", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::wstring lib = folder_ + L"\\lib";
        CreateDirectoryW(lib.c_str(), nullptr);
        test_files::WriteBytes(lib + L"\\yt-dlp.exe", oldCopy_);
        // When searches run target_ itself, the held process keeps that file in use, so replacing
        // it may fail; a lib copy leaves target_ free.
        std::wstring searched = c.searchesRunTheKeptCopy ? target_ : lib + L"\\yt-dlp.exe";
        SetYtdlpPath(searched);
        server_->SetRoutes(Service(3, Sha256OfBytes(newCopy_)));

        // One run of the searched copy lasts through the whole update, and
        // searches keep starting the downloader from the current path.
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION held{};
        std::wstring command = L"\"" + searched + L"\"";
        // Started suspended, this process keeps the searched executable in use for the whole
        // update without running it.
        ASSERT_TRUE(CreateProcessW(searched.c_str(), command.data(), nullptr, nullptr, FALSE,
                                   CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &held));
        std::atomic<bool> stop{false};
        std::atomic<int> runs{0}, newRuns{0}, broken{0};
        // Each thread keeps reading the current path and starting the downloader from it; a failed
        // start, or an exit code other than 0 or 2, counts as broken, so a half-written or missing
        // program shows up.
        auto search = [&] {
            while (!stop) {
                std::wstring path = GetYtdlpPath();
                std::wstring line = L"\"" + path + L"\"";
                STARTUPINFOW si{};
                si.cb = sizeof si;
                PROCESS_INFORMATION pi{};
                if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                    nullptr, &si, &pi)) {
                    ++broken;
                    continue;
                }
                // 99 stays if the exit code cannot be read; a run still going after 10 s reads as
                // STILL_ACTIVE; both count as broken.
                DWORD code = 99;
                WaitForSingleObject(pi.hProcess, 10000);
                GetExitCodeProcess(pi.hProcess, &code);
                // The old copy exits 0, the new one 2 (it was given no command).
                if (code == 2)
                    ++newRuns;
                else if (code != 0)
                    ++broken;
                ++runs;
                CloseHandle(pi.hProcess);
                CloseHandle(pi.hThread);
            }
        };
        std::thread a(search), b(search);
        YtdlpUpdateOutcome outcome = UpdateYtdlpCopy(target_, L"2024.12.01", window_);
        // The hand-over reaches the searches that start after it.
        bool switched = PumpUntilNewRuns(outcome, newRuns);
        stop = true;
        a.join();
        b.join();
        // Ended only after both search threads have stopped, so the file stays in use for the
        // whole update.
        TerminateProcess(held.hProcess, 0);
        CloseHandle(held.hProcess);
        CloseHandle(held.hThread);

        EXPECT_EQ(broken, 0);
        EXPECT_GT(runs, 0);
        EXPECT_FALSE(Exists(target_ + L".new"));
        // With the kept copy running, either outcome is allowed, but with a lib copy the update
        // must succeed.
        ASSERT_TRUE(outcome == YTDLP_UPDATED || outcome == YTDLP_FAILED);
        if (!c.searchesRunTheKeptCopy) {
            EXPECT_EQ(outcome, YTDLP_UPDATED);
        }
        if (outcome == YTDLP_UPDATED) {
            EXPECT_TRUE(switched);
            EXPECT_EQ(ReadBytes(target_), newCopy_);
            EXPECT_EQ(GetYtdlpPath(), target_);
            EXPECT_EQ(StoredVersion(), L"2025.01.02");
        } else {
            // A running copy refused to be replaced: it stays, and so do its
            // path and tag, for the next start to try again.
            EXPECT_EQ(ReadBytes(target_), oldCopy_);
            EXPECT_EQ(GetYtdlpPath(), searched);
            EXPECT_EQ(StoredVersion(), L"2024.12.01");
        }
        DestroyWindow(window_);
    }
}

TEST(YtdlpRelease, TagsAndDigestLists)
{
    struct Tag {
        const char* json;
        const char* tag;
    };
    // The top-level tag is taken over the nested author's (v9, not v8), blanks before the colon
    // are accepted, and an unterminated or missing value gives an empty string.
    const Tag tags[] = {
        {R"({"tag_name":"2025.01.02"})", "2025.01.02"},
        {R"({"url":"x","tag_name":"v1"})", "v1"},
        {"{\n  \"tag_name\": \"2025.01.02\"\n}", "2025.01.02"},
        {R"({"tag_name" :"2025.01.02"})", "2025.01.02"},
        {R"({"author":{"tag_name":"v8"},"tag_name":"v9"})", "v9"},
        {R"({"tag_name":"unterminated)", ""},
        {R"({"name":"x"})", ""},
    };
    for (const Tag& t : tags)
        EXPECT_EQ(ExtractReleaseTag(t.json, "tag_name"), t.tag) << t.json;

    const std::string a(64, 'a'), b(64, 'B');
    struct Sums {
        std::string text;
        const char* expected;
    };
    // Accepts the binary-mode "*" marker and CRLF endings, matches the file name exactly (not .zip
    // or a prefixed name), needs 64 characters, and returns the digest lowercased: 64 'B's come
    // back as 64 'b's.
    const Sums sums[] = {
        {a + "  yt-dlp.exe\n", "a"},
        {a + " *yt-dlp.exe\r\n", "a"},
        {a + "  yt-dlp_x86.exe\n" + b + "  yt-dlp.exe\n", "b"},
        {a + "  yt-dlp.exe.zip\n", ""},
        {a + "  my-yt-dlp.exe\n", ""},
        {"xyz  yt-dlp.exe\n", ""},
        {"", ""},
    };
    for (const Sums& s : sums) {
        // One letter stands for a 64-character digest of that letter, and an empty expectation
        // means no match.
        std::string expected = *s.expected ? std::string(64, s.expected[0]) : std::string();
        EXPECT_EQ(FindListedSha256(s.text, "yt-dlp.exe"), expected) << s.text;
    }
}

}  // namespace
