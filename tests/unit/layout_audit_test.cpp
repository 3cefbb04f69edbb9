// uses: desktop_and_sink, resources
// The layout audit: the real Options dialog fits its texts in English and
// in French, a deliberately narrow control is found and reported with the
// report file's exact bytes, and a clean audit says so and writes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "player_test_support.h"
#include "resources/options_ids.h"
#include "shell/layout_audit.h"
#include "shell/options_dialog.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// Each message box the Options code would show is kept as "caption|text"; SetUp clears the list so
// each test sees only its own boxes.
std::vector<std::wstring> gBoxes;
// Answers IDOK without showing anything, so the code under test carries on as if OK had been
// pressed.
int RecordBox(HWND, const std::wstring& text, const std::wstring& caption, UINT)
{
    gBoxes.push_back(caption + L"|" + text);
    return IDOK;
}

HWND CreateHiddenOptions()
{
    // A modeless dialog returns at once, with no message loop; each caller destroys it with
    // DestroyWindow.
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), gMainWindow, OptionsDialogProc,
                              0);
}

// One line per finding, used only in failure messages; no findings give an empty string.
std::string Describe(const std::vector<LayoutFinding>& findings)
{
    std::string text;
    for (const LayoutFinding& f : findings)
        text += std::to_string(f.id) + " " + Utf8(f.text) + " needs " + std::to_string(f.needsWidth) + " has " +
                std::to_string(f.hasWidth) + "\n";
    return text;
}

// Measures in the dialog's own font from WM_GETFONT so the width matches the one the audit
// computes; the old font goes back into the DC before it is released.
int TextWidth(HWND dialog, const std::wstring& text)
{
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, HFONT(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return int(size.cx);
}

class LayoutAudit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed paths give the dialog's fields known texts in every run.
        gSettingsPath = ResolveSettingsPath();
        gRecordingPath = L"C:\\Recordings";
        gBoxes.clear();
        SetOptionsMessageBoxHook(RecordBox);
    }
    void TearDown() override
    {
        // Resetting to English undoes the French pass of the first test.
        SetOptionsMessageBoxHook(nullptr);
        SetUiLanguage("en");
    }
};

}  // namespace

TEST_F(LayoutAudit, EveryOptionsTextFitsInEnglishAndFrench)
{
    // A fresh dialog is created for each language and destroyed at the end of that pass.
    for (const char* language : {"en", "fr"}) {
        SetUiLanguage(language);
        HWND dialog = CreateHiddenOptions();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(IsWindowVisible(dialog));
        std::vector<LayoutFinding> findings = AuditDialogLayout(dialog);
        EXPECT_TRUE(findings.empty()) << language << ":\n" << Describe(findings);
        DestroyWindow(dialog);
    }
}

TEST_F(LayoutAudit, NarrowControlsAreReportedWithTheFileBytes)
{
    HWND dialog = CreateHiddenOptions();
    ASSERT_NE(dialog, nullptr);
    HWND check = GetDlgItem(dialog, IDC_OPTIONS_HOTKEYS_ENABLED);
    // The check box gets 20 px, far less than its text needs; a Button needs its text width plus
    // 18, a Static plus 2.
    SetWindowPos(check, nullptr, 0, 0, 20, 16, SWP_NOMOVE | SWP_NOZORDER);
    const std::wstring longText(L"0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-+=");
    // The report keeps the first 57 characters (10 digits, 26 letters, 10 digits, 11 capitals) and
    // adds "...", so a known length is needed.
    ASSERT_EQ(longText.size(), 75u);
    HWND label = GetDlgItem(dialog, IDC_OPTIONS_RECORDING_TEMPLATE_HINT);
    SetWindowTextW(label, longText.c_str());
    SetWindowPos(label, nullptr, 0, 0, 30, 12, SWP_NOMOVE | SWP_NOZORDER);

    std::vector<LayoutFinding> findings = AuditDialogLayout(dialog);
    ASSERT_EQ(findings.size(), 2u) << Describe(findings);
    // z-order: the hotkey page comes after the recording page's hint.
    EXPECT_EQ(findings[0].id, IDC_OPTIONS_RECORDING_TEMPLATE_HINT);
    EXPECT_EQ(findings[0].className, L"Static");
    EXPECT_EQ(findings[0].needsWidth, TextWidth(dialog, longText) + 2);
    EXPECT_EQ(findings[1].id, IDC_OPTIONS_HOTKEYS_ENABLED);
    // The finding keeps the & in its text, but the width in the next check is measured without it.
    EXPECT_EQ(findings[1].text, L"&Enable global hotkeys");
    EXPECT_EQ(findings[1].className, L"Button");
    EXPECT_EQ(findings[1].needsWidth, TextWidth(dialog, L"Enable global hotkeys") + 18);
    EXPECT_EQ(findings[1].hasWidth, 20);
    DestroyWindow(dialog);

    std::wstring path = TestFolder() + L"audit_report.txt";
    ASSERT_TRUE(WriteLayoutReport(path, BuildLayoutReport(findings)));
    std::ifstream in(Utf8(path), std::ios::binary);
    // Reading raw bytes compares line endings and encoding exactly.
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Each line is "  [id] class, separator, quoted text (needs N px, has M px)" with CRLF
    // endings; only the measured widths are taken from the findings.
    std::string expected =
        "\xEF\xBB\xBFTruncated controls:\r\n\r\n"
        "  [1013] Static \xE2\x80\x94 \"0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJK...\" (needs " +
        std::to_string(findings[0].needsWidth) + " px, has " + std::to_string(findings[0].hasWidth) +
        " px)\r\n"
        "  [544] Button \xE2\x80\x94 \"&Enable global hotkeys\" (needs " +
        std::to_string(findings[1].needsWidth) + " px, has 20 px)\r\n";
    EXPECT_EQ(bytes, expected);
}

TEST_F(LayoutAudit, MnemonicsAreNotMeasured)
{
    // "a&&&b": "&&" gives "&", then "&b" gives "b", so "a&b"; a trailing & stays because nothing
    // follows it.
    struct Case {
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {{L"&Enable", L"Enable"},
                 {L"Fish && Chips", L"Fish & Chips"},
                 {L"End&", L"End&"},
                 {L"a&&&b", L"a&b"},
                 {L"", L""}};
    for (const Case& c : cases)
        EXPECT_EQ(StripMnemonics(c.text), c.shown) << Utf8(c.text);
}

TEST_F(LayoutAudit, CleanAuditSaysSoAndWritesNoFile)
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring report = exe;
    // The audit's report file sits beside the executable.
    report = report.substr(0, report.find_last_of(L"\\/") + 1) + L"layout_audit.txt";
    // Deleted first, so the check at the end shows the audit did not write it.
    DeleteFileW(report.c_str());
    RunLayoutAudit();
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], L"Layout audit|No truncated controls found.");
    EXPECT_EQ(GetFileAttributesW(report.c_str()), INVALID_FILE_ATTRIBUTES);
}
