// Loading Steam Audio: once per process, from the lib folder beside the
// executable, which also becomes the process's library directory. UI thread.
#pragma once

#include "platform/steamaudio/phonon.h"

struct PhononLibrary {
    IplContextCreateFn contextCreate;
    IplContextReleaseFn contextRelease;
    IplHrtfCreateFn hrtfCreate;
    IplHrtfReleaseFn hrtfRelease;
    IplBinauralEffectCreateFn effectCreate;
    IplBinauralEffectReleaseFn effectRelease;
    IplBinauralEffectApplyFn effectApply;
};

// The entry points, or null when the library or one of them is missing. Only
// the first call tries to load; later calls give the same answer.
const PhononLibrary* LoadPhononLibrary();

// The library's last warning or error message (at most 1023 bytes), kept by
// the log callback that every context is created with. Emptied before each
// create call so that an error text can quote the message of that call.
void ClearPhononLog();
const char* PhononLogText();
void PhononLogCallback(IPLLogLevel level, const char* message);

// Test seam: frees the library and forgets the attempt, so that the next
// LoadPhononLibrary loads again (a test swapping lib\phonon.dll).
void ForgetPhononLibraryForTest();
