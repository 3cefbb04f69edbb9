// The pieces of the Podcasts dialog that its files share. UI thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/responsive_wait.h"
#include "online/responsive_call.h"

// Each page's commands, called by the dialog procedure.
void OpenSelectedSubscription(HWND dialog);
void RefreshSelectedSubscription(HWND dialog);
void PlaySelectedEpisodes(HWND dialog);
void PlayEpisodeUnderCaret(HWND dialog);
void ShowEpisodeDescription(HWND dialog, WPARAM index);
void AddFeedByUrl(HWND dialog);
void ImportOpmlFromFileDialog(HWND dialog);
void RunPodcastSearch(HWND dialog);
void PreviewSelectedResult(HWND dialog);
void SubscribeToSelectedResult(HWND dialog);
void ExportOpmlFromFileDialog(HWND dialog);
void DownloadSelectedEpisodes(HWND dialog);
void DownloadAllEpisodes(HWND dialog);

// The episodes' addresses become the playlist and the first that opens
// plays. False when none opened (the opener has said why), so that no
// "Playing" follows.
bool PlayEpisodes(const std::vector<std::wstring>& urls);

// The subclassed controls' procedures, installed at WM_INITDIALOG.
void SubclassSubscriptionsList(HWND dialog);
void SubclassEpisodeControls(HWND dialog);

// The text view of the shell, as handed to ShowPodcastsDialog.
void ShowPodcastReport(const char* captionKey, const std::wstring& text);

// Spoken with interruption: a translated text, or one with a number filled
// in after the lookup into a buffer of `bytes` (which cuts longer results).
void SayPodcastText(const char* key);
void SayPodcastCount(const char* key, int number, size_t bytes);
void SayPodcastCounts(const char* key, int first, int second, size_t bytes);

// The longest any one network step of the dialog is waited for: a feed's
// fetch ends well within it on its own limits (FeedFetchLimits).
constexpr DWORD kPodcastWaitMs = 11 * 60 * 1000;

// Runs `work` on a worker thread while this thread keeps the windows
// painting and answering (other input meanwhile is dropped). True with the
// result in `out` once it is done; false when the user ended the wait:
// Escape, Close or Alt+F4 in the dialog close it at once, and the work is
// told through its signal to stop (what it still produces is dropped).
// `work` must own everything it uses: capture by value only.
template <class Result>
bool WaitForPodcastWork(HWND dialog, std::function<Result(const CancelSignal&)> work, Result& out)
{
    auto result = std::make_shared<Result>();
    bool done = RunWhileResponsive([work, result](const CancelSignal& cancel) { *result = work(cancel); },
                                   kPodcastWaitMs, dialog);
    if (done)
        out = std::move(*result);
    return done;
}
