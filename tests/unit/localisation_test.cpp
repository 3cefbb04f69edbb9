/*
 * Covers the translation layer: lookup falls from the current language to the other one and then
 * to the key itself, the two tables hold the symbolic keys, misses are copied into a buffer of the
 * calling thread, and AddTranslation and SetUiLanguage accept only exact language codes.
 * TranslateDialog and TranslateMenu are run on real windows and menus. The tables are built once
 * for the whole suite and every test puts the language back to English, so no test depends on the
 * order they run in. The dialog test builds its template in memory and subclasses each control to
 * count the texts that are set on it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/localisation.h"
#include "dialog_driver.h"

namespace {

// The tables are built once per process, as the entry function does.
class Localisation : public ::testing::Test {
protected:
    // Runs once per suite, so the two added entries are there for every test; later tests use
    // their own "Test:" keys so that they do not disturb these two.
    static void SetUpTestSuite()
    {
        BuildTranslationTables();
        // Two entries of the test's own, to see both fallback directions.
        AddTranslation("fr", "Test: French only",
                       L"Seulement en fran\x00E7"
                       L"ais");
        AddTranslation("en", "Test: English only", L"Only in English");
    }
    // Tests switch to French or to other codes freely; resetting here keeps the next test's
    // lookups in English.
    void TearDown() override { SetUiLanguage("en"); }
};

}  // namespace

TEST_F(Localisation, LookupTakesCurrentLanguageThenTheOtherThenTheKey)
{
    struct Case {
        const char* lang;
        const char* key;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"en", "BTN_CANCEL", L"Cancel"},
        {"fr", "BTN_CANCEL", L"Annuler"},
        {"fr", "BTN_BROWSE", L"Parcourir..."},
        {"fr", "LANG_FRENCH",
         L"Fran\x00E7"
         L"ais"},
        {"en", "LANG_FRENCH", L"French"},
        {"fr", "Speech", L"Voix"},
        {"fr", "Failed to create window.",
         L"\x00C9"
         L"chec de la cr\x00E9"
         L"ation de la fen\x00EA"
         L"tre."},
        {"en", "Failed to create window.", L"Failed to create window."},
        {"fr", "&Open...\tCtrl+O", L"&Ouvrir...\tCtrl+O"},
        // English-only keys fall back to English in a French interface.
        {"fr", "Preparing download...", L"Preparing download..."},
        {"fr", "Effects activated", L"Effects activated"},
        {"fr", "Test: English only", L"Only in English"},
        // And a key with only a French entry gives the French text in English.
        {"en", "Test: French only",
         L"Seulement en fran\x00E7"
         L"ais"},
        // An English entry that is not its key.
        {"en", "(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)",
         L"(Available: {year}, {month}, {day}, {hour}, {minute}, {second})"},
        {"fr", "(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)",
         L"(Disponibles : {ann\x00E9"
         L"e}, {mois}, {jour}, {heure}, {minute}, {seconde})"},
        // Keys compare byte for byte: case, access keys and suffixes count.
        {"fr", "speech", L"speech"},
        {"fr", "&Open...", L"&Open..."},
        {"fr", "Speech ", L"Speech "},
        // A French text is not a key.
        {"en", "&Fichier", L"&Fichier"},
        // A key found nowhere comes back as written.
        {"fr", "D:\\Musique\\\xC3\x89t\xC3\xA9.mp3", L"D:\\Musique\\\x00C9t\x00E9.mp3"},
        {"en", "", L""},
    };
    // Each case sets its own language because the cases mix English and French.
    for (const Case& c : cases) {
        SetUiLanguage(c.lang);
        EXPECT_STREQ(Translate(c.key), c.expected) << c.lang << " " << c.key;
    }
    // A null key gives empty text rather than a crash.
    EXPECT_STREQ(Translate(nullptr), L"");
}

TEST_F(Localisation, SymbolicKeysInBothLanguages)
{
    struct Case {
        const char* key;
        const wchar_t* en;
        const wchar_t* fr;
    };
    const Case cases[] = {
        {"BTN_OK", L"OK", L"OK"},
        {"BTN_CANCEL", L"Cancel", L"Annuler"},
        {"BTN_CLOSE", L"Close", L"Fermer"},
        {"BTN_SAVE", L"Save", L"Enregistrer"},
        {"BTN_DELETE", L"Delete", L"Supprimer"},
        {"BTN_ADD", L"Add", L"Ajouter"},
        {"BTN_EDIT", L"Edit", L"Modifier"},
        {"BTN_REMOVE", L"Remove", L"Retirer"},
        {"BTN_YES", L"Yes", L"Oui"},
        {"BTN_NO", L"No", L"Non"},
        {"BTN_BROWSE", L"Browse...", L"Parcourir..."},
        {"LANG_ENGLISH", L"English", L"Anglais"},
        {"LANG_FRENCH", L"French",
         L"Fran\x00E7"
         L"ais"},
    };
    for (const Case& c : cases) {
        // at() throws on a missing key, so a symbolic key absent from either table fails the test
        // instead of comparing against an empty value.
        EXPECT_EQ(gTranslationsEn.at(c.key), c.en) << c.key;
        EXPECT_EQ(gTranslationsFr.at(c.key), c.fr) << c.key;
    }
    // With no French entry for these keys, the lookup test can show them falling back to English.
    for (const char* key : {"Effects activated", "Preparing download..."})
        EXPECT_EQ(gTranslationsFr.count(key), 0u) << key;
}

TEST_F(Localisation, KeysLongerThanTheMissBufferGiveEmptyText)
{
    // The miss buffer holds the key plus its terminator: 511 characters come back whole, but 512
    // do not fit and give empty text, never a cut key.
    std::string fits(511, 'k');
    std::string tooLong(512, 'k');
    EXPECT_EQ(std::wstring(Translate(fits.c_str())), std::wstring(511, L'k'));
    EXPECT_STREQ(Translate(tooLong.c_str()), L"");
}

TEST_F(Localisation, AddTranslationTakesOnlyExactLanguagesAndOverwrites)
{
    // Upper case, a region suffix, a null language, a null key and a null text are each rejected,
    // so neither table gains the key.
    AddTranslation("EN", "Test: wrong lang", L"x");
    AddTranslation("fr-FR", "Test: wrong lang", L"x");
    AddTranslation(nullptr, "Test: wrong lang", L"x");
    AddTranslation("en", nullptr, L"x");
    AddTranslation("en", "Test: wrong lang", nullptr);
    EXPECT_EQ(gTranslationsEn.count("Test: wrong lang"), 0u);
    EXPECT_EQ(gTranslationsFr.count("Test: wrong lang"), 0u);

    // A second entry for the same key replaces the first rather than being ignored.
    AddTranslation("en", "Test: overwritten", L"first");
    AddTranslation("en", "Test: overwritten", L"second");
    EXPECT_STREQ(Translate("Test: overwritten"), L"second");
}

TEST_F(Localisation, SetUiLanguageTurnsFrenchOnOnlyForExactlyFr)
{
    struct Case {
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"fr", "fr"},    {"en", "en"}, {"FR", "en"}, {"fr-FR", "en"},
        {"fr_FR", "en"}, {"", "en"},   {"de", "en"}, {"fr ", "en"},
    };
    for (const Case& c : cases) {
        // Starting from French each time shows that every rejected code switches to English
        // instead of leaving French in place.
        SetUiLanguage("fr");
        SetUiLanguage(c.lang);
        EXPECT_EQ(gUiLanguage, c.expected) << c.lang;
        EXPECT_STREQ(Translate("BTN_CANCEL"), std::strcmp(c.expected, "fr") == 0 ? L"Annuler" : L"Cancel") << c.lang;
    }
    SetUiLanguage("fr");
    // The cast picks the const char* overload; null is the one value that keeps the previous
    // language.
    SetUiLanguage(static_cast<const char*>(nullptr));
    EXPECT_EQ(gUiLanguage, "fr") << "null leaves the language as it was";
}

TEST_F(Localisation, TranslateToUtf8)
{
    SetUiLanguage("fr");
    // The result is the French table text re-encoded as UTF-8.
    EXPECT_EQ(TranslateToUtf8("LANG_FRENCH"),
              "Fran\xC3\xA7"
              "ais");
    // A key found nowhere comes back with its UTF-8 bytes unchanged, after going to wide text and
    // back.
    EXPECT_EQ(TranslateToUtf8("Not a key \xE6\x9D\xB1"), "Not a key \xE6\x9D\xB1");
    EXPECT_EQ(TranslateToUtf8(""), "");
    EXPECT_EQ(TranslateToUtf8(nullptr), "");
    SetUiLanguage("en");
    EXPECT_EQ(TranslateToUtf8("Effects activated"), "Effects activated");
}

// Misses land in a buffer of the calling thread: two threads missing at the
// same time each read their own key back.
TEST_F(Localisation, MissesOnTwoThreadsNeverMix)
{
    // Both threads spin on go so that they start together and their misses overlap.
    std::atomic<bool> go{false};
    std::atomic<int> mixed{0};
    auto run = [&](char tag) {
        while (!go.load())
            ;
        // 20000 distinct keys per thread, each a miss, so every call writes the miss buffer.
        for (int i = 0; i < 20000; ++i) {
            std::string key = std::string("miss ") + tag + " " + std::to_string(i);
            // The pointer is compared only after the other thread may have run, which would show a
            // shared buffer being overwritten.
            const wchar_t* text = Translate(key.c_str());
            // Keys are plain ASCII, so widening byte by byte gives the text a miss returns.
            std::wstring expected(key.begin(), key.end());
            // Give the other thread a chance to miss in between.
            if ((i & 63) == 0)
                SwitchToThread();
            if (expected != text)
                ++mixed;
        }
    };
    std::thread a(run, 'a');
    std::thread b(run, 'b');
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(mixed.load(), 0);
}

namespace {

// An in-memory dialog template: caption and a few controls whose texts are
// keys of the tables, a key found nowhere, and an empty one.
std::vector<WORD> DialogTemplate()
{
    // The template is a DLGTEMPLATE header followed by DLGITEMTEMPLATE records, all laid out as
    // 16-bit words.
    std::vector<WORD> t;
    // Writes a string one WORD per character, then a terminating zero WORD.
    auto text = [&t](const wchar_t* s) {
        for (; *s; ++s)
            t.push_back(static_cast<WORD>(*s));
        t.push_back(0);
    };
    // A DWORD goes in as two WORDs, low word first, as the template layout expects.
    auto dword = [&t](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    struct Item {
        WORD cls;
        const wchar_t* text;
        WORD id;
        DWORD style;
    };
    // Class 0x0080 is the Button ordinal and 0x0082 the Static ordinal; "talk.mp3" is not a key
    // and the empty text is skipped.
    const Item items[] = {
        {0x0082, L"Lan&guage:", 100, SS_LEFT},
        {0x0080, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {0x0080, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP},
        {0x0082, L"talk.mp3", 101, SS_LEFT},
        {0x0082, L"", 102, SS_LEFT},
        {0x0080, L"&Open...\tCtrl+O", 103, BS_PUSHBUTTON},
    };
    dword(DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);  // style
    dword(0);                                                // extended style
    // Item count, then x 0, y 0, width 200 and height 120 in dialog units.
    t.push_back(static_cast<WORD>(std::size(items)));
    t.push_back(0);
    t.push_back(0);
    t.push_back(200);
    t.push_back(120);
    t.push_back(0);  // no menu
    t.push_back(0);  // standard class
    text(L"Language");
    // DS_SETFONT requires a point size and a typeface after the caption.
    t.push_back(8);
    text(L"MS Shell Dlg");
    // Controls stack down the dialog 15 units apart: y is 5, 20, 35, 50, 65 and 80.
    short y = 5;
    for (const Item& item : items) {
        // Each DLGITEMTEMPLATE must start on a DWORD boundary, so one zero WORD pads an odd
        // length.
        if (t.size() % 2)
            t.push_back(0);  // each item starts on a DWORD
        dword(WS_CHILD | WS_VISIBLE | item.style);
        dword(0);
        t.push_back(5);
        t.push_back(static_cast<WORD>(y));
        t.push_back(150);
        t.push_back(12);
        y += 15;
        t.push_back(item.id);
        // 0xFFFF says the next WORD is a class ordinal rather than a class name.
        t.push_back(0xFFFF);
        t.push_back(item.cls);
        text(item.text);
        t.push_back(0);  // no creation data
    }
    return t;
}

// Counts WM_SETTEXT per control, so that a text already translated is seen
// not to be set again.
std::atomic<int> gSetTextCount[8];
// Six of the eight slots are used; each keeps the control's previous procedure so CountingProc can
// pass every message on.
WNDPROC gOriginalProc[8];

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The slot comes from the "slot" property, which the test sets before it subclasses the
    // control.
    int slot = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(window, L"slot")));
    if (message == WM_SETTEXT)
        ++gSetTextCount[slot];
    return CallWindowProcW(gOriginalProc[slot], window, message, wParam, lParam);
}

// Returning TRUE for WM_INITDIALOG lets the dialog set the default focus; every other message gets
// the default handling.
INT_PTR CALLBACK EmptyDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

using dialog_driver::TextOf;

}  // namespace

TEST_F(Localisation, TranslateDialogTranslatesDirectChildrenAndCaption)
{
    std::vector<WORD> tmpl = DialogTemplate();
    HWND dialog = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), nullptr, EmptyDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    // A grandchild: inside a child window, so not the dialog's own control.
    HWND panel = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 100, 100, 20, dialog, nullptr, nullptr,
                                 nullptr);
    HWND grandchild = CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, panel, nullptr,
                                      nullptr, nullptr);
    const int ids[] = {100, IDOK, IDCANCEL, 101, 102, 103};
    // Subclassing comes after creation, so only texts set by TranslateDialog are counted.
    for (int slot = 0; slot < 6; ++slot) {
        HWND control = GetDlgItem(dialog, ids[slot]);
        ASSERT_NE(control, nullptr) << ids[slot];
        SetPropW(control, L"slot", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(slot)));
        gSetTextCount[slot] = 0;
        gOriginalProc[slot] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
    }

    SetUiLanguage("fr");
    TranslateDialog(dialog);
    EXPECT_EQ(TextOf(dialog), L"Langue");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 100)), L"Lan&gue :");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDOK)), L"OK");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDCANCEL)), L"Annuler");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 101)), L"talk.mp3");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 102)), L"");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 103)), L"&Ouvrir...\tCtrl+O");
    EXPECT_EQ(TextOf(grandchild), L"Cancel") << "grandchildren are not visited";
    // The label, Cancel and Open are changed once each; OK translates to itself and is not set,
    // and "talk.mp3" and the empty text are not keys.
    const int expectedSets[] = {1, 0, 1, 0, 0, 1};  // "OK" is its own translation
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(gSetTextCount[slot].load(), expectedSets[slot]) << ids[slot];

    // Translated again in English: French texts are not keys, nothing moves.
    SetUiLanguage("en");
    // The counts stay as they were, so no WM_SETTEXT was sent in the English pass.
    TranslateDialog(dialog);
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDCANCEL)), L"Annuler");
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(gSetTextCount[slot].load(), expectedSets[slot]) << ids[slot];
    // A null dialog must simply return.
    TranslateDialog(nullptr);
    DestroyWindow(dialog);
}

TEST_F(Localisation, TranslateMenuKeepsAccessKeysShortcutsIdsAndStates)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU help = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 1001, L"&Open...\tCtrl+O");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    // A key found nowhere keeps its text, shortcut included.
    AppendMenuW(file, MF_STRING | MF_CHECKED, 1002, L"No such key\tCtrl+Q");
    // A submenu inside a submenu checks that translation walks every level of the menu.
    AppendMenuW(file, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"&Help");
    AppendMenuW(file, MF_STRING | MF_GRAYED, 1003, L"E&xit\tAlt+F4");
    AppendMenuW(help, MF_STRING, 1004, L"BTN_CLOSE");
    AppendMenuW(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");

    // Reads an item's text by position; a separator reads back as empty text.
    auto text = [](HMENU menu, UINT position) {
        wchar_t buffer[256] = {};
        GetMenuStringW(menu, position, buffer, 256, MF_BYPOSITION);
        return std::wstring(buffer);
    };
    SetUiLanguage("fr");
    TranslateMenu(bar);
    EXPECT_EQ(text(bar, 0), L"&Fichier");
    EXPECT_EQ(text(file, 0), L"&Ouvrir...\tCtrl+O");
    EXPECT_EQ(text(file, 1), L"");
    EXPECT_EQ(text(file, 2), L"No such key\tCtrl+Q");
    EXPECT_EQ(text(file, 3), L"&Aide");
    EXPECT_EQ(text(file, 4), L"&Quitter\tAlt+F4");
    EXPECT_EQ(text(help, 0), L"Fermer") << "submenus of submenus are translated";

    // Ids, submenu handles, states and the item count are checked after translation, since only
    // the text should change.
    EXPECT_EQ(GetMenuItemID(file, 0), 1001u);
    EXPECT_EQ(GetMenuItemID(file, 4), 1003u);
    EXPECT_EQ(GetSubMenu(file, 3), help);
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(file, 4, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemCount(file), 5);

    // French captions stay French when translated again in English.
    SetUiLanguage("en");
    // French captions are not English keys, so this pass leaves them as they are.
    TranslateMenu(bar);
    EXPECT_EQ(text(bar, 0), L"&Fichier");
    EXPECT_EQ(text(file, 4), L"&Quitter\tAlt+F4");
    // A null menu must simply return.
    TranslateMenu(nullptr);
    DestroyMenu(bar);
}
