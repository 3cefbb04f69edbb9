/*
 * Runs episode downloads in the background, each on a thread of its own, with a queue feeding at
 * most maxConcurrent_ at once. Enqueue and EnqueueBatch check each request against a snapshot of
 * what queued and running items hold, append those that pass and call StartQueued, which moves
 * items from the queue's front into active_ and starts their threads. A thread downloads its file,
 * then posts MSG_PODCAST_DOWNLOAD_DONE, and OnDownloadFinished removes the item, counts it, speaks
 * the summary once nothing is left and starts the next. queue_, active_ and the counters are
 * shared under lock_; each cancel flag is shared with its thread.
 */
#include "online/download_manager.h"

#include <cstdio>

#include "foundation/app_window.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "foundation/window_messages.h"
#include "online/episode_download.h"

namespace {

// Handed to a download thread, which owns and frees it.
struct DownloadThreadParam {
    int id = 0;
    std::wstring url;
    std::wstring targetPath;
    std::wstring guidKey;
    std::shared_ptr<std::atomic<bool>> cancel;
};

DWORD WINAPI DownloadThreadProc(LPVOID argument)
{
    // Taking ownership frees the parameter on every return; the posted id lets the handler find
    // the item in active_.
    std::unique_ptr<DownloadThreadParam> param(static_cast<DownloadThreadParam*>(argument));
    if (!param)
        return 1;
    bool ok = DownloadEpisodeFile(param->url, param->targetPath, *param->cancel, param->guidKey);
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_PODCAST_DOWNLOAD_DONE, static_cast<WPARAM>(param->id), ok ? 1 : 0);
    return ok ? 0 : 1;
}

