#include "foundation/speech_queue.h"

#include <atomic>
#include <deque>

#include "foundation/app_window.h"
#include "foundation/text.h"
#include "foundation/window_messages.h"
#include "platform/screenreader/screen_reader.h"

struct SpeechItem {
    std::wstring text;
    bool interrupt;
};

// gSpeechQueue is guarded by gSpeechQueueLock. The lock is initialised once
// by InitSpeechQueue and never deleted: a producer on another thread may
// still be on its way in when the queue shuts down.
static std::deque<SpeechItem> gSpeechQueue;
static CRITICAL_SECTION gSpeechQueueLock;
static std::atomic<bool> gSpeechQueueLockReady{false};  // UI thread writes
// Written by the UI thread under the lock; read by producers first without
// it (quick refusal) and again under it (the answer that counts).
static std::atomic<bool> gSpeechEnabled{false};

// Queues one item built inside the lock, then wakes the UI thread.
template <typename MakeText>
static void Enqueue(MakeText makeText, bool interrupt)
{
    if (!gSpeechEnabled.load(std::memory_order_acquire) || !gMainWindow)
        return;
    EnterCriticalSection(&gSpeechQueueLock);
    if (!gSpeechEnabled.load(std::memory_order_relaxed)) {
        LeaveCriticalSection(&gSpeechQueueLock);
        return;
    }
    gSpeechQueue.push_back(SpeechItem{makeText(), interrupt});
    LeaveCriticalSection(&gSpeechQueueLock);
    PostMessageW(gMainWindow, MSG_SPEECH_PENDING, 0, 0);
}

void SpeakUtf8(const char* text, bool interrupt)
{
    Enqueue([text] { return text ? Utf8ToWide(text) : std::wstring(); }, interrupt);
}

void SpeakUtf8String(const std::string& text, bool interrupt)
{
    // The string's characters up to its first NUL, as SpeakUtf8 reads them.
    SpeakUtf8(text.c_str(), interrupt);
}

void SpeakWideString(const std::wstring& text, bool interrupt)
{
    Enqueue([&text] { return text; }, interrupt);
}

void SpeakWide(const wchar_t* text, bool interrupt)
{
    Enqueue([text] { return text ? std::wstring(text) : std::wstring(); }, interrupt);
}

bool InitSpeechQueue()
{
    if (!gSpeechQueueLockReady.load(std::memory_order_acquire)) {
        InitializeCriticalSection(&gSpeechQueueLock);
        gSpeechQueueLockReady.store(true, std::memory_order_release);
    }
    EnterCriticalSection(&gSpeechQueueLock);
    gSpeechEnabled.store(true, std::memory_order_release);
    LeaveCriticalSection(&gSpeechQueueLock);
    return true;
}

void SpeakQueued()
{
    if (!gSpeechEnabled.load(std::memory_order_acquire))
        return;
    std::wstring joined;
    bool interrupt = false;
    EnterCriticalSection(&gSpeechQueueLock);
    if (gSpeechQueue.empty()) {
        LeaveCriticalSection(&gSpeechQueueLock);
        return;
    }
    interrupt = gSpeechQueue.front().interrupt;
    while (!gSpeechQueue.empty()) {
        const std::wstring& text = gSpeechQueue.front().text;
        if (!joined.empty() && !text.empty())
            joined += L", ";
        joined += text;
        gSpeechQueue.pop_front();
    }
    LeaveCriticalSection(&gSpeechQueueLock);
    if (joined.empty())
        return;
    if (interrupt)
        ScreenReaderStop();
    ScreenReaderSay(joined.c_str(), interrupt);
}

void ShutdownSpeechQueue()
{
    if (gSpeechEnabled.load(std::memory_order_acquire))
        ScreenReaderStop();
    if (!gSpeechQueueLockReady.load(std::memory_order_acquire))
        return;
    EnterCriticalSection(&gSpeechQueueLock);
    gSpeechEnabled.store(false, std::memory_order_release);
    gSpeechQueue.clear();
    LeaveCriticalSection(&gSpeechQueueLock);
    ScreenReaderRelease();
}
