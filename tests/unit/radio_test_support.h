// What the radio dialog tests share: the player's environment with the
// common controls and a real database, the texts of lists and combo boxes,
// the favourites as stored, and the speech heard since the last look.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "foundation/database.h"
#include "foundation/speech_queue.h"
#include "player_test_support.h"
#include "shell/clipboard.h"
#include "shell/common_controls.h"

namespace radio_test {

// The player's environment, the dialogs' control classes, and the
// program's database in the test's folder, emptied first.
class RadioEnvironment : public player_test::PlayerEnvironment {
public:
    void SetUp() override
    {
        for (const wchar_t* suffix : {L"", L"-wal", L"-shm"})
            DeleteFileW((player_test::TestFolder() + L"Velmora.db" + suffix).c_str());
        player_test::PlayerEnvironment::SetUp();
        ASSERT_TRUE(InitCommonControlClasses());
        ASSERT_TRUE(DbOpen());
    }
    void TearDown() override
    {
        DbClose();
        player_test::PlayerEnvironment::TearDown();
    }
};

inline std::string Utf8(const std::wstring& text) { return player_test::Utf8(text); }
using player_test::InTurn;

// The texts said since the previous call. Drains the queue itself rather
// than pumping messages: a pump inside a driven dialog would run the
// driver's next step too early.
inline std::vector<std::string> NewSpeech()
{
    static size_t seen = 0;
    SpeakQueued();
    std::vector<std::string> all = player_test::SaidSoFar();
    std::vector<std::string> fresh(all.begin() + long(std::min(seen, all.size())), all.end());
    seen = all.size();
    return fresh;
}

inline std::vector<std::string> ListLines(HWND list)
{
    std::vector<std::string> lines;
    int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(size_t(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, i, LPARAM(text.data()));
        text.resize(wcslen(text.c_str()));
        lines.push_back(Utf8(text));
    }
    return lines;
}

inline std::vector<std::string> ComboItems(HWND combo)
{
    std::vector<std::string> items;
    int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(size_t(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, LPARAM(text.data()));
        text.resize(wcslen(text.c_str()));
        items.push_back(Utf8(text));
    }
    return items;
}

inline int SelectedLine(HWND list) { return int(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

inline std::string WindowText(HWND window)
{
    wchar_t text[8192] = {};
    GetWindowTextW(window, text, 8192);
    return Utf8(text);
}

// "name=url" of every stored favourite, in list order.
inline std::vector<std::string> StoredFavorites()
{
    std::vector<std::string> rows;
    for (const RadioFavorite& f : DbListRadioFavorites())
        rows.push_back(Utf8(f.name) + "=" + Utf8(f.url));
    return rows;
}

inline void RemoveAllFavorites()
{
    for (const RadioFavorite& f : DbListRadioFavorites())
        DbDeleteRadioFavorite(f.id);
}

inline std::string ClipboardText()
{
    if (!OpenClipboard(nullptr))
        return "<closed>";
    std::wstring text = ClipboardUnicodeText();
    CloseClipboard();
    return Utf8(text);
}

}  // namespace radio_test
