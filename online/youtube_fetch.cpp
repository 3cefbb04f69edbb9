/*
 * Runs the downloader for one video's audio and controls who may write each output stem: a fetch
 * first claims its stem with ClaimYouTubeOutput, and a caller that loses the claim waits for the
 * holder instead of starting a second run. EnsureYouTubeAudioCached is the blocking path to a
 * cache entry. The responsive wrapper runs it on a worker for the UI thread, and two detached
 * threads either start a cache fetch behind a stream or refresh an entry that has no chapters.
 * RunYouTubeFetch is the one place the process runs, with arguments from BuildFetchArguments.
 */
#include "online/youtube_fetch.h"

#include <iterator>
#include <memory>
#include <system_error>
#include <thread>

#include "foundation/paths.h"
#include "foundation/app_window.h"
#include "foundation/window_messages.h"
#include "online/youtube_cache.h"
#include "online/youtube_dialog.h"
#include "online/youtube_links.h"
#include "online/youtube_text.h"
#include "online/ytdlp_runner.h"

namespace {

// Gives an empty string for an id that fails the check once shell characters are stripped, so
// every public entry treats "" as a refusal.
std::wstring CleanId(const std::wstring& videoId)
{
    std::wstring id = StripShellChars(videoId);
    return IsValidYouTubeVideoId(id) ? id : std::wstring();
}

void CacheYouTubeAudioThread(std::wstring id)
{
    std::wstring path;
    if (!EnsureYouTubeAudioCached(id, &path, nullptr))
        return;  // the stream simply goes on
    // The id goes on the heap because the message outlives this thread. With no main window, or
    // when the post fails, nothing will receive the copy, so it is freed here.
    auto* posted = new std::wstring(id);
    if (!gMainWindow || !PostMessageW(gMainWindow, MSG_YOUTUBE_AUDIO_CACHED, 0, reinterpret_cast<LPARAM>(posted)))
        delete posted;
}

void RefreshYouTubeCacheThread(std::wstring id)
{
    // The ".refresh" stem keeps the new file apart from the entry it will replace, which the
    // player may still hold open. A lost claim means a refresh of this video already runs.
    std::wstring stem = L"yt-" + id + L".refresh";
    if (!ClaimYouTubeOutput(stem))
        return;
    if (IsYtdlpAvailable())
        RunYouTubeFetch(FetchKind::Refresh, GetYouTubeCacheFolder() + L"\\" + stem, id, nullptr);
    ReleaseYouTubeOutput(stem);
}

// std::thread throws std::system_error when no thread can be made. That becomes false here instead
// of escaping into a UI-thread caller.
template <typename Function>
bool StartDetached(Function function, const std::wstring& id)
{
    try {
        std::thread(function, id).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

std::vector<CommandArgument> BuildFetchArguments(FetchKind kind, const std::wstring& outputStem,
                                                 const std::wstring& videoId)
{
    std::vector<CommandArgument> arguments = {{L"-f"},
                                              {L"bestaudio[ext=m4a]/bestaudio[acodec=aac]/140", true},
                                              {L"--no-playlist"},
                                              {L"--no-progress"},
                                              {L"--no-warnings"},
                                              {L"--quiet"}};
    if (kind == FetchKind::Download)
        arguments.push_back({L"--no-overwrites"});
    arguments.push_back({L"--embed-chapters"});
    if (kind == FetchKind::Refresh)
        arguments.push_back({L"--no-overwrites"});
    arguments.push_back({L"-o"});
    // The stem's "%" are doubled so that only the appended %(ext)s is a template field: a stem
    // ending in yt-abc yields yt-abc plus the extension the format choice produced.
    arguments.push_back({EscapeOutputTemplateText(outputStem) + L".%(ext)s", true});
    arguments.push_back({MakeYouTubeWatchUrl(videoId), true});
    return arguments;
}

std::wstring RunYouTubeFetch(FetchKind kind, const std::wstring& outputStem, const std::wstring& videoId,
                             const CancelSignal* cancel)
{
    std::wstring id = CleanId(videoId);
    if (id.empty())
        return std::wstring();
    YtdlpRun run = RunYtdlp(BuildFetchArguments(kind, outputStem, id), kYtdlpFetchDeadlineMs,
                            cancel ? cancel->Event() : nullptr);
    // A run that did not complete has its partial files removed, by folder and by file-name stem.
    // A stem without a backslash skips the cleanup.
    if (!run.complete) {
        size_t slash = outputStem.find_last_of(L'\\');
        if (slash != std::wstring::npos)
            DeleteUnfinishedOutput(outputStem.substr(0, slash), outputStem.substr(slash + 1));
        return std::wstring();
    }
    // A refresh checks only the first kYouTubeRefreshExtensionCount entries of the shared list.
    // The other kinds try every extension, in list order, and the first existing file wins.
    size_t count = kind == FetchKind::Refresh ? kYouTubeRefreshExtensionCount : std::size(kYouTubeAudioExtensions);
    for (size_t i = 0; i < count; ++i) {
        std::wstring path = outputStem + kYouTubeAudioExtensions[i];
        if (IsExistingFile(path))
            return path;
    }
    return std::wstring();
}

bool EnsureYouTubeAudioCached(const std::wstring& videoId, std::wstring* path, const CancelSignal* cancel)
{
    path->clear();
    std::wstring id = CleanId(videoId);
    if (id.empty())
        return false;
    *path = FindCachedYouTubeAudio(id);
    if (!path->empty())
        return true;
    if (!IsYtdlpAvailable())
        return false;
    std::wstring stem = L"yt-" + id;
    // The claim is per stem, so a second caller for the same video waits up to the fetch deadline
    // and then uses whatever the first left in the cache. A cancel or a timeout gives false.
    if (!ClaimYouTubeOutput(stem)) {
        // Another fetch of this video is under way: its file serves.
        if (!WaitForYouTubeOutput(stem, kYtdlpFetchDeadlineMs, cancel))
            return false;
        *path = FindCachedYouTubeAudio(id);
        return !path->empty();
    }
    // It may have arrived between the look and the claim.
    *path = FindCachedYouTubeAudio(id);
    if (path->empty()) {
        RunYouTubeFetch(FetchKind::Cache, GetYouTubeCacheFolder() + L"\\" + stem, id, cancel);
        *path = FindCachedYouTubeAudio(id);
        // From now on the marker makes ScheduleYouTubeCacheRefresh leave this entry alone.
        if (!path->empty())
            WriteYouTubeCacheMarker(id);
    }
    // Released on every path after a successful claim, so waiters wake even when the fetch
    // produced nothing.
    ReleaseYouTubeOutput(stem);
    return !path->empty();
}

bool EnsureYouTubeAudioCachedResponsively(const std::wstring& videoId, std::wstring* path, bool* abandoned)
{
    *abandoned = false;
    std::wstring id = CleanId(videoId);
    *path = id.empty() ? std::wstring() : FindCachedYouTubeAudio(id);
    // An entry already cached is answered at once, with no worker. An invalid id gives false with
    // an empty path.
    if (id.empty() || !path->empty())
        return !path->empty();
    struct Job {
        std::wstring path;
        bool ok = false;
    };
    auto job = std::make_shared<Job>();
    // The job is shared so the worker can still write to it after an abandoned wait has returned.
    // The wait allows the fetch deadline plus ten seconds, keeping the dialog answering.
    bool done = RunWhileResponsive(
        [job, id](const CancelSignal& cancel) { job->ok = EnsureYouTubeAudioCached(id, &job->path, &cancel); },
        kYtdlpFetchDeadlineMs + 10000, GetYouTubeDialog());
    *abandoned = !done;
    *path = done ? job->path : std::wstring();
    return done && job->ok;
}

bool StartYouTubeAudioCacheFetch(const std::wstring& videoId)
{
    std::wstring id = CleanId(videoId);
    return !id.empty() && StartDetached(CacheYouTubeAudioThread, id);
}

void ScheduleYouTubeCacheRefresh(const std::wstring& videoId)
{
    std::wstring id = CleanId(videoId);
    // Skipped when the marker exists, when a refresh file already waits to be applied, or when the
    // refresh stem is claimed. The thread claims the stem again itself, so this check is only a
    // shortcut.
    if (id.empty() || IsExistingFile(GetYouTubeCacheMarkerPath(id)) || !FindYouTubeRefreshFile(id).empty() ||
        IsYouTubeOutputClaimed(L"yt-" + id + L".refresh"))
        return;
    StartDetached(RefreshYouTubeCacheThread, id);
}
