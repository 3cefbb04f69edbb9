// Test probe: reads and pokes the windows of a running program from outside,
// the way a screen reader or a user would. Prints UTF-8. Used by the
// end-to-end tests; not part of the product.
//
//   winprobe find <class> [timeoutMs]      hwnd and title of the first window of the class
//   winprobe gone <class> [timeoutMs]      exit 0 once no such window exists
//   winprobe title <class>
//   winprobe menu <class>                  the menu tree: depth<TAB>id<TAB>caption (read inside the
//                                          program by menu_reader.dll where another process cannot)
//   winprobe post <class> <msg> <wparam> <lparam>
//   winprobe send <class> <msg> <wparam> <lparam>   sends it and prints what the window answered
//   winprobe command <class> <id>          posts WM_COMMAND
//   winprobe close <class>                 posts WM_CLOSE
//   winprobe windows                       top-level windows: hwnd<TAB>pid<TAB>class<TAB>title
//   winprobe texts <hwnd>                  child controls: class<TAB>id<TAB>text
//   winprobe click <hwnd> <button text>    presses a button of a dialog (message box)
//   winprobe statusbar <class>             the texts of the status bar parts
//   winprobe ping-exe <exe path> <seconds> pings the VelmoraWindow of the program started from that
//                                          file with WM_NULL every 250 ms until it shows a box, is gone
//                                          or the time is up: "pings=N slowest=MS unanswered=N"
//   winprobe close-exe <exe path>          posts WM_CLOSE to that program's VelmoraWindow
//   winprobe geometry <class>              style, rectangle, menu bar and the visible children:
//                                          style=<hex> rect=<l>,<t>,<r>,<b> menu=<0|1> <class>=<shown|hidden>...
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "menu_reader/menu_dump.h"

static void Print(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    fwrite(out.data(), 1, out.size(), stdout);
    fputc('\n', stdout);
}

static std::wstring WindowText(HWND window)
{
    wchar_t buffer[4096] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buffer;
}

static std::wstring ClassOf(HWND window)
{
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

static HWND WaitForWindow(const wchar_t* cls, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND w = FindWindowW(cls, nullptr))
            return w;
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

static BOOL CALLBACK ListTopLevel(HWND window, LPARAM)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t line[64];
    swprintf(line, 64, L"%llx\t%lu\t", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), pid);
    Print(std::wstring(line) + ClassOf(window) + L"\t" + WindowText(window) +
          (IsWindowVisible(window) ? L"" : L"\t[hidden]"));
    return TRUE;
}

static BOOL CALLBACK ListChildren(HWND window, LPARAM)
{
    wchar_t id[32];
    swprintf(id, 32, L"%d", GetDlgCtrlID(window));
    Print(ClassOf(window) + L"\t" + id + L"\t" + WindowText(window));
    return TRUE;
}

struct ClickTarget {
    const wchar_t* text;
    HWND found;
};

static BOOL CALLBACK FindButton(HWND window, LPARAM param)
{
    auto* target = reinterpret_cast<ClickTarget*>(param);
    std::wstring text = WindowText(window);
    std::wstring plain;
    for (wchar_t c : text)
        if (c != L'&')
            plain.push_back(c);
    if (_wcsicmp(ClassOf(window).c_str(), L"Button") == 0 &&
        (_wcsicmp(plain.c_str(), target->text) == 0 || _wcsicmp(text.c_str(), target->text) == 0)) {
        target->found = window;
        return FALSE;
    }
    return TRUE;
}

static HWND ParseHandle(const wchar_t* text)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(wcstoull(text, nullptr, 16)));
}

