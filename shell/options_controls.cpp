/*
 * Moves settings between the Options controls and their variables through rows that pair a control
 * id with a pointer to the setting. The Fill functions put the setting into the control, and the
 * Store and Read functions write it back. Readers write only when the control holds something
 * usable: a parsed number in range, or a list selection. Anything else leaves the setting as it
 * was. Lists are filled in the order of their values or items, and the selected index is mapped
 * back through that same order.
 */
#include "shell/options_controls.h"

#include <cstdio>
#include <cwchar>

namespace {

// The second character of the format picks the argument type. "%d" has format[1] 'd', so it gets
// the value truncated to int. "%.0f" has format[1] '.', so it gets the double and 440.6 shows as
// "441".
void SetNumberText(HWND dialog, int id, const wchar_t* format, double value)
{
    wchar_t text[64];
    if (format[1] == L'd')
        swprintf(text, 64, format, int(value));
    else
        swprintf(text, 64, format, value);
    SetDlgItemTextW(dialog, id, text);
}

// The whole text as a decimal number within [low, high].
bool ReadNumber(HWND dialog, int id, double low, double high, bool integer, double* out)
{
    std::wstring text = ControlText(dialog, id, 32);
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    double value = integer ? double(wcstol(text.c_str(), &end, 10)) : wcstod(text.c_str(), &end);
    // The setting is kept when this fails. Trailing text such as "12a" leaves end at 'a'. A value
    // outside the range fails too: with low 20 and high 500, "600" fails. A parsed NaN also fails
    // the negated comparison.
    if (*end != L'\0' || !(value >= low && value <= high))
        return false;
    *out = value;
    return true;
}

}  // namespace

void FillChecks(HWND dialog, std::span<const OptionsCheck> checks)
{
    for (const OptionsCheck& check : checks)
        SetCheck(dialog, check.control, *check.setting);
}

void StoreChecks(HWND dialog, std::span<const OptionsCheck> checks)
{
    for (const OptionsCheck& check : checks)
        *check.setting = GetCheck(dialog, check.control);
}

void FillTexts(HWND dialog, std::span<const OptionsText> texts)
{
    for (const OptionsText& text : texts) {
        SendDlgItemMessageW(dialog, text.control, EM_LIMITTEXT, WPARAM(text.limit), 0);
        SetDlgItemTextW(dialog, text.control, text.setting->c_str());
    }
}

void StoreTexts(HWND dialog, std::span<const OptionsText> texts)
{
    for (const OptionsText& text : texts)
        *text.setting = ControlText(dialog, text.control, text.limit);
}

std::wstring ControlText(HWND dialog, int id, int limit)
{
    // The buffer has room for limit characters plus the terminator. The returned length excludes
    // the terminator and trims the string, so with limit 32 a 40-character text comes back as its
    // first 32.
    std::wstring text(size_t(limit) + 1, L'\0');
    int length = GetDlgItemTextW(dialog, id, text.data(), limit + 1);
    text.resize(size_t(length));
    return text;
}

void FillNumbers(HWND dialog, std::span<const OptionsNumber> numbers)
{
    for (const OptionsNumber& number : numbers)
        SetNumberText(dialog, number.control, L"%d", *number.setting);
}

void StoreNumbers(HWND dialog, std::span<const OptionsNumber> numbers)
{
    for (const OptionsNumber& number : numbers) {
        double value = 0;
        if (ReadNumber(dialog, number.control, number.low, number.high, true, &value))
            *number.setting = int(value);
    }
}

void FillDecimals(HWND dialog, std::span<const OptionsDecimal> decimals)
{
    for (const OptionsDecimal& decimal : decimals)
        SetNumberText(dialog, decimal.control, L"%.0f", *decimal.setting);
}

void StoreDecimals(HWND dialog, std::span<const OptionsDecimal> decimals)
{
    for (const OptionsDecimal& decimal : decimals) {
        double value = 0;
        if (ReadNumber(dialog, decimal.control, decimal.low, decimal.high, false, &value))
            *decimal.setting = float(value);
    }
}

int Selection(HWND dialog, int id) { return int(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

void FillValueList(HWND dialog, const OptionsValueList& list, int value)
{
    HWND combo = GetDlgItem(dialog, list.control);
    // This item stays selected when no value matches; with a repeated value the last match wins.
    int selected = list.fallback;
    for (size_t i = 0; i < list.values.size(); ++i) {
        wchar_t text[64];
        if (list.zero && list.values[i] == 0)
            swprintf(text, 64, L"%ls", list.zero);
        else
            swprintf(text, 64, list.format, list.values[i]);
        SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(text));
        if (list.values[i] == value)
            selected = int(i);
    }
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

void ReadValue(HWND dialog, const OptionsValueList& list, int* out)
{
    int selected = Selection(dialog, list.control);
    // The index is mapped back through values, so this relies on the items keeping the order
    // FillValueList added them in. A selection of -1, or an index past the values, leaves out
    // unchanged.
    if (selected >= 0 && size_t(selected) < list.values.size())
        *out = list.values[size_t(selected)];
}

void FillChoiceList(HWND dialog, const OptionsChoiceList& list, int index)
{
    for (const wchar_t* item : list.items)
        SendDlgItemMessageW(dialog, list.control, CB_ADDSTRING, 0, LPARAM(item));
    SendDlgItemMessageW(dialog, list.control, CB_SETCURSEL, WPARAM(index), 0);
}

void ReadChoice(HWND dialog, int id, int* out)
{
    int selected = Selection(dialog, id);
    if (selected >= 0)
        *out = selected;
}
