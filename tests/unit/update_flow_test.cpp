// uses: desktop_and_sink
// The whole road of an update on real windows: the check against a loopback
// release service, what is shown and spoken, the question, the progress
// dialog with its labels and Cancel, the download's failures, and the setup
// program started with /SILENT before the main window closes. A watcher
// thread plays the user: it reads every box and dialog the program shows and
// answers it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/paths.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "foundation/window_messages.h"
#include "online/endpoints.h"
#include "online/file_digest.h"
#include "online/update_check.h"
#include "online/update_download.h"
#include "online/update_install.h"
#include "online/update_prompt.h"
#include "dialog_driver.h"
#include "release_server.h"
#include "resources/update_ids.h"
#include "test_window.h"

namespace {

using release_test::Route;

// Path the check requests from the release service; tests compare the server's request targets
// with it, so a target list holding only this path means no download was attempted.
constexpr char kFeed[] = "/repos/brightfold/Velmora/releases";

using dialog_driver::ClassOf;

// Through a message with a deadline: the window may belong to the download
// thread, which can be busy.
std::wstring TextOf(HWND window)
{
    // Zeroed first: if the send fails, or the owner does not answer within 2 s, the result is an
    // empty string, which the watcher treats as a window not ready yet. WM_GETTEXT copies at most
    // 2047 characters plus the terminator.
    wchar_t text[2048] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
    return text;
}

// One box or dialog as the user met it.
struct Seen {
    // The caption, read through TextOf; answers and counts are keyed on it.
    std::wstring title;
    std::wstring texts;  // its controls' texts, one per line
};

// Plays the user from another thread: every dialog of this process that
// shows up is read and answered, by its title.
class Watcher {
public:
    // title -> the button pressed (IDOK for anything not listed).
    explicit Watcher(std::map<std::wstring, int> answers = {}) : answers_(std::move(answers))
    {
        // Started in the body, so every member, including the maps and mutex declared after
        // thread_, is already constructed when Run begins.
        thread_ = std::thread([this] { Run(); });
    }
    ~Watcher()
    {
        // Run checks this flag once per pass, so join waits at most one pass of polling and
        // handling.
        stop_ = true;
        thread_.join();
    }
    // Called with the progress dialog while it lives; returning true presses
    // its Cancel once.
    void CancelProgressWhen(std::function<bool(const std::wstring& label)> condition)
    {
        // The watcher thread reads this under the same lock in Handle.
        std::lock_guard<std::mutex> hold(lock_);
        cancelWhen_ = std::move(condition);
    }
    // Called once a prompt has been read, before it is answered.
    void OnPrompt(std::function<void()> action)
    {
        std::lock_guard<std::mutex> hold(lock_);
        onPrompt_ = std::move(action);
    }
    std::vector<Seen> SeenSoFar()
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Returns a copy, so the caller can iterate while the watcher thread keeps appending.
        return seen_;
    }
    std::vector<std::wstring> Labels()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return labels_;
    }
    // Counts over a snapshot, so it can be polled from PumpUntil while dialogs are still arriving.
    int Count(const std::wstring& title)
    {
        int n = 0;
        for (const Seen& s : SeenSoFar())
            n += s.title == title;
        return n;
    }

