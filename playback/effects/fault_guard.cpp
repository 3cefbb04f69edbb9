#include "playback/effects/fault_guard.h"

namespace {

struct GuardFrame {
    void* jump[5];  // __builtin_setjmp's buffer
    DWORD code;
};

// Set once by the first guard (InitOnce); the slot holds the innermost armed
// frame of each thread.
INIT_ONCE gInit = INIT_ONCE_STATIC_INIT;
DWORD gSlot = TLS_OUT_OF_INDEXES;

// Runs on the faulting thread, outside the exception dispatch, on the
// abandoned frames' stack: back into RunFaultGuarded.
[[noreturn]] __attribute__((noinline)) void ResumeAtGuard(GuardFrame* frame) { __builtin_longjmp(frame->jump, 1); }

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* info)
{
    if (gSlot == TLS_OUT_OF_INDEXES || !info || !info->ExceptionRecord || !info->ContextRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!IsGuardedFault(code))
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD lastError = GetLastError();
    auto* frame = static_cast<GuardFrame*>(TlsGetValue(gSlot));
    SetLastError(lastError);
    if (!frame)
        return EXCEPTION_CONTINUE_SEARCH;
    frame->code = code;
    // Continue in ResumeAtGuard(frame) as if called from the faulting point.
    CONTEXT* context = info->ContextRecord;
    context->Rcx = reinterpret_cast<DWORD64>(frame);
    context->Rsp = ((context->Rsp - 512) & ~DWORD64(15)) - 8;
    context->Rip = reinterpret_cast<DWORD64>(&ResumeAtGuard);
    return EXCEPTION_CONTINUE_EXECUTION;
}

BOOL CALLBACK InstallGuard(INIT_ONCE*, void*, void**)
{
    gSlot = TlsAlloc();
    if (gSlot != TLS_OUT_OF_INDEXES)
        AddVectoredExceptionHandler(1, GuardHandler);
    return TRUE;
}

}  // namespace

bool IsGuardedFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_STACK_OVERFLOW:  // no stack left to come back on
        return false;
    case EXCEPTION_DATATYPE_MISALIGNMENT: return true;
    default:
        // Errors (severity bits 11) raised by the processor or the system,
        // and the delay-load helper's 0xC06Dxxxx; not the customer-defined
        // codes that C++ exceptions use (0xE06D7363...).
        return (code & 0xF0000000u) == 0xC0000000u;
    }
}

bool RunFaultGuarded(void (*body)(void*), void* context, DWORD* code)
{
    InitOnceExecuteOnce(&gInit, InstallGuard, nullptr, nullptr);
    if (gSlot == TLS_OUT_OF_INDEXES) {
        body(context);
        return true;
    }
    GuardFrame frame{};
    void* outer = TlsGetValue(gSlot);
    if (__builtin_setjmp(frame.jump)) {
        TlsSetValue(gSlot, outer);
        if (code)
            *code = frame.code;
        return false;
    }
    TlsSetValue(gSlot, &frame);
    body(context);
    TlsSetValue(gSlot, outer);
    return true;
}
