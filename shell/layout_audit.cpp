/*
 * Measures the Options dialog's static texts and buttons, checking each text's pixel width in the
 * dialog font against the control's width. RunLayoutAudit creates the dialog hidden, and
 * AuditDialogLayout shows its direct children and enumerates every descendant with
 * AuditControlText. Findings then become a report that is written to layout_audit.txt beside the
 * executable and shown in a message box. The dialog is destroyed before anything is shown.
 */
#include "shell/layout_audit.h"

#include <cstdio>
#include <cwchar>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/text.h"
#include "resources/options_ids.h"
#include "shell/options_dialog.h"

std::wstring StripMnemonics(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "&File" gives "File" and "a&&b" gives "a&b". A lone trailing '&' is kept because there
        // is nothing after it.
        if (text[i] == L'&' && i + 1 < text.size()) {
            ++i;  // "&&" keeps the second, "&x" keeps x
        }
        out += text[i];
    }
    return out;
}

BOOL CALLBACK AuditControlText(HWND control, LPARAM lParam)
{
    auto* context = reinterpret_cast<LayoutAuditContext*>(lParam);
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    const bool isStatic = _wcsicmp(className, L"Static") == 0;
    // Only these two classes are measured; edits, lists and combos are skipped.
    if (!isStatic && _wcsicmp(className, L"Button") != 0)
        return TRUE;
    int length = GetWindowTextLengthW(control);
    if (length <= 0)
        return TRUE;
    std::wstring text(size_t(length) + 1, L'\0');
    // Trimmed to the count actually copied, dropping the spare terminator slot.
    text.resize(size_t(GetWindowTextW(control, text.data(), length + 1)));
    if (text.empty())
        return TRUE;
    std::wstring shown = StripMnemonics(text);
    SIZE extent{};
    GetTextExtentPoint32W(context->dc, shown.c_str(), int(shown.size()), &extent);
    int allowance = 2;
    if (!isStatic) {
        LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
        // BS_CHECKBOX through BS_AUTO3STATE plus BS_AUTORADIOBUTTON take 18 pixels for the box or
        // circle. Push buttons and group boxes take 10. Example: a check box whose text measures
        // 120 needs 138, so one 130 wide is listed.
        bool box = (type >= BS_CHECKBOX && type <= BS_AUTO3STATE) || type == BS_AUTORADIOBUTTON;
        allowance = box ? 18 : 10;
    }
    RECT rect{};
    GetWindowRect(control, &rect);
    // The width comes from the window rectangle in pixels, so borders count as space the control
    // has.
    const int has = int(rect.right - rect.left);
    const int needs = int(extent.cx) + allowance;
    if (has < needs)
        context->findings->push_back({GetDlgCtrlID(control), text, className, has, needs});
    return TRUE;
}

std::vector<LayoutFinding> AuditDialogLayout(HWND dialog)
{
    std::vector<LayoutFinding> findings;
    // Only direct children are shown here, while EnumChildWindows below visits every descendant.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ShowWindow(child, SW_SHOWNA);
    HDC dc = GetDC(dialog);
    HFONT font = HFONT(SendMessageW(dialog, WM_GETFONT, 0, 0));
    // A null font leaves the DC's default font selected, and that is what gets measured.
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    LayoutAuditContext context{dc, &findings};
    EnumChildWindows(dialog, AuditControlText, LPARAM(&context));
    // The previous font goes back before the DC is released.
    if (font)
        SelectObject(dc, previous);
    ReleaseDC(dialog, dc);
    return findings;
}

std::wstring BuildLayoutReport(const std::vector<LayoutFinding>& findings)
{
    std::wstring report = Translate("Truncated controls:");
    report += L"\n\n";
    for (const LayoutFinding& finding : findings) {
        std::wstring text = finding.text;
        // Longer texts are cut to 57 characters plus "...", which makes 60.
        if (text.size() > 60)
            text = text.substr(0, 57) + L"...";
        std::wstring line = L"  [" + std::to_wstring(finding.id) + L"] " + finding.className + L" \u2014 \"" + text +
                            L"\" (needs " + std::to_wstring(finding.needsWidth) + L" px, has " +
                            std::to_wstring(finding.hasWidth) + L" px)";
        // A line holds at most 767 characters, its line feed included.
        report += line.substr(0, 766) + L"\n";
    }
    return report;
}

bool WriteLayoutReport(const std::wstring& path, const std::wstring& report)
{
    // UTF-8 byte-order mark.
    std::string bytes = "\xEF\xBB\xBF";
    for (char c : WideToUtf8(report)) {
        // Each LF becomes CR LF.
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // A failed fclose also fails the result, because buffered data is only written at close.
    return fclose(file) == 0 && ok;
}

void RunLayoutAudit()
{
    const std::wstring caption = Translate("Layout audit");
    // The template is not visible: the dialog initialises hidden.
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), gMainWindow,
                                     OptionsDialogProc, 0);
    if (!dialog) {
        ShowOptionsMessageBox(gMainWindow, L"Could not create Options dialog for audit.", caption,
                              MB_OK | MB_ICONERROR);
        return;
    }
    std::vector<LayoutFinding> findings = AuditDialogLayout(dialog);
    DestroyWindow(dialog);
    if (findings.empty()) {
        ShowOptionsMessageBox(gMainWindow, Translate("No truncated controls found."), caption,
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::wstring report = BuildLayoutReport(findings);
    std::wstring message = report;
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    // With no separator, npos + 1 is 0 and the path is the bare file name.
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"layout_audit.txt";
    // When the write fails, the box still shows the report, just without the saved path.
    if (WriteLayoutReport(path, report)) {
        message += L"\n";
        message += Translate("Report saved to:");
        message += L"\n" + path;
    }
    ShowOptionsMessageBox(gMainWindow, message, caption, MB_OK | MB_ICONWARNING);
}
