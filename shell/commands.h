// The routing of command ids: every id of the menu, the accelerators, the
// tray menu, the run-time popups and the system-wide hotkey actions goes
// through HandleCommand to the one function that performs it. UI thread.
#pragma once

#include <windows.h>

#include <cstddef>

// Performs one command. lParam is the WM_COMMAND's lParam (0 except for the
// "open the next item paused" form of IDM_NEXT).
using CommandFunction = void (*)(HWND window, LPARAM lParam);

// One row of the routing table.
struct Command {
    int id;            // IDM_ value
    const char* name;  // the id's name, e.g. "IDM_OPEN"
    CommandFunction function;
    bool repeats;               // may run again while its key is held down
    WORD key;                   // accelerator virtual key, 0 when it has none
    BYTE keyModifiers;          // FCONTROL, FSHIFT, FALT of the accelerator
    const wchar_t* hotkeyName;  // system-wide hotkey action name, or null
};

// The routing table, in ascending id order, and its length. The id ranges
// of the popups built at run time (devices, recent files, presets) are not
// rows; HandleCommand routes them itself.
extern const Command gCommands[];
extern const size_t gCommandCount;

// The row of an id, or null.
const Command* FindCommand(int id);

// The main window's WM_COMMAND: runs the command of the id (the low word of
// wParam) with the message's lParam. Unknown ids do nothing. Returns 0.
LRESULT HandleCommand(HWND window, int id, LPARAM lParam);

// For the message loop, before TranslateAcceleratorW: true when the message
// is the auto-repeat of a held key whose accelerator names a command that
// must not repeat (Space held would otherwise toggle pause many times a
// second). Such a message is dropped.
bool IsUnwantedKeyRepeat(HACCEL accelerators, const MSG& message);
