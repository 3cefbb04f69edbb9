/*
 * Runs the caller's work on a detached thread that shares one Call with the waiting UI thread
 * through a shared_ptr, so the copied work and both events live until each side lets go.
 */
#include "online/responsive_call.h"

#include <memory>
#include <system_error>
#include <thread>

#include "foundation/responsive_wait.h"

namespace {

// Shared by the waiting UI thread and the worker, which may outlive the wait.
struct Call {
    std::function<void(const CancelSignal&)> work;
    CancelSignal cancel;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Call()
    {
        if (done)
            CloseHandle(done);
    }
};

}  // namespace

bool RunWhileResponsive(const std::function<void(const CancelSignal&)>& work, DWORD timeoutMs, HWND escapeCloses)
{
    auto call = std::make_shared<Call>();
    call->work = work;
    if (!call->done || !call->cancel.Event())
        return false;
    try {
        std::thread([call] {
            call->work(call->cancel);
            SetEvent(call->done);
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    WaitResult waited = WaitWhileResponsive(call->done, timeoutMs, escapeCloses);
    if (waited == WaitResult::Done)
        return true;
    // Only the signal is set: the worker runs on to its end and sets done on the Call it still
    // holds.
    call->cancel.Set();
    return false;
}
