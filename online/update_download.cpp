/*
 * Downloads an update package on a worker thread while the UI thread shows a modeless progress
 * dialog in its own message loop. RunUpdateDownload creates an UpdateDownloadState that the dialog
 * reaches through DWLP_USER and the thread through a shared_ptr. It then starts the thread and
 * pumps messages until the dialog is destroyed. The thread's progress callback keeps at most one
 * MSG_UPDATE_PROGRESS waiting, and Cancel reaches the thread through the cancelled flag. When the
 * download ends, OK or FAILED goes to the dialog, which then destroys itself. The package counts
 * as downloaded only after its SHA-256 matches. All temporary names of one download share one
 * token.
 */
#include "online/update_download.h"

#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/window_messages.h"
#include "online/file_digest.h"
#include "online/https_client.h"
#include "resources/update_ids.h"

// Points at the state that RunUpdateDownload holds in a shared_ptr, so it is set only while that
// function runs its loop.
UpdateDownloadState* gUpdateDownload = nullptr;
bool gUpdateIsInstaller = false;
std::string gUpdateSha256;
std::wstring gUpdateFileToken;

namespace {

// Any thread: the prompt sets it, the download thread clears it.
std::atomic<bool> gUpdateBusy{false};

// A 1 GiB body limit and a one-hour deadline for the whole package. The 100 ms is the pause
// between the thread's report and its final action.
constexpr uint64_t kMaxPackageBytes = 1ull << 30;
constexpr DWORD kPackageDeadlineMs = 60 * 60 * 1000;
constexpr DWORD kReportPauseMs = 100;

std::wstring TempFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, path);
    // GetTempPathW returns the length without the terminator, or a larger value when the buffer is
    // too short. Either failure falls back to the current directory.
    std::wstring folder = (n > 0 && n <= MAX_PATH) ? std::wstring(path, n) : std::wstring(L".\\");
    // The trailing backslash lets callers append a file name directly.
    if (folder.back() != L'\\')
        folder.push_back(L'\\');
    return folder;
}

void ShowProgress(HWND dialog, UpdateDownloadState* state)
{
    // Cleared before the counters are read, so a step that arrives during this update posts a
    // fresh message instead of being lost.
    state->progressPosted = false;
    uint64_t received = state->received;
    uint64_t total = state->total;
    // An unknown total (0) shows 0%. For example, 30 MB of 120 MB gives 25%. The value is capped
    // at 100 when more arrives than was announced.
    int percent = total > 0 ? static_cast<int>(received * 100 / total) : 0;
    if (percent > 100)
        percent = 100;
    SendMessageW(state->progressBar, PBM_SETPOS, percent, 0);
    wchar_t text[256];
    swprintf(text, 256, Translate("Downloading: %.1f MB / %.1f MB (%d%%)"), received / 1048576.0, total / 1048576.0,
             percent);
    SetWindowTextW(state->label, text);
    // The bar and the label show every step; speech gives the quarters.
    int quarter = percent / 25;
    // Speaks 25%, 50% and 75% at most once each, in rising order. A jump from 10% to 60% speaks
    // only 50%, and 100% is never spoken here.
    if (quarter > state->lastSpokenQuarter && quarter < 4) {
        state->lastSpokenQuarter = quarter;
        wchar_t spoken[64];
        swprintf(spoken, 64, Translate("Downloaded %d%%"), quarter * 25);
        SpeakWide(spoken, false);
    }
}

// The thread's own shared_ptr keeps the state alive even after RunUpdateDownload has returned.
void UpdateDownloadThread(HWND mainWindow, std::shared_ptr<UpdateDownloadState> state, std::wstring url,
                          std::wstring target, std::string sha256)
{
    bool ok = DownloadUpdate(url, target, sha256, state.get());
    // dialog is null once the dialog has reported or been destroyed, so nothing is posted to a
    // window that is gone.
    if (HWND dialog = state->dialog)
        PostMessageW(dialog, ok ? MSG_UPDATE_DOWNLOAD_OK : MSG_UPDATE_DOWNLOAD_FAILED, 0, 0);
    // cancelled is read after this pause, so a Cancel pressed just before the report still counts.
    Sleep(kReportPauseMs);
    if (state->cancelled) {
        // Finished just as the user cancelled: nothing of it is kept.
        if (ok)
            DeleteFileW(target.c_str());
    } else if (ok) {
        PostMessageW(mainWindow, MSG_UPDATE_READY, 0, 0);
    } else {
        ShowUpdateMessage(mainWindow, "Failed to download update.", "Error", MB_OK | MB_ICONERROR);
    }
    // Cleared last. Because the failure box above blocks until it is closed, no second update
    // starts while it is open.
    SetUpdateBusy(false);
}

}  // namespace

std::wstring GetUpdateFileToken()
{
    if (gUpdateFileToken.empty()) {
        wchar_t token[64];
        // The tick count in hex followed by the process id in hex. For example, tick 0x1a2b3c and
        // process id 1234 (0x4d2) give "1a2b3c4d2".
        swprintf(token, 64, L"%llx%x", static_cast<unsigned long long>(GetTickCount64()),
                 static_cast<unsigned>(GetCurrentProcessId()));
        gUpdateFileToken = token;
    }
    return gUpdateFileToken;
}

std::wstring GetUpdateInstallerPath() { return TempFolder() + L"Velmora-Setup-" + GetUpdateFileToken() + L".exe"; }
std::wstring GetUpdateZipPath() { return TempFolder() + L"Velmora-update-" + GetUpdateFileToken() + L".zip"; }

