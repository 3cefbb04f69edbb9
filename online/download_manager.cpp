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
    std::shared_ptr<std::atomic<bool>> cancel;
};

DWORD WINAPI DownloadThreadProc(LPVOID argument)
{
    std::unique_ptr<DownloadThreadParam> param(static_cast<DownloadThreadParam*>(argument));
    if (!param)
        return 1;
    bool ok = DownloadEpisodeFile(param->url, param->targetPath, *param->cancel);
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_PODCAST_DOWNLOAD_DONE, static_cast<WPARAM>(param->id), ok ? 1 : 0);
    return ok ? 0 : 1;
}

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

bool DownloadManager::Refuses(const std::wstring& url, const std::wstring& targetPath) const
{
    for (const DownloadItem& item : queue_)
        if (item.url == url || EqualsIgnoringCase(item.targetPath, targetPath))
            return true;
    for (const auto& [id, item] : active_)
        if (item.url == url || EqualsIgnoringCase(item.targetPath, targetPath))
            return true;
    return TargetExists(targetPath);
}

void DownloadManager::Append(const std::wstring& url, const std::wstring& targetPath)
{
    DownloadItem item;
    item.id = nextId_++;
    item.url = url;
    item.targetPath = targetPath;
    item.cancel = std::make_shared<std::atomic<bool>>(false);
    queue_.push_back(std::move(item));
}

void DownloadManager::Enqueue(const std::wstring& url, const std::wstring& targetPath)
{
    {
        Hold hold(lock_);
        if (Refuses(url, targetPath))
            return;
        Append(url, targetPath);
        total_ = 1;
        completed_ = 0;
        failed_ = 0;
    }
    StartQueued();
}

void DownloadManager::EnqueueBatch(const std::vector<DownloadRequest>& requests)
{
    int count = 0;
    {
        Hold hold(lock_);
        total_ = completed_ = failed_ = 0;
        for (const DownloadRequest& request : requests) {
            if (Refuses(request.url, request.targetPath))
                continue;
            Append(request.url, request.targetPath);
            ++count;
        }
        total_ = count;
    }
    if (count > 0)
        StartQueued();
}

void DownloadManager::StartQueued()
{
    Hold hold(lock_);
    while (static_cast<int>(active_.size()) < maxConcurrent_ && !queue_.empty()) {
        DownloadItem item = std::move(queue_.front());
        queue_.erase(queue_.begin());
        StartDownloadThread(item);
        int id = item.id;
        active_.emplace(id, std::move(item));
    }
}

void DownloadManager::StartDownloadThread(DownloadItem& item)
{
    auto* param = new DownloadThreadParam{item.id, item.url, item.targetPath, item.cancel};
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
        queue_.clear();
    }
    if (!threads.empty()) {
        // One deadline for all of them: the exit never waits longer than 3 s.
        WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 3000);
        for (size_t i = 0; i < threads.size(); ++i) {
            if (WaitForSingleObject(threads[i], 0) == WAIT_TIMEOUT)
                DeleteFileW(PartialDownloadPath(targets[i]).c_str());
            CloseHandle(threads[i]);
        }
    }
    Hold hold(lock_);
    active_.clear();
}

bool DownloadManager::IsTargetReserved(const std::wstring& targetPath)
{
    Hold hold(lock_);
    for (const DownloadItem& item : queue_)
        if (EqualsIgnoringCase(item.targetPath, targetPath))
            return true;
    for (const auto& [id, item] : active_)
        if (EqualsIgnoringCase(item.targetPath, targetPath))
            return true;
    return false;
}

bool DownloadManager::IsUrlReserved(const std::wstring& url)
{
    Hold hold(lock_);
    for (const DownloadItem& item : queue_)
        if (item.url == url)
            return true;
    for (const auto& [id, item] : active_)
        if (item.url == url)
            return true;
    return false;
}

bool DownloadManager::IsIdle()
{
    Hold hold(lock_);
    return queue_.empty() && active_.empty();
}

DownloadManager& GetDownloadManager()
{
    static DownloadManager manager;
    return manager;
}

void HandleDownloadDone(WPARAM id, LPARAM ok)
{
    GetDownloadManager().OnDownloadFinished(static_cast<int>(id), ok != 0);
}
