// Translation of user-visible texts, looked up by their English UTF-8 text.
#pragma once

#include <windows.h>

#include <string>

extern std::string gUiLanguage;  // "en" or "fr"; UI thread

void AddTranslation(const char* lang, const char* key, const wchar_t* text);
void BuildTranslationTables();
const char* DetectUiLanguage();
void SetUiLanguage(const char* lang);
inline void SetUiLanguage(const std::string& lang) { SetUiLanguage(lang.c_str()); }
// The text of the key in the current language, else the other language,
// else the key itself. The caller does not own the result.
const wchar_t* Translate(const char* key);
std::string TranslateToUtf8(const char* key);
void TranslateDialog(HWND dialog);
void TranslateMenu(HMENU menu);
