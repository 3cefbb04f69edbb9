// System-wide hotkeys: the actions a key combination can be bound to, the
// user's bindings and their [Hotkeys] section of the settings file, their
// registration with the system, the text shown for a combination, the
// dialog that assigns one binding, and the operations of the Global Hotkeys
// page of the Options dialog. The four media keys always work. UI thread
// only; WM_HOTKEY arrives as a message of the main window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The media keys, registered without modifiers whatever [Hotkeys] Enabled
// says.
constexpr int HOTKEY_MEDIA_PLAY_PAUSE = 0x7F00;
constexpr int HOTKEY_MEDIA_STOP = 0x7F01;
constexpr int HOTKEY_MEDIA_PREV = 0x7F02;
constexpr int HOTKEY_MEDIA_NEXT = 0x7F03;

// One action a binding can perform: the command it posts and its name in
// the lists (never translated).
struct HotkeyAction {
    int commandId;
    const wchar_t* name;
};
constexpr int kHotkeyActionCount = 39;
// The actions in their fixed order: the order of the dialog's list and the
// index stored in the settings file. Names come from the command table.
const HotkeyAction& GetHotkeyAction(int index);

struct HotkeyBinding {
    int id = 0;           // the system hotkey id, never reused within a run
    UINT modifiers = 0;   // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8
    UINT vk = 0;          // virtual-key code
    int actionIndex = 0;  // 0 to 38
};

// The bindings in their saved order, the next free id (from 1) and the
// [Hotkeys] Enabled switch. UI thread.
extern std::vector<HotkeyBinding> gHotkeys;
extern int gNextHotkeyId;
extern bool gHotkeysEnabled;

// The in-out record of the hotkey dialog.
struct HotkeyEditRequest {
    int modifiers = 0;
    int vk = 0;
    int actionIndex = 0;
    bool isEdit = false;
};

// Reads [Hotkeys] from the settings document into gHotkeysEnabled and
// gHotkeys. A value that is not three numbers "modifiers,key,action" or
// whose action lies outside 0 to 38 is skipped. Once per process, before
// the main window exists.
void LoadHotkeys();
// Writes Enabled, Count and Hotkey0... in vector order into the document
// and commits the settings file. False when the file could not be written.
bool SaveHotkeys();
// One saved value parsed; false for a value that LoadHotkeys skips.
bool ParseHotkeyValue(const std::wstring& value, UINT* modifiers, UINT* vk, int* actionIndex);

// "Ctrl+" "Alt+" "Shift+" "Win+" in that order, then the system's name of
// the key (numeric-keypad names for the arrows, Home, End...), or "0x%02X"
// of the key code when the system has no name for it.
std::wstring FormatHotkeyText(UINT modifiers, UINT vk);
// The page's line for a binding: "Ctrl+Alt+P - Play/Pause".
std::wstring HotkeyBindingLine(const HotkeyBinding& binding);

// Registers the media keys and, when enabled, every binding. A combination
// the system refuses (another program holds it, or an earlier binding has
// it) stays bound and saved; it is logged and returned. Nothing without a
// main window.
std::vector<HotkeyBinding> RegisterHotkeys();
// Unregisters the media keys and every binding. Nothing without a main
// window.
void UnregisterHotkeys();
// WM_HOTKEY: the command a hotkey id posts (the media keys', else the
// first binding's with that id); 0 for an id of nothing.
int HotkeyCommandId(int hotkeyId);

// The hot-key control's flags (HOTKEYF_SHIFT 1, HOTKEYF_CONTROL 2,
// HOTKEYF_ALT 4) and the system's modifiers (MOD_ALT 1, MOD_CONTROL 2,
// MOD_SHIFT 4): Shift and Alt trade places; MOD_WIN and HOTKEYF_EXT have
// no counterpart and are dropped.
BYTE ModifiersToHotkeyFlags(UINT modifiers);
UINT HotkeyFlagsToModifiers(BYTE flags);
// The Assign Global Hotkey dialog over `owner`: 1 after OK with the
// request filled in, 2 after Cancel. Its texts are shown as written.
INT_PTR ShowHotkeyDialog(HWND owner, HotkeyEditRequest* request);

// --- the Global Hotkeys page's operations: each takes effect and is saved
// at once. A combination the system refuses is said ("Hotkey could not be
// registered: ...") and the result is false; the binding stays.
// The check box: registers or unregisters (media keys too) and saves.
bool SetHotkeysEnabled(bool enabled);
// After the dialog ended with 1 for a new binding: appended with the next
// id, everything registered again.
bool AddHotkeyBinding(const HotkeyEditRequest& request);
// The binding keeps its id and takes the new combination and action; it is
// registered at once, even while hotkeys are switched off. False for an
// index outside gHotkeys.
bool EditHotkeyBinding(size_t index, const HotkeyEditRequest& request);
// Unregisters and removes one binding. False for an index outside gHotkeys.
bool RemoveHotkeyBinding(size_t index);
// The request the Edit button opens the dialog with.
HotkeyEditRequest EditRequestFor(const HotkeyBinding& binding);
