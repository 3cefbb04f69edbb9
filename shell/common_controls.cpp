#include "shell/common_controls.h"

#include <windows.h>

#include <commctrl.h>

bool InitCommonControlClasses()
{
    // Every class a template names must be registered before the dialog is
    // made, else CreateDialog fails and the dialog silently never appears.
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_TAB_CLASSES | ICC_HOTKEY_CLASS | ICC_DATE_CLASSES |
                    ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES;
    return InitCommonControlsEx(&classes) != FALSE;
}
