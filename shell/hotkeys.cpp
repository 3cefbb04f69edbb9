/*
 * Keeps the user's hotkey bindings, saves them to the [Hotkeys] section and registers them with
 * the system against the main window. LoadHotkeys fills gHotkeys and gives each binding a fresh id
 * from gNextHotkeyId. RegisterHotkeys and UnregisterHotkeys work on that vector and the fixed
 * media-key table. When WM_HOTKEY arrives, HotkeyCommandId turns its id back into a command
 * through the same tables. The page operations change gHotkeys, adjust the registrations, save at
 * once and speak any refusal.
 */
#include "shell/hotkeys.h"

#include <cstdio>
#include <cwchar>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/log.h"
#include "foundation/settings_file.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "shell/command_ids.h"
#include "shell/commands.h"

// Ids are only ever taken by incrementing gNextHotkeyId, so a removed binding's id is not handed
// out again during the run.
std::vector<HotkeyBinding> gHotkeys;
int gNextHotkeyId = 1;
bool gHotkeysEnabled = true;

namespace {

constexpr wchar_t kSection[] = L"Hotkeys";

// The action index stored in the settings file is a position here.
constexpr int kActionCommands[kHotkeyActionCount] = {
    IDM_PLAY_PAUSE,
    IDM_PLAY,
    IDM_PAUSE,
    IDM_STOP,
    IDM_PREVIOUS,
    IDM_NEXT,
    IDM_SEEK_BACKWARD,
    IDM_SEEK_FORWARD,
    IDM_PREV_SEEK_UNIT,
    IDM_NEXT_SEEK_UNIT,
    IDM_SPEAK_SEEK_UNIT,
    IDM_VOLUME_UP,
    IDM_VOLUME_DOWN,
    IDM_SPEAK_ELAPSED,
    IDM_SPEAK_REMAINING,
    IDM_SPEAK_TOTAL,
    IDM_SPEAK_NOW_PLAYING,
    IDM_PREV_EFFECT,
    IDM_NEXT_EFFECT,
    IDM_EFFECT_UP,
    IDM_EFFECT_DOWN,
    IDM_TOGGLE_VOLUME,
    IDM_TOGGLE_PITCH,
    IDM_TOGGLE_TEMPO,
    IDM_TOGGLE_RATE,
    IDM_TOGGLE_REVERB,
    IDM_TOGGLE_ECHO,
    IDM_TOGGLE_EQ,
    IDM_TOGGLE_COMPRESSOR,
    IDM_TOGGLE_STEREO_WIDTH,
    IDM_TOGGLE_CENTER_CANCEL,
    IDM_TOGGLE_CONVOLUTION,
    IDM_TOGGLE_3D_AUDIO,
    IDM_TOGGLE_WINDOW,
    IDM_YOUTUBE,
    IDM_TOGGLE_RECORDING,
    IDM_SHUFFLE,
    IDM_DEVICE_MENU,
    IDM_MUTE,
};

// Ties a fixed system hotkey id to its media virtual key and the command that WM_HOTKEY posts for
// it.
struct MediaKey {
    int id;
    UINT vk;
    int command;
};
// These are registered with modifiers 0, so the bare media key triggers them.
constexpr MediaKey kMediaKeys[] = {{HOTKEY_MEDIA_PLAY_PAUSE, VK_MEDIA_PLAY_PAUSE, IDM_PLAY_PAUSE},
                                   {HOTKEY_MEDIA_STOP, VK_MEDIA_STOP, IDM_STOP},
                                   {HOTKEY_MEDIA_PREV, VK_MEDIA_PREV_TRACK, IDM_PREVIOUS},
                                   {HOTKEY_MEDIA_NEXT, VK_MEDIA_NEXT_TRACK, IDM_NEXT}};

// A refusal is logged with the binding's page line, such as "Ctrl+Alt+P - Play/Pause".
bool Register(const HotkeyBinding& binding)
{
    if (RegisterHotKey(gMainWindow, binding.id, binding.modifiers, binding.vk))
        return true;
    LogWide("Hotkeys", L"refused by the system: " + HotkeyBindingLine(binding));
    return false;
}

// Said where the user asked for the binding; at start-up the log has it.
void ReportRefused(const std::vector<HotkeyBinding>& refused)
{
    if (refused.empty())
        return;
    // Gives one spoken line, e.g. "Hotkey could not be registered: Ctrl+P, Alt+X". The first name
    // follows a space and the rest follow commas.
    std::wstring text = Translate("Hotkey could not be registered:");
    for (size_t i = 0; i < refused.size(); ++i)
        text += (i ? L", " : L" ") + FormatHotkeyText(refused[i].modifiers, refused[i].vk);
    SpeakWideString(text, true);
}

// Copies the combination and action but leaves id alone, so an edited binding keeps its system id.
// Returns the binding so the call can feed push_back directly.
HotkeyBinding& Store(HotkeyBinding& binding, const HotkeyEditRequest& request)
{
    binding.modifiers = static_cast<UINT>(request.modifiers);
    binding.vk = static_cast<UINT>(request.vk);
    binding.actionIndex = request.actionIndex;
    return binding;
}

}  // namespace

