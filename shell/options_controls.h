// What the Options pages share: controls bound one to one to a setting,
// each filled on opening and stored on OK through the same row, and the
// readers that keep a setting as it was when its control holds nothing
// usable (a list without a selection, a number outside its range).
// UI thread.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

inline void SetCheck(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
inline bool GetCheck(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// A check box that only stores its setting.
struct OptionsCheck {
    int control;
    bool* setting;
};
void FillChecks(HWND dialog, std::span<const OptionsCheck> checks);
void StoreChecks(HWND dialog, std::span<const OptionsCheck> checks);

// A text edit and the most characters it keeps.
struct OptionsText {
    int control;
    std::wstring* setting;
    int limit;
};
void FillTexts(HWND dialog, std::span<const OptionsText> texts);
void StoreTexts(HWND dialog, std::span<const OptionsText> texts);
// At most `limit` characters of the control's text.
std::wstring ControlText(HWND dialog, int id, int limit);

// A digits-only edit shown as "%d"; OK stores the whole text when it is a
// decimal integer within [low, high].
struct OptionsNumber {
    int control;
    int* setting;
    int low;
    int high;
};
void FillNumbers(HWND dialog, std::span<const OptionsNumber> numbers);
void StoreNumbers(HWND dialog, std::span<const OptionsNumber> numbers);

// The same for a frequency, shown as "%.0f" and read as a decimal number.
struct OptionsDecimal {
    int control;
    float* setting;
    float low;
    float high;
};
void FillDecimals(HWND dialog, std::span<const OptionsDecimal> decimals);
void StoreDecimals(HWND dialog, std::span<const OptionsDecimal> decimals);

// The selected item of a drop-down list, -1 when none.
int Selection(HWND dialog, int id);

// A drop-down list whose items stand for numbers: the item texts are the
// numbers put through `format` (untranslated), and `fallback` is the item
// selected when the setting matches none of them.
struct OptionsValueList {
    int control;
    const wchar_t* format;
    std::vector<int> values;
    int fallback;                   // index
    const wchar_t* zero = nullptr;  // the item text of 0, when not the format's
};
void FillValueList(HWND dialog, const OptionsValueList& list, int value);
// The number of the selected item, when there is one.
void ReadValue(HWND dialog, const OptionsValueList& list, int* out);

// A drop-down list of plain choices (untranslated), selected by index; an
// index outside the list leaves it without a selection, which OK keeps.
struct OptionsChoiceList {
    int control;
    std::vector<const wchar_t*> items;
};
void FillChoiceList(HWND dialog, const OptionsChoiceList& list, int index);
// The selected index, when there is one.
void ReadChoice(HWND dialog, int id, int* out);