private:
    // EnumWindows callback for top-level windows. It keeps only visible windows of this process
    // with the standard dialog class, which message boxes also use.
    static BOOL CALLBACK Collect(HWND window, LPARAM param)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(window) && ClassOf(window) == L"#32770")
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
        return TRUE;
    }
    // EnumChildWindows visits every descendant, so button captions such as Yes and No land in the
    // text too; controls with empty text are skipped.
    static BOOL CALLBACK CollectTexts(HWND child, LPARAM param)
    {
        std::wstring text = TextOf(child);
        if (!text.empty())
            *reinterpret_cast<std::wstring*>(param) += text + L"\n";
        return TRUE;
    }

    // Polls about every 10 ms; each window found is passed to Handle, which decides whether it is
    // ready yet.
    void Run()
    {
        while (!stop_) {
            std::vector<HWND> windows;
            EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
            for (HWND window : windows)
                Handle(window);
            Sleep(10);
        }
    }

    void Handle(HWND window)
    {
        // A box fills in its caption and texts after it appears: it is read
        // once it has been there a moment.
        ULONGLONG now = GetTickCount64();
        // emplace keeps an existing entry, so this holds the time the window was first seen. First
        // seen at 1000 ms, a pass at 1100 returns early; one at 1160 goes on.
        ULONGLONG& first = firstSeen_.emplace(window, now).first->second;
        if (now - first < 150)
            return;
        std::wstring title = TextOf(window);
        if (title.empty())
            return;  // being destroyed, or not filled in yet
        // The progress dialog is never answered. Its label is recorded, and Cancel is pressed only
        // if the test asked for it.
        if (title == L"Downloading Update") {
            std::wstring label = TextOf(GetDlgItem(window, IDC_UPDATE_PROGRESS_LABEL));
            std::function<bool(const std::wstring&)> cancelWhen;
            {
                std::lock_guard<std::mutex> hold(lock_);
                // A label is added only when it differs from the last one, so repeated polls of A,
                // A, B give [A, B].
                if (labels_.empty() || labels_.back() != label)
                    labels_.push_back(label);
                // Copied under the lock and called outside it, so the test's condition runs
                // without lock_ held.
                cancelWhen = cancelWhen_;
            }
            // cancelled_ ensures Cancel is pressed at most once per dialog, even if the condition
            // stays true.
            if (cancelWhen && !cancelled_.count(window) && cancelWhen(label)) {
                cancelled_.insert(window);
                // Posted rather than sent, so the watcher never blocks on the download thread's
                // window.
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            return;
        }
        auto earlier = answered_.find(window);
        if (earlier != answered_.end()) {
            // Still there long after its answer (a button it does not have):
            // try the others, so that no test can hang on a box.
            ULONGLONG waited = GetTickCount64() - earlier->second.first;
            // The wait grows with each try: IDNO after 2 s, IDOK after 4 s, IDCANCEL after 6 s,
            // then the cycle repeats with longer waits.
            if (waited > 2000u * (earlier->second.second + 1)) {
                const int fallbacks[] = {IDNO, IDOK, IDCANCEL};
                int id = fallbacks[earlier->second.second++ % 3];
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
            }
            return;
        }
        // Marked before reading, so later passes over the same window take the fallback path
        // instead of recording it again.
        answered_[window] = {GetTickCount64(), 0};
        std::wstring texts;
        EnumChildWindows(window, CollectTexts, reinterpret_cast<LPARAM>(&texts));
        std::function<void()> onPrompt;
        {
            std::lock_guard<std::mutex> hold(lock_);
            seen_.push_back({title, texts});
            onPrompt = onPrompt_;
        }
        // Runs on the watcher thread while the question is still open, before any answer is
        // posted.
        if (title == L"Update Available" && onPrompt)
            onPrompt();
        auto answer = answers_.find(title);
        // Titles missing from answers_ get IDOK.
        int id = answer == answers_.end() ? IDOK : answer->second;
        // lParam carries the button's handle as a real click would; it is null when the dialog has
        // no such button.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    }

    std::map<std::wstring, int> answers_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::map<HWND, std::pair<ULONGLONG, int>> answered_;  // watcher thread only: when, fallbacks tried
    std::set<HWND> cancelled_;                            // watcher thread only
    std::map<HWND, ULONGLONG> firstSeen_;                 // watcher thread only
    // Guards seen_, labels_, cancelWhen_ and onPrompt_, which the test thread also reads or sets;
    // the three maps above are used only by the watcher thread.
    std::mutex lock_;
    std::vector<Seen> seen_;
    std::vector<std::wstring> labels_;
    std::function<bool(const std::wstring&)> cancelWhen_;
    std::function<void()> onPrompt_;
};

// GetModuleHandleW does not load the module, so this is false when comctl32 is not already in the
// process, and the Escape case is skipped.
bool HasTaskDialog()
{
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    return controls && GetProcAddress(controls, "TaskDialogIndirect");
}

// Handles this thread's messages until the condition holds or 30 s pass.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 30000)
{
    // The deadline is fixed once. The condition is checked after each pump, so messages that make
    // it true are handled first, and a condition that holds at the deadline still returns true.
    for (ULONGLONG deadline = GetTickCount64() + timeoutMs;;) {
        test_window::PumpMessages();
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        // Wakes as soon as input arrives for this thread, otherwise after 10 ms.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Builds one asset object with no escaping. An empty digest leaves the digest key out entirely,
// for example Asset("a.zip", u, "ab") gives
// {"name":"a.zip","browser_download_url":"<u>","digest":"sha256:ab"}.
std::string Asset(const std::string& name, const std::wstring& url, const std::string& digest)
{
    std::string json = R"({"name":")" + name + R"(","browser_download_url":")" + WideToUtf8(url) + "\"";
    if (!digest.empty())
        json += R"(,"digest":"sha256:)" + digest + "\"";
    return json + "}";
}

// A one-element release array; the release body contains braces inside a JSON string.
std::string Feed(const std::string& tag, const std::string& assets)
{
    return R"([{"tag_name":")" + tag + R"(","body":"Release notes {with braces}","assets":[)" + assets + "]}]";
}

class UpdateFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // Both file names include the process id, so concurrent runs of this program use separate
        // files.
        transcript_ = std::wstring(temp) + L"velmora-update-flow-speech-" + std::to_wstring(GetCurrentProcessId()) +
                      L".txt";
        standinLog_ = std::wstring(temp) + L"velmora-update-flow-started-" + std::to_wstring(GetCurrentProcessId()) +
                      L".txt";
        test_window::StartTranscript(transcript_);
        // Set in this process's environment, which started programs inherit; tests read the file
        // it names to learn how the setup program was started.
        SetEnvironmentVariableW(L"VELMORA_STANDIN_LOG", standinLog_.c_str());
        BuildTranslationTables();
        // One loopback server serves the whole suite; it is deleted in TearDownTestSuite.
        server_ = new release_test::Server(L"update-flow");
        // These bytes are served as the setup file, and the downloaded copy and its digest are
        // compared against them.
        setupBytes_ = test_files::ReadBytes(GetExecutableFolder() + L"\\..\\..\\bin\\args_recorder.exe");
        window_ = test_window::CreateRoutingWindow(L"UpdateFlowMain", nullptr, true);
        gMainWindow = window_;
        InitSpeechQueue();
    }
    static void TearDownTestSuite()
    {
        // Torn down in the reverse order of setup: speech first, then the window, then the server.
        ShutdownSpeechQueue();
        if (IsWindow(window_))
            DestroyWindow(window_);
        gMainWindow = nullptr;
        delete server_;
    }
    void SetUp() override
    {
        // Ready is false when the loopback TLS server failed to start, and then every test stops
        // here.
        ASSERT_TRUE(server_->Ready()) << "the loopback TLS server did not start";
        ASSERT_FALSE(setupBytes_.empty());
        // A successful install closes the main window, so the next test gets a fresh one, and
        // gMainWindow is pointed at it.
        if (!IsWindow(window_)) {
            window_ = test_window::CreateRoutingWindow(L"UpdateFlowMain", nullptr, true);
            gMainWindow = window_;
        }
        ShowWindow(window_, SW_SHOW);
        // Reset for each test because the check test points the endpoint at an unreachable port.
        SetEndpointBase(ENDPOINT_RELEASES_API, server_->Base());
        server_->ClearRequestLog();
        // Deleted so each test reads only its own speech and launch records.
        DeleteFileW(transcript_.c_str());
        DeleteFileW(standinLog_.c_str());
    }
    void TearDown() override
    {
        // Whatever a test started has ended before the next one begins.
        PumpUntil([] { return !IsUpdateBusy(); });
    }

    // A release offering the setup program, served through two redirects.
    void ServeSetupRelease(Route file, const std::string& digest, const std::string& tag = "v1.30")
    {
        // Redirect chain: the asset points at hop1, which sends a relative 302 to hop2, which
        // sends a 303 to the file's absolute URL. That makes two redirects before the file.
        Route hop1, hop2;
        hop1.status = 302;
        hop1.location = "/dl/hop2";
        hop2.status = 303;
        hop2.location = WideToUtf8(server_->Url("/dl/Velmora-Setup.exe"));
        Route feed;
        feed.body = Feed(tag, Asset("Velmora-Setup.exe", server_->Url("/dl/hop1"), digest));
        server_->SetRoutes({{kFeed, feed}, {"/dl/hop1", hop1}, {"/dl/hop2", hop2}, {"/dl/Velmora-Setup.exe", file}});
    }
    // Body sent in 8192-byte chunks; tests that read progress labels pass a delay.
    Route SetupFile(int delayMs = 0)
    {
        Route file;
        file.body = setupBytes_;
        file.chunk = 8192;
        file.delayMs = delayMs;
        return file;
    }
    // Checks the release service and hands the result to the main window as
    // the check thread does; returns once it has been handled, and whatever
    // download it started has ended.
    void CheckAndHandle(bool silent = false)
    {
        // SendMessageW runs the window's handler on this thread, so any box it shows appears
        // inside this call while the Watcher answers it from its own thread.
        auto* record = new UpdateInfo(CheckForUpdate());
        record->silent = silent;
        SendMessageW(window_, MSG_UPDATE_INFO, 0, reinterpret_cast<LPARAM>(record));
        // Pumping lets a download started by the answer run to its end before the test inspects
        // anything.
        ASSERT_TRUE(PumpUntil([] { return !IsUpdateBusy(); }));
    }
    bool Requested(const std::string& target)
    {
        for (const std::string& t : server_->Targets())
            if (t == target)
                return true;
        return false;
    }
    std::vector<std::string> Said() { return test_window::TranscriptTexts(transcript_); }

    static release_test::Server* server_;
    static HWND window_;
    static std::wstring transcript_, standinLog_;
    static std::string setupBytes_;
};
release_test::Server* UpdateFlow::server_ = nullptr;
HWND UpdateFlow::window_ = nullptr;
std::wstring UpdateFlow::transcript_, UpdateFlow::standinLog_;
std::string UpdateFlow::setupBytes_;

