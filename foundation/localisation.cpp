/*
 * Holds the English and French translation maps, fills them from the symbolic table and three
 * table adders, keeps the interface language, and looks texts up for code, dialogs and menus.
 * BuildTranslationTables must run before lookups; SetUiLanguage then only chooses which map is
 * tried first. Translate falls back to the other map and then to the key itself, so an
 * untranslated text shows as written. The dialog and menu walkers feed each control's or item's
 * current text to Translate as a key.
 */
#include "foundation/localisation.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "foundation/text.h"

TranslationMap gTranslationsEn;
TranslationMap gTranslationsFr;
std::string gUiLanguage = "en";

// Written by SetUiLanguage (UI thread), read by Translate on any thread: the
// Options dialog may switch languages while a worker translates a message.
static std::atomic<bool> gUiFrench{false};

// A key found in neither map is returned from here; one per thread, so two
// threads missing at once never see each other's text.
static thread_local wchar_t gTranslateMissBuffer[512];

void AddTranslation(const char* lang, const char* key, const wchar_t* text)
{
    if (!lang || !key || !text)
        return;
    if (std::strcmp(lang, "en") == 0)
        gTranslationsEn[key] = text;
    else if (std::strcmp(lang, "fr") == 0)
        gTranslationsFr[key] = text;
}

void AddTranslationEntries(const TranslationEntry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const TranslationEntry& entry = entries[i];
        if (entry.en)
            AddTranslation("en", entry.key, entry.en);
        else if (entry.key)
            AddTranslation("en", entry.key, Utf8ToWide(entry.key).c_str());
        // A null French text is ignored by AddTranslation, so the key has no French entry and
        // French lookups fall back to English.
        AddTranslation("fr", entry.key, entry.fr);
    }
}

// Symbolic keys for texts whose English form is not a good key (buttons
// shared by many dialogs, language names).
static const TranslationEntry kSymbolicKeys[] = {
    {"BTN_OK", L"OK", L"OK"},
    {"BTN_CANCEL", L"Annuler", L"Cancel"},
    {"BTN_CLOSE", L"Fermer", L"Close"},
    {"BTN_SAVE", L"Enregistrer", L"Save"},
    {"BTN_DELETE", L"Supprimer", L"Delete"},
    {"BTN_ADD", L"Ajouter", L"Add"},
    {"BTN_EDIT", L"Modifier", L"Edit"},
    {"BTN_REMOVE", L"Retirer", L"Remove"},
    {"BTN_YES", L"Oui", L"Yes"},
    {"BTN_NO", L"Non", L"No"},
    {"BTN_BROWSE", L"Parcourir...", L"Browse..."},
    {"LANG_ENGLISH", L"Anglais", L"English"},
    {"LANG_FRENCH", L"Français", L"French"},
};

std::span<const TranslationEntry> SymbolicTranslationRows() { return kSymbolicKeys; }

void BuildTranslationTables()
{
    AddTranslationEntries(kSymbolicKeys);
    AddMessageTranslations();
    AddOptionsTranslations();
    AddMenuAndDialogTranslations();
}

// The low 10 bits of a LANGID are the primary language, so every French sublanguage selects "fr".
const char* DetectUiLanguage() { return (GetUserDefaultUILanguage() & 0x3FF) == LANG_FRENCH ? "fr" : "en"; }

void SetUiLanguage(const char* lang)
{
    if (!lang)
        return;
    bool french = std::strcmp(lang, "fr") == 0;
    gUiLanguage = french ? "fr" : "en";
    // The release store pairs with the acquire load in Translate, so other threads read the choice
    // without touching gUiLanguage.
    gUiFrench.store(french, std::memory_order_release);
}

const wchar_t* Translate(const char* key)
{
    if (!key)
        return L"";
    bool french = gUiFrench.load(std::memory_order_acquire);
    const TranslationMap& current = french ? gTranslationsFr : gTranslationsEn;
    const TranslationMap& fallback = french ? gTranslationsEn : gTranslationsFr;
    std::string lookup(key);
    auto found = current.find(lookup);
    if (found != current.end())
        return found->second.c_str();
    found = fallback.find(lookup);
    if (found != fallback.end())
        return found->second.c_str();
    // With -1 the terminating NUL is converted too; a key needing more than 512 UTF-16 units fails
    // with n = 0 and yields "".
    int n = MultiByteToWideChar(CP_UTF8, 0, key, -1, gTranslateMissBuffer,
                                static_cast<int>(std::size(gTranslateMissBuffer)));
    if (n <= 0)
        gTranslateMissBuffer[0] = L'\0';
    return gTranslateMissBuffer;
}

std::string TranslateToUtf8(const char* key)
{
    const wchar_t* text = Translate(key);
    if (!text[0])
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // n counts the terminating NUL, so n <= 1 means nothing to convert; "OK" gives n = 3, and the
    // resize leaves 2 bytes.
    if (n <= 1)
        return std::string();
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n - 1));
    return utf8;
}

// Translates one window's text in place; skips empty, unconvertible and
// already translated texts.
static void TranslateWindowText(HWND window)
{
    wchar_t text[512];
    // GetWindowTextW cuts a longer text to 511 characters, and the cut text is then looked up as
    // the key.
    if (GetWindowTextW(window, text, static_cast<int>(std::size(text))) <= 0)
        return;
    char utf8[1024];
    // A text needing more than 1024 UTF-8 bytes does not convert and is left untouched.
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) <= 0)
        return;
    const wchar_t* translated = Translate(utf8);
    // An untranslated text comes back equal to itself, so comparing first avoids resetting
    // unchanged texts.
    if (std::wcscmp(translated, text) != 0)
        SetWindowTextW(window, translated);
}

void TranslateDialog(HWND dialog)
{
    if (!dialog)
        return;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        TranslateWindowText(child);
    // The dialog's own caption is translated after its children.
    TranslateWindowText(dialog);
}

void TranslateMenu(HMENU menu)
{
    if (!menu)
        return;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        // MIIM_SUBMENU is requested so that the recursion below can reach nested menus.
        info.fMask = MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = static_cast<UINT>(std::size(text));
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        char utf8[1024];
        // Item texts are read into 256 characters, so a longer one is looked up cut.
        if (text[0] && WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) > 0) {
            const wchar_t* translated = Translate(utf8);
            if (std::wcscmp(translated, text) != 0) {
                MENUITEMINFOW update{};
                update.cbSize = sizeof update;
                update.fMask = MIIM_STRING;
                update.dwTypeData = const_cast<wchar_t*>(translated);
                SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &update);
            }
        }
        // The recursion goes as deep as the menus nest.
        if (info.hSubMenu)
            TranslateMenu(info.hSubMenu);
    }
}
