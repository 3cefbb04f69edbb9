/*
 * Handles an update check's result on the UI thread. Errors and "no updates" are shown only when
 * the check is not silent, and a found update is spoken and then offered as a Yes/No question. The
 * question uses the task dialog when the loaded common controls export it, and a message box
 * otherwise. On Yes, the package suited to this copy is chosen and refused when it has no digest,
 * or when it is an archive and the executable's folder is read-only; otherwise it goes to
 * RunUpdateDownload. The busy flag is set before the offer and cleared here only when no download
 * started.
 */
#include "online/update_prompt.h"

#include <commctrl.h>

#include "foundation/localisation.h"
#include "foundation/paths.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "online/update_download.h"
#include "online/update_install.h"

namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

void ShowCheckMessage(HWND owner, const std::string& textUtf8, UINT icon)
{
    std::wstring caption = Translate("Check for Updates");
    MessageBoxW(owner, Utf8ToWide(textUtf8).c_str(), caption.c_str(), MB_OK | icon);
}

// True when a download was started (its thread then owns the busy flag).
bool OfferUpdate(HWND mainWindow, const UpdateInfo& info)
{
    std::wstring text = BuildUpdatePromptText(info);
    SpeakWideString(Translate("Update available. ") + Utf8ToWide(info.version), true);
    std::wstring title = Translate("Update Available");
    bool yes = false;
    // AskWithTaskDialog returns false only when the task dialog is missing or fails, and then
    // leaves yes untouched, so the message box asks instead.
    if (!AskWithTaskDialog(mainWindow, title, text, &yes))
        yes = AskWithMessageBox(mainWindow, title, text);
    if (!yes)
        return false;

    UpdatePackage package = ChooseUpdatePackage(info, IsInstalledCopy());
    // Nothing is fetched that could not be checked before it runs.
    if (package.sha256.empty()) {
        ShowUpdateMessage(mainWindow, "Failed to download update.", "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    // Only the archive needs a writable folder, because the script unpacks it over the
    // executable's folder; a setup program is not checked here.
    if (!package.isInstaller && !IsFolderWritable(GetExecutableFolder())) {
        ShowUpdateMessage(mainWindow,
                          "Velmora cannot update itself because its folder is read-only. Move Velmora to a folder "
                          "you can write to, or download the new version yourself.",
                          "Update Error", MB_OK | MB_ICONERROR);
        return false;
    }
    // From here the download thread owns the busy flag, so returning true tells the caller not to
    // clear it.
    RunUpdateDownload(mainWindow, Utf8ToWide(package.url), package.isInstaller, package.sha256);
    return true;
}

}  // namespace

std::wstring BuildUpdatePromptText(const UpdateInfo& info)
{
    std::wstring text = Translate("A new version of Velmora is available!");
    text += L"\n\n";
    text += Translate("Current version: ");
    text += Utf8ToWide(kProgramVersion) + L" (" + Utf8ToWide(GetBuildCommit()) + L")\n";
    text += Translate("Latest version: ");
    text += Utf8ToWide(info.version);
    if (!info.commit.empty())
        text += L" (" + Utf8ToWide(info.commit.substr(0, 7)) + L")";
    text += L"\n\n";
    text += Translate("Do you want to download and install the update?");
    return text;
}

UpdatePackage ChooseUpdatePackage(const UpdateInfo& info, bool installedCopy)
{
    // An installed copy with a setup URL gets the setup program; any copy without a zip URL gets
    // it too, even when its URL is empty; every other case gets the zip and its digest.
    if ((installedCopy && !info.installerUrl.empty()) || info.zipUrl.empty())
        return {info.installerUrl, info.installerSha256, true};
    return {info.zipUrl, info.zipSha256, false};
}

bool AskWithTaskDialog(HWND owner, const std::wstring& title, const std::wstring& text, bool* yes)
{
    // Only the version 6 common controls have it; the program's manifest
    // asks for them.
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    // The entry point is looked up at run time, so a comctl32 without it only makes this return
    // false.
    auto taskDialog = controls ? reinterpret_cast<TaskDialogIndirectFunction>(
                                     reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")))
                               : nullptr;
    if (!taskDialog)
        return false;
    std::wstring yesText = Translate("BTN_YES");
    std::wstring noText = Translate("BTN_NO");
    TASKDIALOG_BUTTON buttons[] = {{IDYES, yesText.c_str()}, {IDNO, noText.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Cancellation lets Escape close the dialog; the pressed value is then IDCANCEL, which is not
    // IDYES and so counts as No.
    config.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW | TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszContent = text.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = IDYES;
    int pressed = 0;
    // On failure pressed is never read, and false sends the caller to the message box.
    if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr)))
        return false;
    *yes = pressed == IDYES;
    return true;
}

bool AskWithMessageBox(HWND owner, const std::wstring& title, const std::wstring& text)
{
    return MessageBoxW(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ShowUpdateCheckResult(HWND mainWindow, const UpdateInfo* info, bool silent)
{
    if (!info || IsUpdateBusy())
        return;
    if (!info->error.empty()) {
        if (!silent)
            ShowCheckMessage(mainWindow, info->error, MB_ICONERROR);
        return;
    }
    if (info->available) {
        // Busy is set before the modal question, so a result dispatched while the question is open
        // is ignored by the check above.
        SetUpdateBusy(true);
        if (!OfferUpdate(mainWindow, *info))
            SetUpdateBusy(false);
        return;
    }
    if (silent)
        return;
    std::string none = TranslateToUtf8("No updates available. You are running the latest version.");
    SpeakUtf8String(none, true);
    ShowCheckMessage(mainWindow, none, MB_ICONINFORMATION);
}
