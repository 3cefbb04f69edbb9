// The popup menu of a station's streams.
#include "online/radio_streams.h"

std::wstring ChooseStreamFromMenu(HWND owner, const std::vector<StreamChoice>& choices)
{
    if (choices.empty())
        return std::wstring();
    if (choices.size() == 1)
        return choices[0].url;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return choices[0].url;
    for (size_t i = 0; i < choices.size(); ++i) {
        // A title's "&" is shown, not taken for an access key.
        std::wstring text;
        for (wchar_t c : choices[i].label)
            text += c == L'&' ? std::wstring(L"&&") : std::wstring(1, c);
        AppendMenuW(menu, MF_STRING, i + 1, text.c_str());
    }
    // The key that asked for the menu (Enter, Ctrl+C) still has its
    // character waiting; the menu would take Enter's as "choose nothing".
    MSG typed;
    while (PeekMessageW(&typed, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    }
    POINT at{};
    GetCursorPos(&at);
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
    DestroyMenu(menu);
    if (chosen == 0 || chosen > choices.size())
        return std::wstring();
    return choices[chosen - 1].url;
}