TEST_F(UpdateFlow, WhatAManualAndAnAutomaticCheckTell)
{
    Route current;
    // A current release: its tag is v1.24, and the digest is 64 hex characters in the expected
    // form.
    current.body = Feed("v1.24", Asset("Velmora-win64.zip", server_->Url("/dl/a.zip"), std::string(64, 'a')));
    Route errorObject;
    errorObject.status = 403;
    // A 403 whose body is an error object instead of a release array.
    errorObject.body = R"({"message":"API rate limit exceeded"})";
    struct Case {
        const char* name;
        Route feed;
        bool reachable;
        const wchar_t* shown;  // "" when nothing may be shown or said
    };
    const Case cases[] = {
        {"up to date", current, true, L"No updates available. You are running the latest version."},
        {"an error object", errorObject, true, L"No releases found."},
        {"no connection", current, false, L"Failed to connect to GitHub. Please check your internet connection."},
    };
    for (const Case& c : cases) {
        // Each outcome is checked twice: once as a manual check and once as an automatic one.
        for (bool silent : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (silent ? ", automatic" : ", manual"));
            DeleteFileW(transcript_.c_str());
            server_->SetRoute(kFeed, c.feed);
            // Port 9 on localhost is used as an address nothing answers on.
            SetEndpointBase(ENDPOINT_RELEASES_API, c.reachable ? server_->Base() : L"https://localhost:9");
            // A fresh Watcher per pass, so seen holds only this pass's boxes.
            Watcher watcher;
            CheckAndHandle(silent);
            std::vector<Seen> seen = watcher.SeenSoFar();
            if (silent) {
                // An automatic check shows and says nothing for any of the three outcomes.
                EXPECT_TRUE(seen.empty());
                EXPECT_TRUE(Said().empty());
                continue;
            }
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].title, L"Check for Updates");
            EXPECT_NE(seen[0].texts.find(c.shown), std::wstring::npos) << seen[0].texts;
            // Only the up-to-date result is spoken; the two failures are shown but stay silent.
            bool upToDate = std::string(c.name) == "up to date";
            EXPECT_EQ(Said(),
                      upToDate ? std::vector<std::string>{"No updates available. You are running the latest version."}
                               : std::vector<std::string>{});
        }
    }
}

