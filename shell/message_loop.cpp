/*
 * Each queued message goes first to the YouTube dialog's own handling, then through the key-repeat
 * filter and the main window's accelerators, and is dispatched last.
 */
#include "shell/message_loop.h"

#include "online/youtube_dialog.h"
#include "shell/commands.h"

void DispatchLoopMessage(HWND window, HACCEL accelerators, MSG& message)
{
    if (HWND youTube = GetYouTubeDialog()) {
        if (IsDialogMessageW(youTube, &message))
            return;
        HWND focus = GetFocus();
        // While the dialog is in front or holds the focus, its keys skip the accelerators, so
        // typing into it does not fire player commands.
        if (GetForegroundWindow() == youTube || (focus && IsChild(youTube, focus))) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            return;
        }
    }
    // Held keys repeat only for commands that are meant to repeat.
    if (accelerators && IsUnwantedKeyRepeat(accelerators, message))
        return;
    if (accelerators && TranslateAcceleratorW(window, accelerators, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int RunMessageLoop(HWND window, HACCEL accelerators)
{
    MSG message{};
    // GetMessageW returns -1 on error and 0 for WM_QUIT, and either one ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchLoopMessage(window, accelerators, message);
    return static_cast<int>(message.wParam);
}
