// Downloading an update: the progress dialog (IDD_UPDATE_PROGRESS) with its
// label, bar and Cancel, run in a local message loop on the UI thread, and
// one detached download thread that writes the package to the temporary
// folder, checks it against the digest its release publishes and reports:
// MSG_UPDATE_PROGRESS / MSG_UPDATE_DOWNLOAD_OK / MSG_UPDATE_DOWNLOAD_FAILED
// to the dialog, MSG_UPDATE_READY to the main window, and its own failure
// box. A cancelled download ends silently, its partial file deleted.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

// One download's shared state. The UI thread writes the window handles and
// `cancelled`; the download thread writes the counters; both only through
// these atomics. It lives as long as the dialog or the thread needs it.
struct UpdateDownloadState {
    std::atomic<HWND> dialog{nullptr};
    HWND progressBar = nullptr;  // UI thread
    HWND label = nullptr;        // UI thread
    std::atomic<bool> cancelled{false};
    std::atomic<uint64_t> total{0};  // announced by the server, 0 when unknown
    std::atomic<uint64_t> received{0};
    std::atomic<bool> progressPosted{false};  // one MSG_UPDATE_PROGRESS waits to be handled
    int lastSpokenQuarter = 0;                // UI thread
};

// The download in progress while its dialog lives; null otherwise. UI thread.
extern UpdateDownloadState* gUpdateDownload;

// What the last download fetched, for its installation. UI thread; set when
// a download starts.
extern bool gUpdateIsInstaller;    // a setup program, else a zip archive
extern std::string gUpdateSha256;  // the digest the package must match (lower-case hex)
// Makes the temporary names unique ("%llx%x" of the tick count and the
// process id); made when first needed, renewed when a download starts.
extern std::wstring gUpdateFileToken;

std::wstring GetUpdateFileToken();
// %TEMP%\Velmora-Setup-<token>.exe and %TEMP%\Velmora-update-<token>.zip.
std::wstring GetUpdateInstallerPath();
std::wstring GetUpdateZipPath();

// One update at a time: set while a prompt, a download or its failure box is
// open, so that a second check's result is ignored. Any thread.
bool IsUpdateBusy();
void SetUpdateBusy(bool busy);

// Downloads url into the setup or archive path with the progress dialog and
// returns once the dialog has gone (at once, after a notice, when the dialog
// cannot be made). The download thread clears the busy flag when it ends.
// UI thread.
void RunUpdateDownload(HWND mainWindow, const std::wstring& url, bool isInstaller, const std::string& sha256);

// The download itself (download thread): at most 5 redirects, the whole body
// or nothing, then the file checked against sha256; on any failure the file
// is deleted. progress may be null.
bool DownloadUpdate(const std::wstring& url, const std::wstring& targetPath, const std::string& sha256,
                    UpdateDownloadState* progress);

// A message box of the updater: its text and caption looked up by their
// English keys (each copied, so two misses never share a buffer). Any thread.
int ShowUpdateMessage(HWND owner, const char* textKey, const char* captionKey, UINT flags);

// The dialog's procedure (exposed for its tests).
INT_PTR CALLBACK UpdateProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