TEST_F(UpdateFlow, TheMenuCommandChecksInTheBackground)
{
    Route current;
    current.body = Feed("v1.24", Asset("Velmora-win64.zip", server_->Url("/dl/a.zip"), std::string(64, 'a')));
    server_->SetRoute(kFeed, current);
    Watcher watcher;
    // The check runs on another thread; PumpUntil lets this thread handle the result and show the
    // box.
    StartUpdateCheck(window_, false);
    ASSERT_TRUE(PumpUntil([&] { return watcher.Count(L"Check for Updates") == 1; }));
    // The request log shows the headers the check sent.
    EXPECT_NE(server_->RequestLog().find("\"Accept\": \"application/vnd.github.v3+json\""), std::string::npos);
    EXPECT_NE(server_->RequestLog().find("\"User-Agent\": \"Velmora/1.0\""), std::string::npos);
}

TEST_F(UpdateFlow, NoOrEscapeDownloadsNothing)
{
    ServeSetupRelease(SetupFile(), Sha256OfBytes(setupBytes_));
    // Escape is IDCANCEL in the task dialog; the message box has no Cancel.
    for (int answer : {IDNO, IDCANCEL}) {
        SCOPED_TRACE(answer);
        // Without the task dialog the question is a message box, which has no Cancel button.
        if (answer == IDCANCEL && !HasTaskDialog())
            continue;
        DeleteFileW(transcript_.c_str());
        server_->ClearRequestLog();
        Watcher watcher({{L"Update Available", answer}});
        CheckAndHandle();
        std::vector<Seen> seen = watcher.SeenSoFar();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, L"Update Available");
        UpdateInfo info;
        info.version = "1.30";
        // The expected prompt text is built from the version alone.
        EXPECT_NE(seen[0].texts.find(BuildUpdatePromptText(info)), std::wstring::npos) << seen[0].texts;
        EXPECT_EQ(Said(), std::vector<std::string>{"Update available. 1.30"});
        // Only the feed was requested, so declining downloads nothing.
        EXPECT_EQ(server_->Targets(), std::vector<std::string>{kFeed});
        EXPECT_TRUE(IsWindow(window_));
    }
}

