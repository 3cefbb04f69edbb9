// Placeholder lookup until the translation tables land: every key reads as
// itself.
#include "foundation/localisation.h"

#include <map>

#include "foundation/text.h"

std::string gUiLanguage = "en";

void AddTranslation(const char*, const char*, const wchar_t*) {}
void BuildTranslationTables() {}

const char* DetectUiLanguage()
{
    return (GetUserDefaultUILanguage() & 0x3FF) == LANG_FRENCH ? "fr" : "en";
}

void SetUiLanguage(const char* lang)
{
    if (!lang)
        return;
    gUiLanguage = std::string(lang) == "fr" ? "fr" : "en";
}

const wchar_t* Translate(const char* key)
{
    static thread_local std::wstring last;
    last = key ? Utf8ToWide(key) : std::wstring();
    return last.c_str();
}

std::string TranslateToUtf8(const char* key) { return key ? key : ""; }
void TranslateDialog(HWND) {}
void TranslateMenu(HMENU) {}
