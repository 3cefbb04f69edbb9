// Test stand-in for a running instance: holds the single-instance mutex and
// a window of the main class, and records every WM_COPYDATA it receives as
// "dwData<TAB>cbData<TAB>text" lines (UTF-8) in the file named first.
// A "ready" line is written once the window exists. Ends on WM_CLOSE or
// after the number of milliseconds given second (default 60000).
#include <windows.h>

#include <cstdio>
#include <string>

static FILE* gOut = nullptr;

static void WriteLine(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    fprintf(gOut, "%s\n", out.c_str());
    fflush(gOut);
}

static LRESULT CALLBACK SpyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        // Record the raw bytes: the test checks the sender's exact layout.
        std::wstring text(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        wchar_t head[64];
        swprintf(head, 64, L"%llu\t%lu\t", static_cast<unsigned long long>(data->dwData), data->cbData);
        std::wstring shown;
        for (wchar_t c : text)
            shown += (c == L'\0') ? std::wstring(L"\\0") : std::wstring(1, c);
        WriteLine(head + shown);
        return TRUE;
    }
    if (message == WM_TIMER || message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    gOut = _wfopen(argv[1], L"w");
    if (!gOut)
        return 2;
    UINT lifetime = argc >= 3 ? wcstoul(argv[2], nullptr, 10) : 60000;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"VelmoraSingleInstance");
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SpyProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelmoraWindow";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, L"VelmoraWindow", L"Velmora spy", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (!window)
        return 3;
    SetTimer(window, 1, lifetime, nullptr);
    WriteLine(L"ready");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    fclose(gOut);
    CloseHandle(mutex);
    return 0;
}
