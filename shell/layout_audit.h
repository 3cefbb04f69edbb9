// The dialog layout audit: every static text and button of the Options
// dialog measured in the interface language, and those too narrow for
// their text listed in a box and in layout_audit.txt beside the program.
// UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct LayoutFinding {
    int32_t id;
    std::wstring text;  // as the control holds it, ampersands kept
    std::wstring className;
    int32_t hasWidth;
    int32_t needsWidth;
};

// The handler of IDM_AUDIT_LAYOUT.
void RunLayoutAudit();
// Measures every child of the dialog (each made visible first) with the
// dialog's font; findings in z-order.
std::vector<LayoutFinding> AuditDialogLayout(HWND dialog);
// The enumeration callback; lParam points at a LayoutAuditContext.
struct LayoutAuditContext {
    HDC dc;
    std::vector<LayoutFinding>* findings;
};
BOOL CALLBACK AuditControlText(HWND control, LPARAM context);
// The text with its mnemonic markers removed ("&&" gives one '&').
std::wstring StripMnemonics(const std::wstring& text);
// The report text: the heading, a blank line, one line per finding.
std::wstring BuildLayoutReport(const std::vector<LayoutFinding>& findings);
// UTF-8 with a byte-order mark and CR LF line ends; false when the file
// cannot be written.
bool WriteLayoutReport(const std::wstring& path, const std::wstring& report);
