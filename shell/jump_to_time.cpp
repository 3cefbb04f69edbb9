/*
 * Runs the Jump to Time dialog and seeks to the time it returns. The dialog starts with the
 * current position, and on OK it parses the text into gJumpTarget. ShowJumpToTime reads
 * gJumpTarget after the modal loop ends and calls SeekTo only for OK with a non-negative target.
 */
#include "shell/jump_to_time.h"

#include <windows.h>

#include <cmath>
#include <cwchar>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "playback/transport.h"
#include "resources/dialogs_ids.h"

double gJumpTarget = -1.0;

namespace {

INT_PTR CALLBACK JumpToTimeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        TranslateDialog(dialog);
        double position = GetPlaybackPosition();
        HWND edit = GetDlgItem(dialog, IDC_JUMP_TIME);
        // The start text is whole seconds, and a negative position is shown as 0.
        SetWindowTextW(edit, FormatPlaybackTime(std::floor(position < 0.0 ? 0.0 : position)).c_str());
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SetFocus(edit);
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            wchar_t text[64] = {};
            GetDlgItemTextW(dialog, IDC_JUMP_TIME, text, 64);
            gJumpTarget = ParseJumpTime(text);
            if (gJumpTarget < 0.0) {
                // Said, and the text stays selected for typing again.
                SpeakUtf8String(TranslateToUtf8("Not a valid time"), true);
                HWND edit = GetDlgItem(dialog, IDC_JUMP_TIME);
                // Passing TRUE makes wParam the edit's handle rather than a direction, which moves
                // focus back to it.
                SendMessageW(dialog, WM_NEXTDLGCTL, WPARAM(edit), TRUE);
                SendMessageW(edit, EM_SETSEL, 0, -1);
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

// "1:02:03" gives 3723, "2:30" gives 150 and "90.5" gives 90.5. "1:2:x" fails the first pattern,
// then gives 62 from the second. "-5" returns -5, which the dialog refuses.
double ParseJumpTime(const std::wstring& text)
{
    int hours = 0, minutes = 0, seconds = 0;
    if (swscanf(text.c_str(), L"%d:%d:%d", &hours, &minutes, &seconds) == 3)
        return hours * 3600.0 + minutes * 60.0 + seconds;
    if (swscanf(text.c_str(), L"%d:%d", &minutes, &seconds) == 2)
        return minutes * 60.0 + seconds;
    double value = 0.0;
    if (swscanf(text.c_str(), L"%lf", &value) == 1)
        return value;
    return -1.0;
}

void ShowJumpToTime()
{
    // Reset so that a cancelled or refused dialog leaves -1 behind.
    gJumpTarget = -1.0;
    // Nothing to move in: said at once, rather than after a typed time.
    if (!RequireSeekableMedia())
        return;
    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_JUMP_TO_TIME), gMainWindow,
                                     JumpToTimeDialogProc, 0);
    if (result == 1 && gJumpTarget >= 0.0)
        SeekTo(gJumpTarget);
}
