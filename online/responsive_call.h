// Work that the user waits for (a search, a download) run away from the UI
// thread, so that the window keeps answering and the user can abandon it
// without waiting for the downloader or the server to give up.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

// A request to stop, in the two forms the workers watch: an event for a
// child process (ChildRunLimits::cancel), a flag for an HTTP request
// (HttpGetOptions::cancel). Set once, by any thread.
class CancelSignal {
public:
    CancelSignal() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~CancelSignal()
    {
        if (event_)
            CloseHandle(event_);
    }
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;
    void Set()
    {
        flag_.store(true);
        if (event_)
            SetEvent(event_);
    }
    bool IsSet() const { return flag_.load(); }
    HANDLE Event() const { return event_; }
    const std::atomic<bool>* Flag() const { return &flag_; }

private:
    HANDLE event_;
    std::atomic<bool> flag_{false};
};

// Runs work on a worker thread while the UI thread waits, painting and
// answering but holding back commands (foundation/responsive_wait.h). True
// when the work finished. False when it outlasted timeoutMs or the user
// ended the wait (Alt+F4, or Escape in escapeCloses, which then closes);
// the work is told to stop through its signal and whatever it still
// produces is never looked at, so it must own (share) everything it writes.
// UI thread.
bool RunWhileResponsive(const std::function<void(const CancelSignal&)>& work, DWORD timeoutMs,
                        HWND escapeCloses = nullptr);
