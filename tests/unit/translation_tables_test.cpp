// The English and French tables as the program builds them, and the menu and
// dialog templates of the built Velmora.exe translated into French: printf
// conversions, shortcuts and access keys survive translation, no two French
// captions of one menu or dialog page share an access key unless the English
// ones do, and the French texts fit their controls.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "foundation/localisation.h"
#include "foundation/text.h"
#include "resources/podcasts_ids.h"
#include "resources/radio_ids.h"
#include "shell/options_pages.h"
#include "dialog_driver.h"
#include "program_resources.h"
#include "resources/resource.h"

namespace {

const char* const kEnglishOnly[] = {"Effects activated",
                                    "yt-dlp is present but failed to run.\n\nPath: ", "Preparing download..."};
const char* const kRecordingHint = "(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)";

class TranslationTables : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gTranslationsEn.clear();
        gTranslationsFr.clear();
        BuildTranslationTables();
    }
    void TearDown() override { SetUiLanguage("en"); }
};

bool IsSymbolicKey(const std::string& key) { return key.rfind("BTN_", 0) == 0 || key.rfind("LANG_", 0) == 0; }

// The printf conversions of a text in order ("%.1f MB (%d%%)" -> "%.1f", "%d");
// nothing when one of its percent signs starts no conversion, so that "100%"
// or "%LOCALAPPDATA%" mark a text that is not a format.
std::optional<std::vector<std::wstring>> Conversions(const std::wstring& text)
{
    std::vector<std::wstring> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%')
            continue;
        size_t start = i++;
        auto skip = [&](const wchar_t* set) {
            while (i < text.size() && std::wcschr(set, text[i]))
                ++i;
        };
        skip(L"-+ #0");
        skip(L"0123456789*");
        if (i < text.size() && text[i] == L'.') {
            ++i;
            skip(L"0123456789*");
        }
        skip(L"hlLzjt");
        if (i >= text.size() || !std::wcschr(L"diouxXeEfFgGaAcspn%", text[i]))
            return std::nullopt;
        if (text[i] != L'%')
            found.push_back(text.substr(start, i + 1 - start));
    }
    return found;
}

// Access-key markers: a '&' before any character but another '&'.
int MarkerCount(const std::wstring& text)
{
    int count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] != L'&')
            ++count;
        ++i;
    }
    return count;
}

// The access key of a caption, lower case; 0 without one.
wchar_t AccessKey(const std::wstring& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] != L'&')
            return static_cast<wchar_t>(std::towlower(text[i + 1]));
        ++i;
    }
    return 0;
}

std::wstring Suffix(const std::wstring& text)
{
    size_t tab = text.find(L'\t');
    return tab == std::wstring::npos ? std::wstring() : text.substr(tab);
}

std::string Shown(const std::wstring& text) { return WideToUtf8(text); }

// What a caller builds around a text: a blank where a value or a name is
// joined on, its line breaks, and the closing "..." of a command that asks
// for more.
std::wstring Frame(const std::wstring& text)
{
    std::wstring caption = text.substr(0, text.find(L'\t'));
    std::wstring frame;
    frame += !caption.empty() && caption.front() == L' ' ? L"blank first, " : L"";
    frame += !caption.empty() && caption.back() == L' ' ? L"blank last, " : L"";
    frame += caption.size() >= 3 && caption.compare(caption.size() - 3, 3, L"...") == 0 ? L"ellipsis, " : L"";
    frame += std::to_wstring(std::count(caption.begin(), caption.end(), L'\n')) + L" line breaks";
    return frame;
}

}  // namespace

// 13 symbolic keys and 556 texts, and the others the player looks up: a
// start without any sound output, a recording cut short by a full disk, a
// failed screenshot, the ten captions of the tag text view, the update's
// spoken progress and its read-only folder, a failed order reset, a bookmark
// that could not be added or removed, an empty favourites list, a hotkey the
// system refused, two texts of the Options and podcast dialogs, the label of
// the radio's search field, the Help menu's Test YouTube playback, the cache
// files kept because they are in use, a YouTube video downloaded already, and
// the refusal of an address from the network that is not a web address.
const size_t kKeys = 604;