// Filled lazily on first use. An entry whose commandId is still zero is looked up in the command
// table. When the command has no hotkeyName, the name stays empty but the entry counts as filled.
const HotkeyAction& GetHotkeyAction(int index)
{
    static HotkeyAction actions[kHotkeyActionCount];
    static const HotkeyAction kNone{0, L""};
    // The commandId of 0 in kNone makes HotkeyCommandId post nothing for a bad index.
    if (index < 0 || index >= kHotkeyActionCount)
        return kNone;
    if (!actions[index].commandId) {
        const Command* command = FindCommand(kActionCommands[index]);
        actions[index] = {kActionCommands[index], command && command->hotkeyName ? command->hotkeyName : L""};
    }
    return actions[index];
}

// "2,80,0" gives modifiers 2, vk 80 and action 0. On any failure the outputs are left unchanged.
bool ParseHotkeyValue(const std::wstring& value, UINT* modifiers, UINT* vk, int* actionIndex)
{
    unsigned m = 0, k = 0;
    int action = -1;
    if (swscanf(value.c_str(), L"%u,%u,%d", &m, &k, &action) != 3)
        return false;
    if (action < 0 || action >= kHotkeyActionCount)
        return false;
    *modifiers = m;
    *vk = k;
    *actionIndex = action;
    return true;
}

void LoadHotkeys()
{
    // A missing Enabled key counts as 1, so hotkeys start switched on.
    gHotkeysEnabled = SettingsGetInt(kSection, L"Enabled", 1) != 0;
    gHotkeys.clear();
    // Only the keys there are: a count edited by hand cannot hold the start up.
    int count = SettingsGetInt(kSection, L"Count", 0);
    for (const std::wstring& value : SettingsGetNumbered(kSection, L"Hotkey", count, 64)) {
        HotkeyBinding binding;
        if (!ParseHotkeyValue(value, &binding.modifiers, &binding.vk, &binding.actionIndex))
            continue;
        // Only parsed values take an id, so skipped lines use up none.
        binding.id = gNextHotkeyId++;
        gHotkeys.push_back(binding);
    }
}

bool SaveHotkeys()
{
    SettingsSetString(kSection, L"Enabled", gHotkeysEnabled ? L"1" : L"0");
    SettingsSetString(kSection, L"Count", std::to_wstring(gHotkeys.size()));
    for (size_t i = 0; i < gHotkeys.size(); ++i) {
        wchar_t value[64];
        // Three numbers and two commas fit easily in 64 characters.
        swprintf(value, 64, L"%u,%u,%d", gHotkeys[i].modifiers, gHotkeys[i].vk, gHotkeys[i].actionIndex);
        SettingsSetString(kSection, (L"Hotkey" + std::to_wstring(i)).c_str(), value);
    }
    return CommitSettingsFile();
}

std::wstring FormatHotkeyText(UINT modifiers, UINT vk)
{
    std::wstring text;
    if (modifiers & MOD_CONTROL)
        text += L"Ctrl+";
    if (modifiers & MOD_ALT)
        text += L"Alt+";
    if (modifiers & MOD_SHIFT)
        text += L"Shift+";
    if (modifiers & MOD_WIN)
        text += L"Win+";
    // Without the extended-key bit the arrows, Home, End and the like come
    // back with their numeric-keypad names.
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    wchar_t name[64] = {};
    if (GetKeyNameTextW(static_cast<LONG>(scan << 16), name, 64) > 0 && name[0]) {
        text += name;
    } else {
        // "0x%02X" is at most six characters for a 16-bit code, e.g. 7 becomes "0x07", which fits
        // eight with the terminator.
        wchar_t code[8];
        swprintf(code, 8, L"0x%02X", vk);
        text += code;
    }
    return text;
}