// Anything at the path, file or folder, counts as existing.
bool TargetExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class Hold {
public:
    explicit Hold(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~Hold() { LeaveCriticalSection(&lock_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

}  // namespace

DownloadManager::DownloadManager() { InitializeCriticalSection(&lock_); }

DownloadManager::~DownloadManager()
{
    CancelAll();
    DeleteCriticalSection(&lock_);
}

bool DownloadReservations::HoldsEpisode(const DownloadRequest& request) const
{
    return urls.count(request.url) || (!request.guidKey.empty() && guidKeys.count(request.guidKey)) ||
           (!request.addressKey.empty() && addressKeys.count(request.addressKey));
}

bool DownloadReservations::HoldsTarget(const std::wstring& targetPath) const
{
    return targets.count(FileNameKey(targetPath)) > 0;
}

void DownloadReservations::Add(const std::wstring& url, const std::wstring& targetPath, const std::wstring& guidKey,
                               const std::wstring& addressKey)
{
    urls.insert(url);
    targets.insert(FileNameKey(targetPath));
    if (!guidKey.empty())
        guidKeys.insert(guidKey);
    if (!addressKey.empty())
        addressKeys.insert(addressKey);
}

DownloadReservations DownloadManager::ReservationsLocked() const
{
    DownloadReservations held;
    for (const DownloadItem& item : queue_)
        held.Add(item.url, item.targetPath, item.guidKey, item.addressKey);
    for (const auto& [id, item] : active_)
        held.Add(item.url, item.targetPath, item.guidKey, item.addressKey);
    return held;
}

// An accepted request is added to held at once, so a later request in the same batch with the same
// url, key or target is refused.
bool DownloadManager::Append(const DownloadRequest& request, DownloadReservations& held)
{
    if (held.HoldsEpisode(request) || held.HoldsTarget(request.targetPath) || TargetExists(request.targetPath))
        return false;
    held.Add(request.url, request.targetPath, request.guidKey, request.addressKey);
    DownloadItem item;
    item.id = nextId_++;
    item.url = request.url;
    item.targetPath = request.targetPath;
    item.guidKey = request.guidKey;
    item.addressKey = request.addressKey;
    item.cancel = std::make_shared<std::atomic<bool>>(false);
    queue_.push_back(std::move(item));
    return true;
}

bool DownloadManager::Enqueue(const DownloadRequest& request)
{
    {
        Hold hold(lock_);
        DownloadReservations held = ReservationsLocked();
        if (!Append(request, held))
            return false;
        // One download starts a batch of one; the counters restart here.
        total_ = 1;
        completed_ = 0;
        failed_ = 0;
    }
    StartQueued();
    return true;
}

bool DownloadManager::Enqueue(const std::wstring& url, const std::wstring& targetPath)
{
    return Enqueue(DownloadRequest{targetPath, url});
}

int DownloadManager::EnqueueBatch(const std::vector<DownloadRequest>& requests)
{
    int count = 0;
    {
        Hold hold(lock_);
        // Reset before any request is checked; when none passes, total_ stays 0 and
        // OnDownloadFinished speaks no summary.
        total_ = completed_ = failed_ = 0;
        // Taken once: a batch of thousands compares each request with sets,
        // not with every download before it.
        DownloadReservations held = ReservationsLocked();
        for (const DownloadRequest& request : requests)
            count += Append(request, held) ? 1 : 0;
        total_ = count;
    }
    if (count > 0)
        StartQueued();
    return count;
}

void DownloadManager::StartQueued()
{
    Hold hold(lock_);
    // With two running and five queued, one more starts and four wait.
    while (static_cast<int>(active_.size()) < maxConcurrent_ && !queue_.empty()) {
        DownloadItem item = std::move(queue_.front());
        queue_.erase(queue_.begin());
        // Started before the move, so the thread handle set on item moves into active_ with it; a
        // failed start still enters active_ with a null thread and leaves when its posted message
        // is handled.
        StartDownloadThread(item);
        int id = item.id;
        active_.emplace(id, std::move(item));
    }
}

void DownloadManager::StartDownloadThread(DownloadItem& item)
{
    auto* param = new DownloadThreadParam{item.id, item.url, item.targetPath, item.guidKey, item.cancel};
    item.thread = CreateThread(nullptr, 0, DownloadThreadProc, param, 0, nullptr);
    if (!item.thread) {
        delete param;
        // Counted as failed when the message is handled, like any failure.
        if (gMainWindow)
            PostMessageW(gMainWindow, MSG_PODCAST_DOWNLOAD_DONE, static_cast<WPARAM>(item.id), 0);
    }
}

void DownloadManager::OnDownloadFinished(int id, bool ok)
{
    bool allDone = false;
    int total = 0, completed = 0, failed = 0;
    {
        Hold hold(lock_);
        auto it = active_.find(id);
        if (it != active_.end()) {
            if (it->second.thread)
                CloseHandle(it->second.thread);
            active_.erase(it);
        }
        if (ok)
            ++completed_;
        else
            ++failed_;
        allDone = queue_.empty() && active_.empty();
        total = total_;
        completed = completed_;
        failed = failed_;
    }
    // The summary is spoken outside the lock: a batch of one by this call's ok; a batch of five
    // ending with four completed and one failed speaks "4 complete, 1 failed".
    if (allDone && total > 0) {
        if (total == 1) {
            SpeakUtf8(ok ? "Download complete" : "Download failed", true);
        } else {
            char text[128];
            if (failed > 0)
                snprintf(text, sizeof text, "%d complete, %d failed", completed, failed);
            else
                snprintf(text, sizeof text, "%d downloads complete", completed);
            SpeakUtf8(text, true);
        }
    }
    // Runs on every finish, filling the slot just freed.
    StartQueued();
}

void DownloadManager::CancelAll()
{
    std::vector<HANDLE> threads;
    std::vector<std::wstring> targets;
    {
        Hold hold(lock_);
        for (auto& [id, item] : active_) {
            item.cancel->exchange(true);
            if (item.thread) {
                threads.push_back(item.thread);
                targets.push_back(item.targetPath);
            }
        }
        // Queued items are dropped without ever starting.
        queue_.clear();
    }
    if (!threads.empty()) {
        // One deadline for all of them: the exit never waits longer than 3 s.
        WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 3000);
        for (size_t i = 0; i < threads.size(); ++i) {
            // A zero-timeout wait shows which threads are still running; their partial files are
            // deleted without waiting further.
            if (WaitForSingleObject(threads[i], 0) == WAIT_TIMEOUT)
                DeleteFileW(PartialDownloadPath(targets[i]).c_str());
            CloseHandle(threads[i]);
        }
    }
    Hold hold(lock_);
    // The handles were closed above, so the items are dropped without closing them again.
    active_.clear();
}

bool DownloadManager::IsTargetReserved(const std::wstring& targetPath)
{
    Hold hold(lock_);
    return ReservationsLocked().HoldsTarget(targetPath);
}

DownloadReservations DownloadManager::Reservations()
{
    Hold hold(lock_);
    return ReservationsLocked();
}

bool DownloadManager::IsIdle()
{
    Hold hold(lock_);
    return queue_.empty() && active_.empty();
}

DownloadManager& GetDownloadManager()
{
    // A function-local static: made on first call and destroyed at process exit, when its
    // destructor calls CancelAll.
    static DownloadManager manager;
    return manager;
}

void HandleDownloadDone(WPARAM id, LPARAM ok)
{
    GetDownloadManager().OnDownloadFinished(static_cast<int>(id), ok != 0);
}
