// The Options dialog's pages: which controls each shows, and the value
// lists behind its drop-down lists. UI thread (read-only tables).
#pragma once

#include <vector>

constexpr int kOptionsPageCount = 13;

struct OptionsPage {
    const char* tab;  // translation key of the tab text
    std::vector<int> controls;
};
extern const OptionsPage gOptionsPages[kOptionsPageCount];

// A drop-down list whose items stand for numbers: the item texts are the
// numbers put through `format`, and `fallback` is the item selected when
// the setting matches none of them.
struct OptionsValueList {
    int control;
    const wchar_t* format;  // printf form, untranslated
    std::vector<int> values;
    int fallback;  // index
};
extern const OptionsValueList gRememberMinutesList;  // 505
extern const OptionsValueList gVolumeStepList;       // 506, percent
extern const OptionsValueList gBitrateList;          // 834
extern const OptionsValueList gBufferList;           // 570
extern const OptionsValueList gUpdatePeriodList;     // 571
extern const OptionsValueList gAAFilterList;         // 581

// Drop-down lists of plain choices, selected by their index.
struct OptionsChoiceList {
    int control;
    std::vector<const wchar_t*> items;
};
extern const std::vector<OptionsChoiceList> gOptionsChoiceLists;