TEST_F(TranslationTables, EveryKeyHasItsEnglishTextAndAllButThreeAFrenchOne)
{
    EXPECT_EQ(gTranslationsEn.size(), kKeys);
    EXPECT_EQ(gTranslationsFr.size(), kKeys - 3);
    std::set<std::string> withoutFrench;
    for (const auto& [key, english] : gTranslationsEn) {
        if (!gTranslationsFr.count(key))
            withoutFrench.insert(key);
        if (IsSymbolicKey(key) || key == kRecordingHint)
            EXPECT_NE(english, Utf8ToWide(key)) << key;
        else
            EXPECT_EQ(english, Utf8ToWide(key)) << key;
    }
    EXPECT_EQ(withoutFrench, std::set<std::string>(std::begin(kEnglishOnly), std::end(kEnglishOnly)));
    for (const auto& [key, french] : gTranslationsFr) {
        EXPECT_TRUE(gTranslationsEn.count(key)) << "French only: " << key;
        EXPECT_FALSE(french.empty()) << key;
    }
    EXPECT_EQ(gTranslationsEn.at(kRecordingHint), L"(Available: {year}, {month}, {day}, {hour}, {minute}, {second})");
    EXPECT_EQ(gTranslationsFr.at(kRecordingHint),
              L"(Disponibles : {ann\x00E9"
              L"e}, {mois}, {jour}, {heure}, {minute}, {seconde})");
}