bool IsUpdateBusy() { return gUpdateBusy; }

int ShowUpdateMessage(HWND owner, const char* textKey, const char* captionKey, UINT flags)
{
    std::wstring text = Translate(textKey);
    std::wstring caption = Translate(captionKey);
    return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}
void SetUpdateBusy(bool busy) { gUpdateBusy = busy; }

bool DownloadUpdate(const std::wstring& url, const std::wstring& targetPath, const std::string& sha256,
                    UpdateDownloadState* progress)
{
    HttpsOptions options;
    options.maxRedirects = 5;
    options.maxBodyBytes = kMaxPackageBytes;
    options.totalTimeoutMs = kPackageDeadlineMs;
    options.receiveTimeoutMs = 60000;
    if (progress) {
        // The HTTPS client watches the same atomic that the dialog's Cancel sets.
        options.cancel = &progress->cancelled;
        options.progress = [progress](uint64_t received, uint64_t total) {
            progress->received = received;
            progress->total = total;
            HWND dialog = progress->dialog;
            // One progress message at a time: a fast download never floods
            // the dialog's queue.
            if (dialog && !progress->progressPosted.exchange(true))
                PostMessageW(dialog, MSG_UPDATE_PROGRESS, 0, 0);
            return !progress->cancelled;
        };
    }
    if (!HttpsDownloadToFile(url, targetPath, options).Succeeded())
        return false;
    // The file is opened only to confirm its digest and closed again. A mismatch deletes the file,
    // so a wrong package is not left for installation.
    HANDLE checked = OpenFileMatchingSha256(targetPath, sha256, false);
    if (checked == INVALID_HANDLE_VALUE) {
        DeleteFileW(targetPath.c_str());
        return false;
    }
    CloseHandle(checked);
    return true;
}

INT_PTR CALLBACK UpdateProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that arrive before WM_INITDIALOG stores the pointer; the checks in the
    // cases below rely on that.
    auto* state = reinterpret_cast<UpdateDownloadState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        state = reinterpret_cast<UpdateDownloadState*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        TranslateDialog(dialog);
        // Storing the handle here is what lets the thread's progress callback start posting.
        state->dialog = dialog;
        state->progressBar = GetDlgItem(dialog, IDC_UPDATE_PROGRESS_BAR);
        state->label = GetDlgItem(dialog, IDC_UPDATE_PROGRESS_LABEL);
        // A range of 0 to 100, so each position is a percentage.
        SendMessageW(state->progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        return TRUE;
    case MSG_UPDATE_PROGRESS:
        if (state)
            ShowProgress(dialog, state);
        return TRUE;
    case MSG_UPDATE_DOWNLOAD_OK:
    case MSG_UPDATE_DOWNLOAD_FAILED:
        if (state)
            state->dialog = nullptr;  // reported: nothing more is posted here
        DestroyWindow(dialog);
        return TRUE;
    case WM_COMMAND:
        // Cancel, Escape and the close box only ask; the dialog stays until
        // the download thread has stopped and reports.
        if (LOWORD(wParam) == IDCANCEL && state)
            state->cancelled = true;
        // Every command is reported as handled, and none ends the dialog; only the thread's report
        // does.
        return TRUE;
    case WM_DESTROY:
        // Gone without a report (its owner closed): the download stops.
        if (state && state->dialog) {
            state->cancelled = true;
            state->dialog = nullptr;
        }
        return FALSE;
    }
    return FALSE;
}

void RunUpdateDownload(HWND mainWindow, const std::wstring& url, bool isInstaller, const std::string& sha256)
{
    // A fresh token for each download, so a new package never takes the name of an earlier file.
    gUpdateFileToken.clear();
    gUpdateIsInstaller = isInstaller;
    gUpdateSha256 = sha256;
    std::wstring target = isInstaller ? GetUpdateInstallerPath() : GetUpdateZipPath();

    auto state = std::make_shared<UpdateDownloadState>();
    // Registers the progress bar class before the dialog that contains one is created.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_UPDATE_PROGRESS), mainWindow,
                                     UpdateProgressDialogProc, reinterpret_cast<LPARAM>(state.get()));
    if (dialog) {
        // Published only when the dialog exists, and reset to null when the loop below ends.
        gUpdateDownload = state.get();
        ShowWindow(dialog, SW_SHOW);
        SetFocus(GetDlgItem(dialog, IDCANCEL));
    } else {
        // Without a dialog the download still runs, but nothing shows its progress and the
        // function returns at once.
        ShowUpdateMessage(mainWindow, "Starting download...", "Update", MB_OK | MB_ICONINFORMATION);
    }
    // The thread gets its own copies of url, target and sha256, and a share of the state.
    std::thread(UpdateDownloadThread, mainWindow, state, url, target, sha256).detach();
    if (!dialog)
        return;

    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    // The loop runs until the dialog destroys itself on the thread's report.
    while (IsWindow(dialog)) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            break;
        if (got == 0) {
            // The program is ending: stop the download, wait for its report,
            // then hand the quit on to the outer loop.
            quit = true;
            quitCode = msg.wParam;
            state->cancelled = true;
            continue;
        }
        // IsDialogMessageW gives the dialog its keyboard handling, such as Tab between controls
        // and Escape as IDCANCEL.
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    gUpdateDownload = nullptr;
    // The WM_QUIT that was held back above is posted again, so the outer loop still ends the
    // program.
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
}