// Reads the status bar texts through memory of the target process, since
// SB_GETTEXT is not marshalled across processes.
static int DumpStatusBar(HWND bar)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(bar, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        return 1;
    const SIZE_T size = 8192;
    void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    int parts = static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
    for (int i = 0; i < parts; ++i) {
        LRESULT r = SendMessageW(bar, SB_GETTEXTLENGTHW, i, 0);
        size_t length = LOWORD(r);
        if (length * 2 + 2 > size)
            length = size / 2 - 1;
        SendMessageW(bar, SB_GETTEXTW, i, reinterpret_cast<LPARAM>(remote));
        std::wstring text(length, L'\0');
        SIZE_T got = 0;
        ReadProcessMemory(process, remote, text.data(), length * 2, &got);
        Print(text);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return 0;
}

// The VelmoraWindow whose process was started from this executable file.
struct ExeTarget {
    const wchar_t* exe;
    HWND found;
};

static BOOL CALLBACK FindByExe(HWND window, LPARAM param)
{
    auto* target = reinterpret_cast<ExeTarget*>(param);
    if (ClassOf(window) != L"VelmoraWindow")
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return TRUE;
    wchar_t path[MAX_PATH * 4] = {};
    DWORD size = MAX_PATH * 4;
    bool same = QueryFullProcessImageNameW(process, 0, path, &size) && _wcsicmp(path, target->exe) == 0;
    CloseHandle(process);
    if (same) {
        target->found = window;
        return FALSE;
    }
    return TRUE;
}

struct OwnedBox {
    HWND owner;
    bool found;
};

static BOOL CALLBACK FindOwnedBox(HWND window, LPARAM param)
{
    auto* box = reinterpret_cast<OwnedBox*>(param);
    if (ClassOf(window) == L"#32770" && GetWindow(window, GW_OWNER) == box->owner && IsWindowVisible(window)) {
        box->found = true;
        return FALSE;
    }
    return TRUE;
}

static int PingByExe(const wchar_t* exe, DWORD seconds)
{
    DWORD start = GetTickCount();
    int pings = 0, unanswered = 0;
    DWORD slowest = 0;
    while (GetTickCount() - start < seconds * 1000) {
        ExeTarget target{exe, nullptr};
        EnumWindows(FindByExe, reinterpret_cast<LPARAM>(&target));
        if (!target.found) {
            if (pings > 0)
                break;  // the program has ended
            Sleep(50);
            continue;
        }
        // The open has ended once its box shows: what follows is the user's.
        OwnedBox box{target.found, false};
        EnumWindows(FindOwnedBox, reinterpret_cast<LPARAM>(&box));
        if (box.found)
            break;
        DWORD sent = GetTickCount();
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(target.found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &answer) &&
            IsWindow(target.found))
            ++unanswered;
        slowest = std::max<DWORD>(slowest, GetTickCount() - sent);
        ++pings;
        Sleep(250);
    }
    wchar_t line[96];
    swprintf(line, 96, L"pings=%d slowest=%lu unanswered=%d", pings, slowest, unanswered);
    Print(line);
    return 0;
}