// The caller fills the translated format with its own arguments and joins
// values onto labels, the menu keeps its shortcut column, and Alt+letter must
// still reach every control.
TEST_F(TranslationTables, FrenchKeepsConversionsShortcutsBlanksAndAccessKeys)
{
    // Shortened in French to fit its check box; it has no access key.
    const std::set<std::string> withoutAccessKey = {"Co&nvolution Reverb"};
    int formats = 0;
    std::vector<std::string> faults;
    for (const auto& [key, french] : gTranslationsFr) {
        std::wstring english = gTranslationsEn.at(key);
        std::optional<std::vector<std::wstring>> keyConversions = Conversions(Utf8ToWide(key));
        if (keyConversions && !keyConversions->empty()) {
            ++formats;
            if (Conversions(english) != keyConversions)
                faults.push_back("English conversions of " + key);
            if (Conversions(french) != keyConversions)
                faults.push_back("French conversions: " + key + " -> " + Shown(french));
        }
        if (Suffix(Utf8ToWide(key)) != Suffix(french))
            faults.push_back("shortcut: " + key + " -> " + Shown(french));
        if (Frame(english) != Frame(french))
            faults.push_back(Shown(Frame(english) + L" in English, " + Frame(french) + L" in French: ") + key);
        int expectedMarkers = withoutAccessKey.count(key) ? 0 : MarkerCount(english);
        if (MarkerCount(french) != expectedMarkers)
            faults.push_back("access keys: " + key + " -> " + Shown(french));
    }
    EXPECT_EQ(formats, 24) << "printf formats found among the keys";
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

TEST_F(TranslationTables, ConversionsAreParsedNotCompared)
{
    struct Case {
        const wchar_t* text;
        std::optional<std::vector<std::wstring>> expected;
    };
    const Case cases[] = {
        {L"Volume %d%%", std::vector<std::wstring>{L"%d"}},
        {L"T\x00E9l\x00E9"
         L"chargement : %.1f Mo / %.1f Mo (%d %%)",
         std::vector<std::wstring>{L"%.1f", L"%.1f", L"%d"}},
        {L"%-5ld and %*s", std::vector<std::wstring>{L"%-5ld", L"%*s"}},
        {L"No conversion", std::vector<std::wstring>{}},
        {L"above 100%", std::nullopt},
        {L"%LOCALAPPDATA%\\Velmora", std::nullopt},
        {L"(-50% to +100%)", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Conversions(c.text), c.expected) << Shown(c.text);
}

// Keys that stood in two tables until one row was left keep the French text
// that was shown then: the row added last.
TEST_F(TranslationTables, KeysOnceInTwoTablesKeepTheFrenchThatWon)
{
    struct Case {
        const char* key;
        const wchar_t* french;
    };
    const Case cases[] = {
        {"Playing", L"Lecture"},
        {"Downloading",
         L"T\x00E9l\x00E9"
         L"chargement"},
        {"Speech", L"Voix"},
        {"&Output device:", L"P\x00E9riph\x00E9rique de &sortie :"},
        {"&Remember playback state on exit", L"M\x00E9mo&riser l'\x00E9tat de lecture \x00E0 la fermeture"},
        {"Remember p&osition if longer than:", L"M\x00E9moriser la p&osition si plus long que :"},
        {"&Bring window to front when opening files",
         L"&Mettre la fen\x00EAtre au premier plan \x00E0 l'ouverture de fichiers"},
        {"&Load all files in folder when opening single file",
         L"&Charger tous les fichiers du dossier \x00E0 l'ouverture d'un fichier"},
        {"&Minimize to system tray",
         L"R\x00E9"
         L"duire dans la &barre d'\x00E9tat syst\x00E8me"},
        {"Show &track name in window title", L"Afficher le nom de la pis&te dans le titre de la fen\x00EAtre"},
        {"Auto-ad&vance to next playlist item", L"Passer automati&quement \x00E0 l'\x00E9l\x00E9ment suivant"},
        // Three of them with the access key moved to another letter of the
        // same words, so that no two controls of the Playback page share one.
        {"&Follow playback in playlist dialog", L"Suivre la &lecture dans la liste de lecture"},
        {"Check for &updates on startup", L"Rechercher des mises \x00E0 jo&ur au d\x00E9marrage"},
        {"Allow &multiple instances", L"Autoriser les &instances multiples"},
        {"Re&wind on pause (ms):", L"Reculer \x00E0 la &pause (ms) :"},
        {"Record audio output to file. Press R to toggle recording.",
         L"Enregistrer la sortie audio dans un fichier. Appuyez sur R pour activer l'enregistrement."},
        {"&Output folder:", L"Dossier de s&ortie :"},
        {"Filename &template:", L"&Mod\x00E8le de nom de fichier :"},
        {"&Bitrate:",
         L"&D\x00E9"
         L"bit :"},
        {"(Bitrate only applies to MP3 and OGG formats)",
         L"(Le d\x00E9"
         L"bit ne s'applique qu'aux formats MP3 et OGG)"},
        {"Configure podcast episode download settings.",
         L"Configurer les param\x00E8tres de t\x00E9l\x00E9"
         L"chargement des \x00E9pisodes de podcast."},
        {"&Downloads folder:",
         L"Dossier des &t\x00E9l\x00E9"
         L"chargements :"},
        {"&Organize downloads into folders by feed title",
         L"&Organiser les t\x00E9l\x00E9"
         L"chargements en dossiers par titre de flux"},
        {"Configure speech feedback for various events.",
         L"Configurer le retour vocal pour divers \x00E9v\x00E9nements."},
        {"Speak &volume when adjusted", L"Annoncer le &volume lors des ajustements"},
        {"Speak &effect value when adjusted", L"Annoncer la valeur d'&effet lors des ajustements"},
        {"Seek amounts (use , and . to cycle):",
         L"Pas de recherche (utilisez , et . pour les faire d\x00E9"
         L"filer) :"},
        {"10 trac&ks", L"10 pist&es"},
        {"&Enable global hotkeys", L"Activer les raccourcis &globaux"},
        {"Stream effects ([ ] to cycle, Up/Down to adjust):",
         L"Effets de flux ([ ] pour les faire d\x00E9"
         L"filer, Haut/Bas pour ajuster) :"},
        {"Playback &Rate (0.5x - 2x)", L"Vitesse de lectu&re (0,5x - 2x)"},
        {"DSP effects (enable to add their parameters to cycle list):",
         L"Effets DSP (activez pour ajouter leurs param\x00E8tres \x00E0 la liste) :"},
        {"E&Q (Bass/Mid/Treble)",
         L"E&Q (Graves/M\x00E9"
         L"diums/Aigus)"},
        {"&Stereo Width (0-200%)", L"Largeur &st\x00E9r\x00E9o (0-200 %)"},
        {"Ce&nter Cancel (-100 to +100%)", L"Suppression du ce&ntre (-100 \x00E0 +100 %)"},
        {"&3D Audio (HRTF/Binaural)", L"Audio &3D (HRTF/binaural)"},
        {"Co&nvolution Reverb", L"R\x00E9verb\x00E9ration conv."},
        {"Audio buffer settings (changes apply on next file load):",
         L"Param\x00E8tres de tampon audio (s'applique au prochain chargement) :"},
        {"&Buffer size:", L"Taille de &tampon :"},
        {"Lower values reduce latency but may cause audio glitches.",
         L"Des valeurs faibles r\x00E9"
         L"duisent la latence mais peuvent causer des coupures."},
        {"Tempo/pitch &algorithm (changes apply on next file load):",
         L"&Algorithme tempo/hauteur (s'applique au prochain chargement) :"},
        {"EQ frequencies (Hz) - changes apply on next EQ enable:",
         L"Fr\x00E9quences EQ (Hz) - s'applique \x00E0 la prochaine activation de l'EQ :"},
        {"Disable &batch delay (only catches one file at a time)",
         L"D\x00E9sactiver le d\x00E9lai de &lot (un seul fichier \x00E0 la fois)"},
        {"Song History", L"Historique des morceaux"},
        {"Current file", L"Fichier actuel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gTranslationsFr.at(c.key), c.french) << c.key;
}

// A second row of a key, in the same table or another, is dead text: the
// row added last wins. Each adder run alone adds exactly its own rows' keys.
TEST_F(TranslationTables, EachKeyStandsInOneRowOfOneTable)
{
    const struct {
        const char* name;
        std::span<const TranslationEntry> rows;
        void (*adder)();
    } tables[] = {
        {"symbolic", SymbolicTranslationRows(), nullptr},
        {"messages", MessageTranslationRows(), AddMessageTranslations},
        {"options", OptionsTranslationRows(), AddOptionsTranslations},
        {"menus and dialogs", MenuAndDialogTranslationRows(), AddMenuAndDialogTranslations},
    };
    std::map<std::string, std::string> tableOfKey;
    std::vector<size_t> sizes;
    for (const auto& table : tables) {
        for (const TranslationEntry& row : table.rows) {
            auto [earlier, added] = tableOfKey.emplace(row.key, table.name);
            EXPECT_TRUE(added) << "\"" << row.key << "\" stands in " << earlier->second << " and again in "
                               << table.name;
        }
        if (!table.adder)
            continue;
        gTranslationsEn.clear();
        gTranslationsFr.clear();
        table.adder();
        sizes.push_back(gTranslationsEn.size());
        EXPECT_EQ(gTranslationsEn.size(), table.rows.size()) << table.name;
    }
    gTranslationsEn.clear();
    gTranslationsFr.clear();
    BuildTranslationTables();

    EXPECT_EQ(sizes, (std::vector<size_t>{231, 101, 259}));
    EXPECT_EQ(tableOfKey.size(), kKeys);
}

// --- the built program's menu and dialogs ---------------------------------------

namespace {

using program_resources::ProgramResources;

// One caption of a menu or a dialog page, in both languages.
struct Caption {
    std::wstring english;
    std::wstring french;
};

// Two captions of one group may share a French access key only where their
// English ones are the same.
void ExpectNoNewAccessKeyCollisions(const std::string& group, const std::vector<Caption>& captions)
{
    for (size_t i = 0; i < captions.size(); ++i) {
        for (size_t j = i + 1; j < captions.size(); ++j) {
            wchar_t a = AccessKey(captions[i].french);
            if (a && a == AccessKey(captions[j].french) &&
                AccessKey(captions[i].english) != AccessKey(captions[j].english))
                ADD_FAILURE() << group << ": \"" << Shown(captions[i].french) << "\" and \""
                              << Shown(captions[j].french) << "\" share an access key";
        }
    }
}

std::wstring MenuText(HMENU menu, int position)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    return text;
}

// Walks a menu and its translated copy side by side; one group per popup.
void CollectMenu(HMENU english, HMENU french, const std::string& name, std::map<std::string, std::vector<Caption>>& out)
{
    std::vector<Caption>& group = out[name];
    for (int i = 0; i < GetMenuItemCount(english); ++i) {
        Caption caption{MenuText(english, i), MenuText(french, i)};
        if (caption.english.empty())
            continue;  // separator
        group.push_back(caption);
        if (HMENU sub = GetSubMenu(english, i))
            CollectMenu(sub, GetSubMenu(french, i), Shown(caption.english), out);
    }
}

}  // namespace

TEST_F(TranslationTables, MainMenuInFrenchKeepsItsAccessKeysApart)
{
    ASSERT_NE(ProgramResources(), nullptr);
    HMENU english = LoadMenuW(ProgramResources(), MAKEINTRESOURCEW(IDR_MAIN_MENU));
    HMENU french = LoadMenuW(ProgramResources(), MAKEINTRESOURCEW(IDR_MAIN_MENU));
    ASSERT_NE(english, nullptr);
    SetUiLanguage("fr");
    TranslateMenu(french);
    std::map<std::string, std::vector<Caption>> groups;
    CollectMenu(english, french, "menu bar", groups);
    DestroyMenu(english);
    DestroyMenu(french);
    ASSERT_GE(groups.size(), 5u);

    for (const auto& [name, captions] : groups) {
        for (const Caption& caption : captions) {
            bool hasFrench = gTranslationsFr.count(Shown(caption.english)) != 0;
            EXPECT_TRUE(hasFrench) << name << ": " << Shown(caption.english);
            if (hasFrench) {
                EXPECT_EQ(caption.french, gTranslationsFr.at(Shown(caption.english)));
            }
        }
        ExpectNoNewAccessKeyCollisions(name, captions);
    }
    std::vector<std::wstring> help;
    for (const Caption& caption : groups["&Help"])
        help.push_back(caption.french);
    EXPECT_EQ(help, (std::vector<std::wstring>{L"&Lisez-moi", L"Rechercher des mises \x00E0 &jour...",
                                               L"&Modules charg\x00E9s...", L"&Tester la lecture YouTube",
                                               L"&Vider le cache YouTube...",
                                               L"V\x00E9rifier la &disposition des bo\x00EEtes de dialogue..."}));
}

namespace {

INT_PTR CALLBACK InertDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

std::vector<int> DialogTemplateIds()
{
    std::vector<int> ids;
    EnumResourceNamesW(
        ProgramResources(), RT_DIALOG,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
            if (IS_INTRESOURCE(name))
                reinterpret_cast<std::vector<int>*>(param)->push_back(
                    static_cast<int>(reinterpret_cast<UINT_PTR>(name)));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

HWND CreateHiddenDialog(int id)
{
    HRSRC found = FindResourceW(ProgramResources(), MAKEINTRESOURCEW(id), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(ProgramResources(), found) : nullptr;
    auto* tmpl = loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
    if (!tmpl)
        return nullptr;
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), tmpl, nullptr, InertDialogProc, 0);
    if (dialog)
        ShowWindow(dialog, SW_HIDE);
    return dialog;
}

using dialog_driver::ClassOf;
using dialog_driver::TextOf;

// The width a control's text needs, as the layout audit measures it: the
// text without its markers in the dialog's font, plus the control's own
// decoration. A static text tall enough for two lines wraps, so it needs
// only as much height as its wrapped text takes.
bool TextFits(HWND control, HDC dc, std::string* why)
{
    std::wstring text;
    std::wstring raw = TextOf(control);
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == L'&' && i + 1 < raw.size())
            ++i;
        text.push_back(raw[i]);
    }
    RECT box{};
    GetWindowRect(control, &box);
    int width = box.right - box.left, height = box.bottom - box.top;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    bool isStatic = _wcsicmp(ClassOf(control).c_str(), L"Static") == 0;
    LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    bool isCheck = !isStatic && ((type >= BS_CHECKBOX && type <= BS_AUTO3STATE) || type == BS_AUTORADIOBUTTON);
    int allowance = isStatic ? 2 : isCheck ? 18 : 10;
    if (isStatic && height >= 2 * size.cy) {
        RECT wrapped{0, 0, width - allowance, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &wrapped, DT_CALCRECT | DT_WORDBREAK);
        if (wrapped.bottom <= height && wrapped.right <= width - allowance)
            return true;
        *why = "needs " + std::to_string(wrapped.bottom) + " px of height, has " + std::to_string(height);
        return false;
    }
    if (size.cx + allowance <= width)
        return true;
    *why = "needs " + std::to_string(size.cx + allowance) + " px, has " + std::to_string(width);
    return false;
}

// Dialogs whose controls are shown page by page behind a tab control: the
// control ids of each page. Controls on no list are on every page.
std::map<int, std::vector<std::vector<int>>> DialogPages()
{
    std::map<int, std::vector<std::vector<int>>> pages;
    for (const OptionsPage& page : gOptionsPages)
        pages[500].push_back(page.controls);
    pages[IDD_RADIO] = {
        {IDC_RADIO_FAVORITES, IDC_RADIO_ADD, IDC_RADIO_IMPORT, IDC_RADIO_EXPORT, IDC_RADIO_FAVORITES_HINT},
        {IDC_RADIO_QUERY_LABEL, IDC_RADIO_QUERY, IDC_RADIO_SEARCH, IDC_RADIO_SOURCE_LABEL, IDC_RADIO_SOURCE,
         IDC_RADIO_RESULTS_LABEL, IDC_RADIO_RESULTS, IDC_RADIO_RESULTS_HINT, IDC_RADIO_ADD_RESULT, IDC_RADIO_COUNTRY,
         IDC_RADIO_COUNTRY_LABEL}};
    pages[IDD_PODCASTS] = {
        {IDC_PODCAST_SUBSCRIPTIONS, IDC_PODCAST_EPISODES, IDC_PODCAST_DESCRIPTION, IDC_PODCAST_DOWNLOAD,
         IDC_PODCAST_DOWNLOAD_ALL, IDC_PODCAST_EXPORT_OPML, IDC_PODCAST_REFRESH, IDC_PODCAST_SUBSCRIPTIONS_LABEL,
         IDC_PODCAST_EPISODES_LABEL, IDC_PODCAST_KEYS_HINT},
        {IDC_PODCAST_SEARCH_TERM, IDC_PODCAST_SEARCH, IDC_PODCAST_RESULTS, IDC_PODCAST_IMPORT_OPML,
         IDC_PODCAST_SUBSCRIBE, IDC_PODCAST_ADD_URL, IDC_PODCAST_SEARCH_LABEL, IDC_PODCAST_SEARCH_HINT}};
    return pages;
}
const std::map<int, std::vector<std::vector<int>>> kDialogPages = DialogPages();

}  // namespace

TEST_F(TranslationTables, DialogTemplatesInFrenchFitAndKeepTheirAccessKeysApart)
{
    ASSERT_NE(ProgramResources(), nullptr);
    std::vector<int> ids = DialogTemplateIds();
    ASSERT_FALSE(ids.empty());
    for (int id : ids) {
        SCOPED_TRACE("dialog template " + std::to_string(id));
        HWND dialog = CreateHiddenDialog(id);
        ASSERT_NE(dialog, nullptr);
        struct Control {
            HWND window;
            int id;
            Caption caption;
        };
        std::vector<Control> controls;
        bool tabbed = false;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            tabbed = tabbed || _wcsicmp(ClassOf(child).c_str(), L"SysTabControl32") == 0;
            // A date or time picker's text is the value it shows, not a caption.
            if (!TextOf(child).empty() && _wcsicmp(ClassOf(child).c_str(), L"SysDateTimePick32") != 0)
                controls.push_back({child, GetDlgCtrlID(child), {TextOf(child), L""}});
        }
        std::wstring englishCaption = TextOf(dialog);

        HDC dc = GetDC(dialog);
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
        auto expectFit = [&](const char* language) {
            for (const Control& control : controls) {
                std::string why;
                if (!TextFits(control.window, dc, &why))
                    ADD_FAILURE() << language << " \"" << Shown(TextOf(control.window)) << "\" (" << control.id << ") "
                                  << why;
            }
        };
        expectFit("English");
        SetUiLanguage("fr");
        TranslateDialog(dialog);
        expectFit("French");
        SelectObject(dc, oldFont);
        ReleaseDC(dialog, dc);

        for (Control& control : controls) {
            control.caption.french = TextOf(control.window);
            const std::string key = Shown(control.caption.english);
            const bool englishOnly = std::find(std::begin(kEnglishOnly), std::end(kEnglishOnly), key) !=
                                     std::end(kEnglishOnly);
            EXPECT_TRUE(englishOnly || gTranslationsFr.count(key)) << "no French text for \"" << key << "\"";
        }
        EXPECT_TRUE(gTranslationsFr.count(Shown(englishCaption)))
            << "no French text for the caption \"" << Shown(englishCaption) << "\"";

        auto pages = kDialogPages.find(id);
        if (tabbed && pages == kDialogPages.end()) {
            ADD_FAILURE() << "a dialog with pages: list them in kDialogPages";
        } else if (pages == kDialogPages.end()) {
            std::vector<Caption> captions;
            for (const Control& control : controls)
                captions.push_back(control.caption);
            ExpectNoNewAccessKeyCollisions("dialog " + std::to_string(id), captions);
        } else {
            std::set<int> paged;
            for (const std::vector<int>& page : pages->second)
                paged.insert(page.begin(), page.end());
            for (size_t n = 0; n < pages->second.size(); ++n) {
                std::vector<Caption> captions;
                for (const Control& control : controls) {
                    const std::vector<int>& page = pages->second[n];
                    if (!paged.count(control.id) || std::find(page.begin(), page.end(), control.id) != page.end())
                        captions.push_back(control.caption);
                }
                ExpectNoNewAccessKeyCollisions("dialog " + std::to_string(id) + " page " + std::to_string(n), captions);
            }
        }
        DestroyWindow(dialog);
        SetUiLanguage("en");
    }
}

// The Add Podcast dialog's example address is the key the tables hold, so
// the French interface shows it in French.
TEST_F(TranslationTables, TheAddPodcastHintShowsInBothLanguages)
{
    ASSERT_NE(ProgramResources(), nullptr);
    HWND dialog = CreateHiddenDialog(IDD_ADD_PODCAST);
    ASSERT_NE(dialog, nullptr);
    HWND hint = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (TextOf(child).find(L"feed.xml") != std::wstring::npos)
            hint = child;
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(TextOf(hint), L"(RSS feed URL, e.g., https://podcast.example.com/feed.xml)");
    SetUiLanguage("fr");
    TranslateDialog(dialog);
    EXPECT_EQ(TextOf(hint), L"(URL du flux RSS, par ex. https://podcast.example.com/feed.xml)");
    DestroyWindow(dialog);
}
