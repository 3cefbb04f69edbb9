/*
 * Runs a nested message loop on the UI thread until an event is set, a time-out passes or the user
 * asks to close. Painting and sent messages are served, input is dropped, and posted messages are
 * collected and posted again afterwards. A depth counter lets waits nest. One shared manual-reset
 * cancel event, set by DeferCloseForWait, wakes every active wait at once. The requested close is
 * replayed as WM_CLOSE when the outermost wait ends.
 */
#include "foundation/responsive_wait.h"

#include <algorithm>
#include <vector>

#include "foundation/app_window.h"
#include "foundation/window_messages.h"

namespace {

// UI thread only.
int gWaitDepth = 0;
// gCloseRequested and gCloseWindow record the one close that is pending; a later request replaces
// the window.
bool gCloseRequested = false;
HWND gCloseWindow = nullptr;
// Manual-reset and created on first use, so it stays signalled for every nested wait until the
// outermost one resets it.
HANDLE gCancelEvent = nullptr;

bool IsInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONDBLCLK || message == WM_NCRBUTTONDOWN ||
           message == WM_NCMBUTTONDOWN || message == WM_CONTEXTMENU;
}

bool IsHandledNow(const MSG& message)
{
    switch (message.message) {
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_SYNCPAINT:
    case WM_NULL:
    case MSG_SPEECH_PENDING: return true;
    default: return false;
    }
}

}  // namespace

WaitResult WaitWhileResponsive(HANDLE done, DWORD timeoutMs, HWND escapeCloses)
{
    if (gCloseRequested)
        return WaitResult::Cancelled;
    if (!gCancelEvent)
        gCancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ++gWaitDepth;
    std::vector<MSG> held;
    bool quit = false;
    int quitCode = 0;
    WaitResult result = WaitResult::TimedOut;
    // Timeouts are measured against a 64-bit deadline, so repeated wake-ups do not stretch the
    // total wait.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    HANDLE handles[2] = {done, gCancelEvent};
    for (;;) {
        ULONGLONG now = GetTickCount64();
        // Each single wait is capped at 0x7FFFFFFF ms, so even a huge remaining time is never
        // passed as INFINITE.
        DWORD left = now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0x7FFFFFFF));
        // MWMO_INPUTAVAILABLE wakes on messages already in the queue, not only on new ones. Index
        // 2 (messages) falls through to the peek loop.
        DWORD woke = MsgWaitForMultipleObjectsEx(2, handles, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) {
            result = WaitResult::Done;
            break;
        }
        // The flag is checked as well as the event, so a close deferred while this loop was
        // peeking ends it on the next wake.
        if (woke == WAIT_OBJECT_0 + 1 || gCloseRequested) {
            result = WaitResult::Cancelled;
            break;
        }
        if (woke == WAIT_TIMEOUT) {
            result = WaitResult::TimedOut;
            break;
        }
        MSG message;
        // PeekMessageW also delivers messages sent by other threads, which is how those stay
        // answered during the wait.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(message.wParam);
                continue;
            }
            // Alt+F4 or WM_CLOSE for any window closes its top-level ancestor only after the wait.
            if ((message.message == WM_SYSKEYDOWN && message.wParam == VK_F4) || message.message == WM_CLOSE) {
                DeferCloseForWait(GetAncestor(message.hwnd, GA_ROOT));
                continue;
            }
            if (escapeCloses && message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
                (message.hwnd == escapeCloses || IsChild(escapeCloses, message.hwnd))) {
                DeferCloseForWait(escapeCloses);
                continue;
            }
            // Its Cancel (or Close) button clicked does what Escape does.
            if (escapeCloses && message.message == WM_LBUTTONDOWN && IsChild(escapeCloses, message.hwnd) &&
                GetDlgCtrlID(message.hwnd) == IDCANCEL) {
                DeferCloseForWait(escapeCloses);
                continue;
            }
            // Keyboard and mouse input is discarded outright, not held, so clicks made during the
            // wait never act later.
            if (IsInput(message.message))
                continue;
            if (IsHandledNow(message) || message.message == WM_TIMER) {
                // Timers fire again by themselves: one that cannot be handled
                // now is simply skipped.
                if (message.message != WM_TIMER)
                    DispatchMessageW(&message);
                continue;
            }
            // Everything else, such as commands and worker results, is kept in arrival order for
            // reposting.
            held.push_back(message);
        }
    }
    // Only the outermost wait clears the cancel event. Inner waits must leave it set so the outer
    // ones also end.
    --gWaitDepth;
    if (gWaitDepth == 0)
        ResetEvent(gCancelEvent);
    // Held messages are posted before WM_CLOSE and WM_QUIT, so they reach their windows first.
    for (const MSG& message : held)
        PostMessageW(message.hwnd, message.message, message.wParam, message.lParam);
    // The close the user asked for happens now; until the window takes it,
    // any further wait ends at once.
    if (gWaitDepth == 0 && gCloseRequested && gCloseWindow) {
        PostMessageW(gCloseWindow, WM_CLOSE, 0, 0);
        // Only the main window asks again before it closes; a dialog simply
        // closes, and later waits must not end at once because of it.
        if (gCloseWindow != gMainWindow) {
            gCloseRequested = false;
            gCloseWindow = nullptr;
        }
    }
    // A WM_QUIT taken out of the queue during the wait is put back, so the outer message loop
    // still ends.
    if (quit)
        PostQuitMessage(quitCode);
    return result;
}

// At depth 0 it also clears any pending request. This is how the main window's second WM_CLOSE,
// replayed after the wait, ends the deferral.
bool DeferCloseForWait(HWND window)
{
    if (gWaitDepth == 0) {
        // The window closes now: the deferred close, if any, is carried out.
        gCloseRequested = false;
        gCloseWindow = nullptr;
        return false;
    }
    gCloseRequested = true;
    gCloseWindow = window;
    if (gCancelEvent)
        SetEvent(gCancelEvent);
    return true;
}

bool IsCloseDeferred() { return gCloseRequested; }