// Wine gives another process's menu no items: menu_reader.dll, loaded into
// the program by a remote thread, writes the tree to a file that is printed.
static int DumpMenuInside(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    wchar_t report[MAX_PATH + 64];
    swprintf(report, MAX_PATH + 64, L"%lsvelmora-menu-%lu.txt", folder, pid);
    DeleteFileW(report);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dll(self);
    dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"menu_reader.dll";
    HANDLE process = OpenProcess(
        PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!process)
        return 1;
    size_t bytes = (dll.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    bool started = false;
    if (remote && WriteProcessMemory(process, remote, dll.c_str(), bytes, nullptr)) {
        auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
        if (HANDLE thread = CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr)) {
            WaitForSingleObject(thread, 5000);
            CloseHandle(thread);
            started = true;
        }
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    if (!started)
        return 1;
    for (int waited = 0; waited < 5000; waited += 20) {
        HANDLE file = CreateFileW(report, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char block[65536];
            DWORD got = 0;
            std::string text;
            while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
                text.append(block, got);
            CloseHandle(file);
            DeleteFileW(report);
            fwrite(text.data(), 1, text.size(), stdout);
            return text.empty() ? 1 : 0;
        }
        Sleep(20);
    }
    return 1;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    std::wstring verb = argv[1];
    DWORD timeout = 0;
    if ((verb == L"find" || verb == L"gone") && argc >= 4)
        timeout = wcstoul(argv[3], nullptr, 10);
    if (verb == L"find" && argc >= 3) {
        HWND w = WaitForWindow(argv[2], timeout);
        if (!w)
            return 1;
        wchar_t line[64];
        swprintf(line, 64, L"%llx\t", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(w)));
        Print(line + WindowText(w));
        return 0;
    }
    if (verb == L"gone" && argc >= 3) {
        DWORD start = GetTickCount();
        while (FindWindowW(argv[2], nullptr)) {
            if (GetTickCount() - start >= timeout)
                return 1;
            Sleep(20);
        }
        return 0;
    }
    if (verb == L"ping-exe" && argc >= 4)
        return PingByExe(argv[2], wcstoul(argv[3], nullptr, 10));
    if (verb == L"close-exe" && argc >= 3) {
        ExeTarget target{argv[2], nullptr};
        EnumWindows(FindByExe, reinterpret_cast<LPARAM>(&target));
        if (!target.found)
            return 1;
        PostMessageW(target.found, WM_CLOSE, 0, 0);
        return 0;
    }
    if (verb == L"windows") {
        EnumWindows(ListTopLevel, 0);
        return 0;
    }
    if (verb == L"texts" && argc >= 3) {
        HWND w = ParseHandle(argv[2]);
        if (!IsWindow(w))
            return 1;
        EnumChildWindows(w, ListChildren, 0);
        return 0;
    }
    if (verb == L"click" && argc >= 4) {
        HWND w = ParseHandle(argv[2]);
        ClickTarget target{argv[3], nullptr};
        EnumChildWindows(w, FindButton, reinterpret_cast<LPARAM>(&target));
        if (!target.found)
            return 1;
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(target.found), BN_CLICKED),
                     reinterpret_cast<LPARAM>(target.found));
        return 0;
    }
    if (argc < 3)
        return 2;
    HWND w = FindWindowW(argv[2], nullptr);
    if (!w)
        return 1;
    if (verb == L"title") {
        Print(WindowText(w));
    } else if (verb == L"menu") {
        HMENU menu = GetMenu(w);
        if (!menu)
            return 1;
        if (GetMenuItemCount(menu) <= 0)
            return DumpMenuInside(w);
        std::wstring text;
        AppendMenuDump(menu, 0, text);
        if (!text.empty())
            text.pop_back();
        Print(text);
    } else if (verb == L"post" && argc >= 6) {
        PostMessageW(w, wcstoul(argv[3], nullptr, 0), wcstoull(argv[4], nullptr, 0), wcstoll(argv[5], nullptr, 0));
    } else if (verb == L"send" && argc >= 6) {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(w, wcstoul(argv[3], nullptr, 0), wcstoull(argv[4], nullptr, 0),
                                 wcstoll(argv[5], nullptr, 0), SMTO_NORMAL, 60000, &answer))
            return 1;
        Print(std::to_wstring(static_cast<long long>(answer)));
    } else if (verb == L"command" && argc >= 4) {
        PostMessageW(w, WM_COMMAND, wcstoul(argv[3], nullptr, 0), 0);
    } else if (verb == L"close") {
        PostMessageW(w, WM_CLOSE, 0, 0);
    } else if (verb == L"geometry") {
        RECT r{};
        GetWindowRect(w, &r);
        wchar_t line[256];
        swprintf(line, 256, L"style=%08lx rect=%ld,%ld,%ld,%ld menu=%d",
                 static_cast<unsigned long>(GetWindowLongW(w, GWL_STYLE)), r.left, r.top, r.right, r.bottom,
                 GetMenu(w) ? 1 : 0);
        std::wstring text = line;
        for (HWND child = GetWindow(w, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            text += L" " + ClassOf(child) + (IsWindowVisible(child) ? L"=shown" : L"=hidden");
        Print(text);
    } else if (verb == L"statusbar") {
        HWND bar = FindWindowExW(w, nullptr, STATUSCLASSNAMEW, nullptr);
        if (!bar)
            return 1;
        return DumpStatusBar(bar);
    } else {
        return 2;
    }
    return 0;
}
