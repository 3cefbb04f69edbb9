// The entry function: process start, the single-instance hand-over and the
// message loop.
#include <windows.h>

#include "foundation/localisation.h"
#include "foundation/log.h"
#include "foundation/profile.h"
#include "foundation/settings_file.h"
#include "foundation/settings.h"
#include "online/youtube_state.h"
#include "playback/playlist.h"
#include "foundation/app_window.h"
#include "resources/resource.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/file_types.h"
#include "shell/hotkeys.h"
#include "shell/main_window.h"
#include "shell/message_loop.h"
#include "shell/user_state.h"

namespace {

// How long a later start waits for the running instance's window, and how
// often it looks.
constexpr DWORD kRunningWindowWaitMs = 10000;
constexpr DWORD kRunningWindowPollMs = 50;

// The main window of a running copy of this very program; any other window
// that borrowed the class name is passed over.
HWND FindRunningWindow()
{
    for (HWND window = FindWindowExW(nullptr, nullptr, gWindowClassName, nullptr); window;
         window = FindWindowExW(nullptr, window, gWindowClassName, nullptr))
        if (IsWindowOfSameProgram(window))
            return window;
    return nullptr;
}

// The running instance makes its window only after its tables, settings and
// hotkeys: files opened together (one start per file) would otherwise each
// find the mutex but no window and play in windows of their own. Null when
// the wait is over, or when the other instance has ended (this start then
// holds the mutex and is the running one).
HWND WaitForRunningWindow(HANDLE mutex)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND window = FindRunningWindow())
            return window;
        DWORD owner = mutex ? WaitForSingleObject(mutex, 0) : WAIT_FAILED;
        if (owner == WAIT_OBJECT_0 || owner == WAIT_ABANDONED)
            return nullptr;
        if (GetTickCount() - start >= kRunningWindowWaitMs)
            return nullptr;
        Sleep(kRunningWindowPollMs);
    }
}

// Sends one hand-over message per existing argument, in command-line order.
void HandOverToRunningInstance(HWND running, const std::vector<std::wstring>& files)
{
    bool first = true;
    for (const std::wstring& file : files) {
        COPYDATASTRUCT data{};
        data.dwData = first ? COPYDATA_FIRST_FILE : COPYDATA_NEXT_FILE;
        data.cbData = static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t));
        data.lpData = const_cast<wchar_t*>(file.c_str());
        SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        first = false;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                             LOAD_LIBRARY_SEARCH_SYSTEM32);
    StartLogger();

    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring libFolder(module);
    size_t slash = libFolder.find_last_of(L'\\');
    if (slash != std::wstring::npos) {
        libFolder = libFolder.substr(0, slash + 1) + L"lib";
        SetDllDirectoryW(libFolder.c_str());
    }

    bool allowMultiple = ProfileGetInt(L"Playback", L"AllowMultipleInstances", 0, ResolveSettingsPath()) != 0;

    std::vector<std::wstring> files;
    for (const std::wstring& argument : GetCommandLineArguments())
        if (IsExistingPath(argument))
            files.push_back(argument);
    bool handsOver = !allowMultiple || !files.empty();

    HANDLE mutex = CreateMutexW(nullptr, TRUE, gMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS && handsOver) {
        if (HWND running = WaitForRunningWindow(mutex)) {
            HandOverToRunningInstance(running, files);
            CloseHandle(mutex);
            StopLogger();
            return 0;
        }
    }

    BuildTranslationTables();
    LoadSettings();
    if (gRegisterFileTypes)
        RegisterFileAssociations();
    LoadHotkeys();
    ResetYouTubeState();
    LoadCommandLinePlaylist();

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN_ICON));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAIN_ICON), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                        0));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(IDR_MAIN_MENU);
    windowClass.lpszClassName = gWindowClassName;
    if (!RegisterClassExW(&windowClass)) {
        MessageBoxW(nullptr, Translate("Failed to register window class."), gAppTitle, MB_ICONERROR);
        return 1;
    }
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));

    HWND window = CreateWindowExW(0, gWindowClassName, gAppTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  kAudioWindowWidth, kAudioWindowHeight, nullptr, nullptr, instance, nullptr);
    if (!window) {
        MessageBoxW(nullptr, Translate("Failed to create window."), gAppTitle, MB_ICONERROR);
        return 1;
    }
    TranslateMenu(GetMenu(window));
    DrawMenuBar(window);
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    if (gPlaylist.empty())
        RestorePlaybackState();

    // Starts made together with this one hand their files over from now on.
    OpenStartUpPlaylistToHandOvers();
    return RunMessageLoop(window, accelerators);
}
