#include "online/youtube_download.h"

#include <shlobj.h>

#include <memory>

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "online/download_record.h"
#include "online/internet_zone.h"
#include "online/youtube_cache.h"
#include "online/youtube_fetch.h"
#include "online/youtube_links.h"
#include "online/youtube_results.h"
#include "online/youtube_text.h"
#include "online/ytdlp_runner.h"
#include "online/youtube_speech.h"
#include "resources/youtube_ids.h"

namespace {

bool AnyOutputExists(const std::wstring& stem)
{
    for (const wchar_t* ext : kYouTubeAudioExtensions)
        if (GetFileAttributesW((stem + ext).c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
    return false;
}

bool IsDownloadExtension(const std::wstring& extension)
{
    for (const wchar_t* ext : kYouTubeAudioExtensions)
        if (EqualsIgnoringCase(extension, ext))
            return true;
    return false;
}

// An audio file of the folder whose name ends in the id in brackets, as the
// downloader names its own files and as a second video of one title is
// named here ("Title [id].m4a"); "" when there is none. Ids differ by case
// alone, so the id is compared exactly; a ".part" is no such file.
std::wstring FindFileNamedForId(const std::wstring& folder, const std::wstring& id)
{
    const std::wstring mark = L"[" + id + L"]";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*" + mark + L".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::wstring();
    std::wstring path;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::wstring name = found.cFileName;
        std::wstring extension = GetFileExtension(name);
        std::wstring stem = name.substr(0, name.size() - extension.size());
        if (IsDownloadExtension(extension) && stem.size() >= mark.size() &&
            stem.compare(stem.size() - mark.size(), mark.size(), mark) == 0)
            path = folder + L"\\" + name;
    } while (path.empty() && FindNextFileW(search, &found));
    FindClose(search);
    return path;
}

std::wstring DownloadsFolder()
{
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known)) && known) {
        std::wstring folder = known;
        CoTaskMemFree(known);
        return folder;
    }
    if (known)
        CoTaskMemFree(known);
    wchar_t profile[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile)))
        return std::wstring();
    std::wstring folder = JoinPath(profile, L"Downloads");
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

}  // namespace

std::wstring GetYouTubeDownloadFolder()
{
    std::wstring folder = DownloadsFolder();
    if (folder.empty())
        return folder;
    folder = JoinPath(folder, L"Velmora");
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\YouTube";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

YouTubeDownload DownloadYouTubeAudioToFolder(const std::wstring& videoId, const std::wstring& title, std::wstring* path,
                                             const CancelSignal* cancel)
{
    path->clear();
    std::wstring id = StripShellChars(videoId);
    if (!IsYtdlpAvailable() || !IsValidYouTubeVideoId(id))
        return YouTubeDownload::Failed;
    std::wstring folder = GetYouTubeDownloadFolder();
    if (folder.empty())
        return YouTubeDownload::Failed;
    // Its title may have changed since: the video is known by its id.
    std::wstring source = L"youtube:" + id;
    *path = FindDownloadedFile(folder, source);
    if (!path->empty())
        return YouTubeDownload::AlreadyThere;
    // A file the record does not know (fetched by hand, or the record lost)
    // whose name carries the id is this video's all the same.
    *path = FindFileNamedForId(folder, id);
    if (!path->empty()) {
        RecordDownloadedFile(*path, {source});
        return YouTubeDownload::AlreadyThere;
    }
    // The downloader expands $NAME, ${NAME} and %NAME% in its output
    // template, so no title ever goes there: the file is fetched under a
    // name made of the id alone and takes the title's name afterwards.
    std::wstring fetchName = L"yt-" + id + L".download";
    while (!ClaimYouTubeOutput(fetchName)) {
        // A fetch of this video left running by an abandoned press.
        if (!WaitForYouTubeOutput(fetchName, kYtdlpFetchDeadlineMs, cancel))
            return YouTubeDownload::Failed;
        *path = FindDownloadedFile(folder, source);
        if (!path->empty())
            return YouTubeDownload::AlreadyThere;
    }
    std::wstring fetched = RunYouTubeFetch(FetchKind::Download, folder + L"\\" + fetchName, id, cancel);
    path->clear();
    if (!fetched.empty()) {
        std::wstring extension = GetFileExtension(fetched);
        // Marked before it takes its name, which it keeps with the mark.
        MarkDownloadedFromInternet(fetched, MakeYouTubeWatchUrl(id));
        std::wstring stem = folder + L"\\" + MakeSafeFileTitle(title);
        // Never over another file: a title taken already gets the id.
        std::wstring target = stem + extension;
        bool moved = !AnyOutputExists(stem) && MoveFileExW(fetched.c_str(), target.c_str(), 0);
        if (!moved) {
            target = stem + L" [" + id + L"]" + extension;
            moved = MoveFileExW(fetched.c_str(), target.c_str(), 0) != 0;
        }
        if (moved)
            *path = target;
        else
            DeleteFileW(fetched.c_str());
    }
    ReleaseYouTubeOutput(fetchName);
    if (path->empty())
        return YouTubeDownload::Failed;
    RecordDownloadedFile(*path, {source});
    return YouTubeDownload::Saved;
}

void DownloadSelectedYouTubeResult(HWND dialog)
{
    LRESULT selected = SendDlgItemMessageW(dialog, IDC_YOUTUBE_RESULTS, LB_GETCURSEL, 0, 0);
    if (selected < 0 || selected >= static_cast<LRESULT>(gYouTubeResults.size()))
        return;
    YouTubeResult result = gYouTubeResults[static_cast<size_t>(selected)];
    if (!IsValidYouTubeVideoId(StripShellChars(result.videoId))) {
        SayYouTube("Cannot download this item");
        return;
    }
    SayYouTube("Downloading");
    struct Job {
        std::wstring path;
        YouTubeDownload outcome = YouTubeDownload::Failed;
    };
    auto job = std::make_shared<Job>();
    bool done = RunWhileResponsive(
        [job, result](const CancelSignal& cancel) {
            job->outcome = DownloadYouTubeAudioToFolder(result.videoId, result.title, &job->path, &cancel);
        },
        kYtdlpFetchDeadlineMs + 10000, dialog);
    if (!done)
        return;  // abandoned: the dialog closes
    if (job->outcome == YouTubeDownload::Failed) {
        SayYouTube("Download failed");
        return;
    }
    const char* label = job->outcome == YouTubeDownload::AlreadyThere ? "Already downloaded: " : "Downloaded: ";
    SpeakUtf8String(TranslateToUtf8(label) + WideToUtf8(ExtractFileName(job->path)), true);
}
