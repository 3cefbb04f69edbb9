/*
 * Starts the downloader as a child process through RunChildCapturingOutput, with --ignore-config
 * ahead of the caller's arguments, and maps the way the child ended onto the YtdlpRun flags. The
 * path is read again for every run and every check. TestYouTubePlayback asks for the version on a
 * worker while the window keeps answering. It then reports the path, the version and the video
 * engine in a message box owned by the main window.
 */
#include "online/ytdlp_runner.h"

#include <memory>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/ytdlp_location.h"
#include "online/responsive_call.h"
#include "playback/video/video_library.h"

namespace {

// The box's fixed texts are translated one at a time into copies: an
// untranslated key comes back in a buffer that the next miss reuses.
std::wstring Text(const char* key) { return Translate(key); }

// Every run, the version query too: a user's configuration file may hold
// anything the downloader accepts.
std::wstring BuildYtdlpCommandLine(const std::wstring& path, const std::vector<CommandArgument>& arguments)
{
    std::vector<CommandArgument> all = {{L"--ignore-config"}};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return BuildCommandLine(path, all);
}

}  // namespace

// A copy under the path's lock: the self-update may replace it meanwhile.
std::wstring CurrentYtdlpPath() { return GetYtdlpPath(); }

bool IsYtdlpAvailable()
{
    std::wstring path = CurrentYtdlpPath();
    return !path.empty() && IsExistingFile(path);
}

YtdlpRun RunYtdlp(const std::vector<CommandArgument>& arguments, DWORD deadlineMs, HANDLE cancel)
{
    YtdlpRun run;
    std::wstring path = CurrentYtdlpPath();
    // With no path or a missing file, the run comes back with started false and no output.
    if (path.empty() || !IsExistingFile(path))
        return run;
    ChildRunLimits limits;
    limits.deadlineMs = deadlineMs;
    limits.cancel = cancel;
    ChildRunResult child = RunChildCapturingOutput(path, BuildYtdlpCommandLine(path, arguments), limits);
    // Only Finished counts as complete. The output read so far is kept however the run ended, so a
    // run past its deadline still returns partial text.
    run.started = child.end != ChildRunEnd::NotStarted;
    run.complete = child.end == ChildRunEnd::Finished;
    run.cancelled = child.end == ChildRunEnd::Cancelled;
    run.output = Utf8ToWide(child.output);
    // A deadline end is neither cancelled nor complete; it is only logged.
    if (child.end == ChildRunEnd::DeadlinePassed)
        LogFormat("YT", "yt-dlp ended after its deadline of %lu ms", static_cast<unsigned long>(deadlineMs));
    return run;
}

void TestYouTubePlayback()
{
    std::wstring caption = Text("Test YouTube playback");
    std::wstring path = CurrentYtdlpPath();
    if (path.empty() || !IsExistingFile(path)) {
        std::wstring text = Text(
            "yt-dlp not found.\n\nVelmora looks for it in:\n  - %LOCALAPPDATA%\\Velmora\\yt-dlp.exe\n"
            "  - <install>\\lib\\yt-dlp.exe\n  - system PATH");
        MessageBoxW(gMainWindow, text.c_str(), caption.c_str(), MB_ICONWARNING);
        return;
    }

    // Shared, so the worker's result stays valid if the wait gives up before the worker ends.
    auto answer = std::make_shared<ChildRunResult>();
    // The wait of 15000 + 5000 = 20000 ms is longer than the child's own 15000 ms deadline.
    bool waited = RunWhileResponsive(
        [answer, path](const CancelSignal& cancel) {
            ChildRunLimits limits;
            limits.deadlineMs = kYtdlpVersionDeadlineMs;
            limits.exitWaitMs = 10000;
            limits.readPieceBytes = 256;
            limits.cancel = cancel.Event();
            *answer = RunChildCapturingOutput(path, BuildYtdlpCommandLine(path, {{L"--version"}}), limits);
        },
        kYtdlpVersionDeadlineMs + 5000);
    // The user closed the window meanwhile: nothing more to tell.
    if (!waited)
        return;

    std::string bytes = answer->output;
    // Trailing line breaks and blanks are trimmed, so a version followed by "\r\n" shows alone,
    // and output made only of these counts as empty.
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == ' '))
        bytes.pop_back();
    std::wstring version = Utf8ToWide(bytes);
    // A child that started but printed nothing is reported as a failure too.
    if (answer->end == ChildRunEnd::NotStarted || version.empty()) {
        std::wstring text = Text("yt-dlp is present but failed to run.\n\nPath: ") + path;
        MessageBoxW(gMainWindow, text.c_str(), caption.c_str(), MB_ICONERROR);
        return;
    }
    std::wstring text = Text("yt-dlp is working.\n\nPath: ") + path + L"\n";
    text += Text("Version: ") + version + L"\n\n";
    text += Text("libmpv (for video / fallback): ") + Text(IsVideoEngineAvailable() ? "available" : "not available") +
            L"\n\n";
    text += Text("If a YouTube video still fails, check the log file at:\n") + GetLocalDataFolder() + L"\\velmora.log";
    MessageBoxW(gMainWindow, text.c_str(), caption.c_str(), MB_ICONINFORMATION);
}