TEST_F(UpdateFlow, TheSetupProgramIsDownloadedCheckedAndStartedSilently)
{
    ServeSetupRelease(SetupFile(10), Sha256OfBytes(setupBytes_));
    Watcher watcher({{L"Update Available", IDYES}});
    CheckAndHandle();
    // Both must hold: the setup program wrote its launch record, and the main window closed.
    ASSERT_TRUE(PumpUntil([&] { return !test_files::ReadBytes(standinLog_).empty() && !IsWindow(window_); }))
        << "the setup program was not started, or the main window did not close";

    std::string started = test_files::ReadBytes(standinLog_);
    std::wstring setup = GetUpdateInstallerPath();
    // The launch record must name the downloaded file and the /SILENT switch.
    EXPECT_NE(started.find(WideToUtf8(ExtractFileName(setup))), std::string::npos) << started;
    EXPECT_NE(started.find("/SILENT"), std::string::npos) << started;
    // Exact order of requests: feed, both redirects, then the file.
    EXPECT_EQ(server_->Targets(), (std::vector<std::string>{kFeed, "/dl/hop1", "/dl/hop2", "/dl/Velmora-Setup.exe"}));
    // The setup program stays in the temporary folder, whole.
    EXPECT_EQ(test_files::ReadBytes(setup), setupBytes_);
    DeleteFileW(setup.c_str());

    // The progress dialog said what arrived, out of what.
    std::vector<std::wstring> labels = watcher.Labels();
    ASSERT_FALSE(labels.empty());
    // Group 1 is the total in MB, group 2 is the percentage.
    std::wregex progress(LR"(Downloading: \d+\.\d MB / (\d+\.\d) MB \((\d+)%\))");
    // The expected total comes from the real size, for example 3145728 bytes gives "3.0".
    double totalMb = setupBytes_.size() / 1048576.0;
    wchar_t totalText[32];
    swprintf(totalText, 32, L"%.1f", totalMb);
    // Starts at -1 so the first percentage always passes the check that percentages never drop.
    int lastPercent = -1;
    for (const std::wstring& label : labels) {
        std::wsmatch match;
        // A label read while the dialog goes comes back empty.
        if (label.empty() || label == L"Preparing download...")
            continue;
        ASSERT_TRUE(std::regex_match(label, match, progress)) << WideToUtf8(label);
        EXPECT_EQ(match[1].str(), totalText);
        int percent = std::stoi(match[2].str());
        EXPECT_GE(percent, lastPercent);
        lastPercent = percent;
    }
    EXPECT_GT(lastPercent, 0);
    // Speech gave the quarters it passed, never the end.
    std::vector<std::string> said = Said();
    // The prompt is spoken first; after it, only quarter milestones may appear, and the last check
    // accepts an entry that begins with the 25% one.
    EXPECT_EQ(said.front(), "Update available. 1.30");
    for (size_t i = 1; i < said.size(); ++i)
        EXPECT_TRUE(said[i] == "Downloaded 25%" || said[i] == "Downloaded 50%" || said[i] == "Downloaded 75%" ||
                    said[i].find("Downloaded 25%") == 0)
            << said[i];
}

