// The table of every key of the settings file that the settings globals
// mirror: section, name, kind, default, the rule that brings a bad value
// back, and the written form. Shared by the loader and the writer.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "foundation/relaxed.h"

enum class SettingKind { Bool, Int, Percent, Decimal, Text, Secret };
// How an out-of-range number is brought back.
enum class SettingRange { None, Clamp, ZeroOutside, NonNegative };

struct SettingKey {
    const wchar_t* section;
    const wchar_t* name;
    SettingKind kind;
    // bool*, int*, float* or std::wstring* by kind; a Relaxed<bool> or
    // Relaxed<float> when `relaxed` is set.
    void* target;
    bool relaxed;
    double fallback;              // numbers
    const wchar_t* fallbackText;  // decimals and texts
    SettingRange range;
    double low, high;
    const char* format;  // decimals
    size_t bufferChars;  // texts: the longest value kept is one less
};

// All keys in the order they are read and written.
std::vector<SettingKey> BuildSettingKeyTable();
