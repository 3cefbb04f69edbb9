// Translation of user-visible texts. Every text is written in English in the
// code, the dialog templates and the menu resource; that English text (UTF-8)
// is the key under which the text of the interface language is looked up.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>

// Key (UTF-8, compared byte for byte) -> text (UTF-16).
using TranslationMap = std::unordered_map<std::string, std::wstring>;

// Filled once by BuildTranslationTables on the UI thread before any other
// thread of the program exists; read-only afterwards, so any thread may read
// them without a lock.
extern TranslationMap gTranslationsEn;
extern TranslationMap gTranslationsFr;

// The interface language, "en" or "fr"; "en" until SetUiLanguage. Written and
// read on the UI thread only; other threads go through Translate, which reads
// an atomic copy of the choice.
extern std::string gUiLanguage;

// Stores one entry; lang must be exactly "en" or "fr", anything else (or a
// null argument) is ignored. An existing entry for the key is overwritten.
// Only while the tables are built.
void AddTranslation(const char* lang, const char* key, const wchar_t* text);

// Fills both maps: the symbolic keys (BTN_OK, BTN_CANCEL, ..., LANG_FRENCH),
// then AddMessageTranslations, AddOptionsTranslations and
// AddMenuAndDialogTranslations, in that order; a later addition of a key
// wins. Called once by the entry function before LoadSettings.
void BuildTranslationTables();

// One row of a table adder: the key, its French text (null when the key has
// no French entry) and its English text, which is the key itself unless given.
struct TranslationEntry {
    const char* key;
    const wchar_t* fr;
    const wchar_t* en = nullptr;
};
// Adds every row, each first to "en", then to "fr".
void AddTranslationEntries(const TranslationEntry* entries, size_t count);
template <size_t N>
void AddTranslationEntries(const TranslationEntry (&entries)[N])
{
    AddTranslationEntries(entries, N);
}

// The three table adders (foundation/translations_*.cpp), and the rows each
// adds, the symbolic keys' too: a key stands in one row of one table only,
// since a second row would be dead text a translator edits in vain.
void AddMessageTranslations();
void AddOptionsTranslations();
void AddMenuAndDialogTranslations();
std::span<const TranslationEntry> SymbolicTranslationRows();
std::span<const TranslationEntry> MessageTranslationRows();
std::span<const TranslationEntry> OptionsTranslationRows();
std::span<const TranslationEntry> MenuAndDialogTranslationRows();

// "fr" when the primary language of the user's Windows interface language is
// French, else "en".
const char* DetectUiLanguage();
// Exactly "fr" selects French; any other text selects English; null is
// ignored. UI thread.
void SetUiLanguage(const char* lang);
inline void SetUiLanguage(const std::string& lang) { SetUiLanguage(lang.c_str()); }

// The text of the key in the current language, else in the other language,
// else the key itself converted into a per-thread buffer (valid until the
// same thread's next miss; "" when the key does not convert or is longer
// than 511 characters). A null key gives "". The caller does not own the
// result. Any thread.
const wchar_t* Translate(const char* key);
// Translate as UTF-8: the form handed to SpeakUtf8String. Any thread.
std::string TranslateToUtf8(const char* key);

// Translates the caption and the text of every direct child control (not
// grandchildren) of a dialog; a text that has no translation, or is already
// translated, is left as it is. Null does nothing. UI thread, at
// WM_INITDIALOG.
void TranslateDialog(HWND dialog);
// Translates every item of a menu and of all its submenus in place. Menu
// keys carry their access keys and "\t" shortcuts, so the translation brings
// its own. Null does nothing. UI thread.
void TranslateMenu(HMENU menu);
