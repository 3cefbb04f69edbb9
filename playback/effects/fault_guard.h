// A guard around calls into an outside library that may fault (access
// violation, illegal instruction, a delay-loaded module missing...): the
// fault returns control to the guard instead of ending the process.
//
// Built on a vectored exception handler and a per-thread armed frame: only
// faults raised on a thread while it is inside RunFaultGuarded are taken;
// everything else goes on to the normal handlers. What the faulting code
// held (locks, objects) stays as it was: the caller cleans up. Any thread,
// the mixing thread included (nothing here allocates or waits after the
// first call, which installs the handler).
#pragma once

#include <windows.h>

// Runs body(context). true when it returned; false with *code set to the
// exception code when a fault inside it was caught.
bool RunFaultGuarded(void (*body)(void*), void* context, DWORD* code);

// Whether the guard takes an exception of this code (hardware faults and
// errors raised by the system, not the C++ exceptions of a library).
bool IsGuardedFault(DWORD code);