TEST_F(UpdateFlow, WithoutALengthTheBarStaysAtZero)
{
    Route file = SetupFile(10);
    // The route sends no length, so the total shown is 0.0 MB and the percentage stays 0.
    file.length = "none";
    ServeSetupRelease(file, Sha256OfBytes(setupBytes_));
    Watcher watcher({{L"Update Available", IDYES}});
    CheckAndHandle();
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window_) && !test_files::ReadBytes(standinLog_).empty(); }));
    DeleteFileW(GetUpdateInstallerPath().c_str());
    bool sawProgress = false;
    for (const std::wstring& label : watcher.Labels()) {
        // A label read while the dialog goes comes back empty.
        if (label.empty() || label == L"Preparing download...")
            continue;
        sawProgress = true;
        EXPECT_TRUE(std::regex_match(label, std::wregex(LR"(Downloading: \d+\.\d MB / 0\.0 MB \(0%\))")))
            << WideToUtf8(label);
    }
    EXPECT_TRUE(sawProgress);
}

TEST_F(UpdateFlow, CancellingDeletesThePartialFileAndSaysNothingMore)
{
    ServeSetupRelease(SetupFile(40), Sha256OfBytes(setupBytes_));
    Watcher watcher({{L"Update Available", IDYES}});
    // Cancels on the first label that shows a byte count, that is, once bytes are arriving and the
    // label is past "Preparing download...".
    watcher.CancelProgressWhen([](const std::wstring& label) { return label.find(L"MB /") != std::wstring::npos; });
    CheckAndHandle();
    // A cancelled download shows no Error box, leaves no file and starts nothing.
    EXPECT_EQ(watcher.Count(L"Error"), 0);
    EXPECT_FALSE(test_files::Exists(GetUpdateInstallerPath()));
    EXPECT_TRUE(test_files::ReadBytes(standinLog_).empty());
    EXPECT_TRUE(IsWindow(window_));
    // The only box met was the question.
    for (const Seen& seen : watcher.SeenSoFar())
        EXPECT_EQ(seen.title, L"Update Available");
}

