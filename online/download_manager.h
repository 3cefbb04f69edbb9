// Episode downloads in the background: a first-in-first-out queue, at most
// three downloads at once, each on a thread of its own, and one spoken
// summary when everything queued has finished. A download thread reports
// its end only by posting MSG_PODCAST_DOWNLOAD_DONE to the main window,
// whose router calls OnDownloadFinished on the UI thread.
//
// Enqueue, EnqueueBatch, OnDownloadFinished, IsTargetReserved and
// Reservations run on the UI thread; CancelAll at exit. The manager's lock
// guards every field below.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "online/feeds/episode_files.h"

using feeds::DownloadRequest;

// One queued or running download.
struct DownloadItem {
    int id = 0;  // unique for the process, increasing
    std::wstring url;
    std::wstring targetPath;
    std::wstring guidKey, addressKey;  // the request's: how its episode is known
    HANDLE thread = nullptr;           // null until started; the item owns it until closed
    // Shared with the download's thread, which keeps it alive on its side.
    std::shared_ptr<std::atomic<bool>> cancel;
};

// What the queued and running downloads hold, taken at one moment.
struct DownloadReservations {
    std::unordered_set<std::wstring> urls, guidKeys, addressKeys;
    std::unordered_set<std::wstring> targets;  // FileNameKey of each target
    // That request's episode is being fetched (its address, or one of its
    // keys, is a download's).
    bool HoldsEpisode(const DownloadRequest& request) const;
    bool HoldsTarget(const std::wstring& targetPath) const;
    void Add(const std::wstring& url, const std::wstring& targetPath, const std::wstring& guidKey,
             const std::wstring& addressKey);
};

class DownloadManager {
public:
    DownloadManager();
    // Cancels what is still running (CancelAll).
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Queues one download, unless its episode is queued or running already
    // (HoldsEpisode) or its target is on disk or reserved by another
    // download; false then, and the caller says so. This download alone is
    // the batch the summary speaks of.
    bool Enqueue(const DownloadRequest& request);
    bool Enqueue(const std::wstring& url, const std::wstring& targetPath);
    // Queues every request that passes the same checks (against the ones
    // queued earlier in this call too); they are the new batch, and their
    // number is returned. When none passes, downloads still running end
    // without a summary.
    int EnqueueBatch(const std::vector<DownloadRequest>& requests);
    // A download's thread ended: the next queued one starts, and when
    // nothing is left the batch's summary is spoken.
    void OnDownloadFinished(int id, bool ok);
    // Process exit: every running download is told to stop, the queue is
    // emptied, and the threads get 3 s together to end; the partial file of
    // one that did not is removed all the same.
    void CancelAll();
    // True when a queued or running download will write that file (compared
    // as the file system compares names).
    bool IsTargetReserved(const std::wstring& targetPath);
    // Everything the queued and running downloads hold now.
    DownloadReservations Reservations();
    // True when nothing is queued or running.
    bool IsIdle();

private:
    // Under the lock.
    DownloadReservations ReservationsLocked() const;
    // Appends the request unless `held` refuses it; then it is held too.
    bool Append(const DownloadRequest& request, DownloadReservations& held);
    void StartQueued();
    void StartDownloadThread(DownloadItem& item);

    CRITICAL_SECTION lock_;
    std::vector<DownloadItem> queue_;
    std::map<int, DownloadItem> active_;
    int nextId_ = 1;
    const int maxConcurrent_ = 3;
    int total_ = 0;
    int completed_ = 0;
    int failed_ = 0;
};

// The one manager, created on first use.
DownloadManager& GetDownloadManager();

// The handler of MSG_PODCAST_DOWNLOAD_DONE (wParam the id, lParam non-zero
// on success). UI thread.
void HandleDownloadDone(WPARAM id, LPARAM ok);
