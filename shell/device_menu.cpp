/*
 * Builds a popup of the output devices and takes one choice from it, by TrackPopupMenu or by the
 * test hook, then switches to the chosen device. When set, the hook replaces the whole tracking
 * step, including the cursor position and the foreground change.
 */
#include "shell/device_menu.h"

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "playback/output_devices.h"
#include "shell/command_ids.h"

namespace {

DeviceMenuHook gMenuHook = nullptr;  // tests only; UI thread

}  // namespace

void SetDeviceMenuHook(DeviceMenuHook hook) { gMenuHook = hook; }

void ShowAudioDeviceMenu(HWND owner)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    int items = 0;
    for (const OutputDevice& device : ListOutputDevices()) {
        // The first device numbered at or past IDM_DEVICE_COUNT ends the list, and any devices
        // after it are skipped too. Its item id would fall outside the range the choice is checked
        // against below.
        if (device.number >= IDM_DEVICE_COUNT)
            break;
        AppendMenuW(menu, MF_STRING | (device.current ? MF_CHECKED : 0), UINT_PTR(IDM_DEVICE_FIRST + device.number),
                    device.name.c_str());
        ++items;
    }
    if (items == 0) {
        DestroyMenu(menu);
        SpeakWide(Translate("No audio devices found"), true);
        return;
    }
    const bool wasHidden = owner && !IsWindowVisible(owner);
    if (wasHidden)
        ShowWindow(owner, SW_SHOW);
    int chosen;
    if (gMenuHook) {
        chosen = gMenuHook(menu);
    } else {
        POINT at{};
        GetCursorPos(&at);
        SetForegroundWindow(owner);
        // TPM_RETURNCMD makes the chosen id the return value instead of posting a WM_COMMAND; 0
        // means the menu was dismissed.
        chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, owner, nullptr));
        PostMessageW(owner, WM_NULL, 0, 0);  // lets the menu close properly when focus moves away
    }
    DestroyMenu(menu);
    const int device = chosen - IDM_DEVICE_FIRST;
    if (chosen != 0 && device >= 0 && device < IDM_DEVICE_COUNT)
        SwitchAudioDevice(device);
    if (wasHidden)
        ShowWindow(owner, SW_HIDE);
}