std::wstring HotkeyBindingLine(const HotkeyBinding& binding)
{
    return FormatHotkeyText(binding.modifiers, binding.vk) + L" - " + GetHotkeyAction(binding.actionIndex).name;
}

std::vector<HotkeyBinding> RegisterHotkeys()
{
    std::vector<HotkeyBinding> refused;
    if (!gMainWindow)
        return refused;
    // The media keys are registered even when hotkeys are switched off. Their results are neither
    // checked nor reported.
    for (const MediaKey& key : kMediaKeys)
        RegisterHotKey(gMainWindow, key.id, 0, key.vk);
    if (!gHotkeysEnabled)
        return refused;
    for (const HotkeyBinding& binding : gHotkeys)
        if (!Register(binding))
            refused.push_back(binding);
    return refused;
}

void UnregisterHotkeys()
{
    if (!gMainWindow)
        return;
    for (const MediaKey& key : kMediaKeys)
        UnregisterHotKey(gMainWindow, key.id);
    for (const HotkeyBinding& binding : gHotkeys)
        UnregisterHotKey(gMainWindow, binding.id);
}

int HotkeyCommandId(int hotkeyId)
{
    // Media ids are checked before bindings. An id matching neither gives 0, so no command is
    // posted.
    for (const MediaKey& key : kMediaKeys)
        if (key.id == hotkeyId)
            return key.command;
    for (const HotkeyBinding& binding : gHotkeys)
        if (binding.id == hotkeyId)
            return GetHotkeyAction(binding.actionIndex).commandId;
    return 0;
}

bool SetHotkeysEnabled(bool enabled)
{
    // No change means no registration work and no save.
    if (enabled == gHotkeysEnabled)
        return true;
    gHotkeysEnabled = enabled;
    std::vector<HotkeyBinding> refused;
    if (enabled)
        refused = RegisterHotkeys();
    else
        UnregisterHotkeys();  // the media keys too, until the next registration
    SaveHotkeys();
    ReportRefused(refused);
    return refused.empty();
}

bool AddHotkeyBinding(const HotkeyEditRequest& request)
{
    HotkeyBinding binding;
    // The id is taken before the push, so the refused list below can be matched against it.
    binding.id = gNextHotkeyId++;
    gHotkeys.push_back(Store(binding, request));
    // Everything is unregistered and registered again, which brings the new binding in. While
    // hotkeys are off, only the media keys come back, nothing is refused and the result is true.
    UnregisterHotkeys();
    std::vector<HotkeyBinding> refused = RegisterHotkeys();
    SaveHotkeys();
    // Only the new one is news; the others were said when they were made.
    std::vector<HotkeyBinding> mine;
    for (const HotkeyBinding& b : refused)
        if (b.id == binding.id)
            mine.push_back(b);
    ReportRefused(mine);
    return mine.empty();
}

bool EditHotkeyBinding(size_t index, const HotkeyEditRequest& request)
{
    if (index >= gHotkeys.size())
        return false;
    HotkeyBinding& binding = gHotkeys[index];
    if (gMainWindow)
        UnregisterHotKey(gMainWindow, binding.id);
    Store(binding, request);
    // Without a main window nothing is registered, and this counts as success.
    bool registered = !gMainWindow || Register(binding);
    SaveHotkeys();
    if (!registered)
        ReportRefused({binding});
    return registered;
}

bool RemoveHotkeyBinding(size_t index)
{
    if (index >= gHotkeys.size())
        return false;
    if (gMainWindow)
        UnregisterHotKey(gMainWindow, gHotkeys[index].id);
    // Later bindings move down one index but keep their ids, so their registrations stay valid.
    gHotkeys.erase(gHotkeys.begin() + static_cast<long>(index));
    SaveHotkeys();
    return true;
}

// isEdit makes the dialog title read "Edit Global Hotkey".
HotkeyEditRequest EditRequestFor(const HotkeyBinding& binding)
{
    HotkeyEditRequest request;
    request.modifiers = static_cast<int>(binding.modifiers);
    request.vk = static_cast<int>(binding.vk);
    request.actionIndex = binding.actionIndex;
    request.isEdit = true;
    return request;
}