TEST_F(UpdateFlow, FailedDownloadsAreShownAndLeaveNothing)
{
    std::string rightDigest = Sha256OfBytes(setupBytes_);
    Route truncated = SetupFile();
    // The server stops sending after half the file.
    truncated.cutAfter = static_cast<long long>(setupBytes_.size() / 2);
    Route missing = SetupFile();
    missing.status = 404;
    struct Case {
        const char* name;
        Route file;
        std::string digest;
        int extraHops;
    };
    const Case cases[] = {
        {"a truncated body", truncated, rightDigest, 0},
        {"404", missing, rightDigest, 0},
        {"a wrong digest", SetupFile(), Sha256OfBytes("something else"), 0},
        {"a sixth redirect", SetupFile(), rightDigest, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->ClearRequestLog();
        ServeSetupRelease(c.file, c.digest);
        if (c.extraHops) {
            // Two hops already lead to the file; four more make six.
            std::map<std::string, Route> routes;
            Route feed;
            feed.body = Feed("v1.30", Asset("Velmora-Setup.exe", server_->Url("/dl/extra0"), c.digest));
            routes[kFeed] = feed;
            for (int i = 0; i < c.extraHops; ++i) {
                Route hop;
                hop.status = 307;
                hop.location = i + 1 < c.extraHops ? "/dl/extra" + std::to_string(i + 1) : "/dl/hop1";
                routes["/dl/extra" + std::to_string(i)] = hop;
            }
            Route hop1, hop2;
            hop1.status = 302;
            hop1.location = "/dl/hop2";
            hop2.status = 302;
            hop2.location = "/dl/Velmora-Setup.exe";
            routes["/dl/hop1"] = hop1;
            routes["/dl/hop2"] = hop2;
            routes["/dl/Velmora-Setup.exe"] = c.file;
            server_->SetRoutes(routes);
        }
        Watcher watcher({{L"Update Available", IDYES}});
        CheckAndHandle();
        // Each failure shows exactly one Error box, whose text comes last among the boxes seen.
        ASSERT_EQ(watcher.Count(L"Error"), 1);
        EXPECT_NE(watcher.SeenSoFar().back().texts.find(L"Failed to download update."), std::wstring::npos);
        EXPECT_FALSE(test_files::Exists(GetUpdateInstallerPath()));
        EXPECT_TRUE(test_files::ReadBytes(standinLog_).empty());
        EXPECT_TRUE(IsWindow(window_));
        // The file is requested in the first three cases; six redirects are refused before it is
        // reached.
        EXPECT_EQ(Requested("/dl/Velmora-Setup.exe"), c.extraHops == 0);
    }
}

TEST_F(UpdateFlow, AReleaseWithoutADigestIsRefusedBeforeAnyDownload)
{
    ServeSetupRelease(SetupFile(), "");
    Watcher watcher({{L"Update Available", IDYES}});
    CheckAndHandle();
    ASSERT_EQ(watcher.Count(L"Error"), 1);
    EXPECT_NE(watcher.SeenSoFar().back().texts.find(L"Failed to download update."), std::wstring::npos);
    // A missing digest ends the flow before any asset request, so only the feed appears.
    EXPECT_EQ(server_->Targets(), std::vector<std::string>{kFeed});
}

TEST_F(UpdateFlow, ASecondResultWhileOneIsOfferedIsIgnored)
{
    ServeSetupRelease(SetupFile(), Sha256OfBytes(setupBytes_));
    // A second check result, taken before the flow starts, to be delivered while the first is
    // offered.
    UpdateInfo second = CheckForUpdate();
    HWND window = window_;
    Watcher watcher({{L"Update Available", IDNO}});
    // While the question is open, a second check reports.
    watcher.OnPrompt([&] {
        // Posted to the main window while it sits in the prompt's modal loop, which dispatches it.
        PostMessageW(window, MSG_UPDATE_INFO, 0, reinterpret_cast<LPARAM>(new UpdateInfo(second)));
        // Holds the answer back so the posted result is handled while the question is still open.
        Sleep(200);
    });
    CheckAndHandle();
    // Anything the second result would show has had its chance to appear.
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(watcher.Count(L"Update Available"), 1);
}

TEST_F(UpdateFlow, APackageThatChangedAfterItsDownloadIsNotStarted)
{
    struct Case {
        const char* name;
        bool installer;
        bool present;
        const wchar_t* caption;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {"setup program changed", true, true, L"Error", L"Failed to download update."},
        {"archive changed", false, true, L"Error", L"Failed to download update."},
        {"archive gone", false, false, L"Update Error", L"Update file not found. The download may have failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These globals describe the package the ready message will verify.
        gUpdateIsInstaller = c.installer;
        gUpdateSha256 = Sha256OfBytes(setupBytes_);
        std::wstring path = c.installer ? GetUpdateInstallerPath() : GetUpdateZipPath();
        DeleteFileW(path.c_str());
        if (c.present)
            test_files::WriteBytes(path, setupBytes_ + "tampered");
        Watcher watcher;
        // Sent, so the handler and its box have both finished when this returns; the Watcher
        // answers the box meanwhile.
        SendMessageW(window_, MSG_UPDATE_READY, 0, 0);
        ASSERT_EQ(watcher.SeenSoFar().size(), 1u);
        EXPECT_EQ(watcher.SeenSoFar()[0].title, c.caption);
        EXPECT_NE(watcher.SeenSoFar()[0].texts.find(c.shown), std::wstring::npos) << watcher.SeenSoFar()[0].texts;
        // The rejected file is deleted, no update script is written and nothing is started.
        EXPECT_FALSE(test_files::Exists(path));
        EXPECT_FALSE(test_files::Exists(GetExecutableFolder() + L"\\update.bat"));
        EXPECT_TRUE(test_files::ReadBytes(standinLog_).empty());
        EXPECT_TRUE(IsWindow(window_));
    }
}

// The question where the task dialog cannot be had (the prompt above uses
// the task dialog whenever it can).
TEST(UpdateQuestion, MessageBoxFallback)
{
    for (int pressed : {IDYES, IDNO}) {
        SCOPED_TRACE(pressed);
        Watcher watcher({{L"Question", pressed}});
        // The answer is true only for Yes.
        EXPECT_EQ(AskWithMessageBox(nullptr, L"Question", L"Install it?"), pressed == IDYES);
        ASSERT_EQ(watcher.SeenSoFar().size(), 1u);
        EXPECT_NE(watcher.SeenSoFar()[0].texts.find(L"Install it?"), std::wstring::npos);
        // Button captions appear in the texts because CollectTexts reads every child control.
        EXPECT_NE(watcher.SeenSoFar()[0].texts.find(L"Yes"), std::wstring::npos);
        EXPECT_NE(watcher.SeenSoFar()[0].texts.find(L"No"), std::wstring::npos);
    }
}

TEST(UpdateFolders, WritableOrNot)
{
    EXPECT_TRUE(IsFolderWritable(GetExecutableFolder()));
    // A folder that does not exist counts as not writable.
    EXPECT_FALSE(IsFolderWritable(GetExecutableFolder() + L"\\no such folder"));
}

}  // namespace
