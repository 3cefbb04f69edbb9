/*
 * Installs a downloaded package whose digest has been checked. A setup program is started with
 * /SILENT. An archive is handed to a batch script that runs once this process has ended. Before
 * either, the package is reopened through OpenFileMatchingSha256 and held open until the installer
 * or the script has started; then the main window is asked to close. The script receives all of
 * its paths and values only through prefixed environment variables, built by
 * MakeUpdateScriptVariables and placed into the child's environment by BuildEnvironment.
 */
#include "online/update_install.h"

#include <shellapi.h>

#include <vector>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/text_files.h"
#include "online/file_digest.h"
#include "online/update_download.h"

namespace {

// Inherited entries that start with this prefix, in any letter case, are dropped, so only the
// values set here reach the script.
constexpr wchar_t kVariablePrefix[] = L"VELMORA_UPDATE_";

// Every line ends in CR LF. Only variables are expanded here, and every
// expansion that names a path stands inside double quotes.
const char* const kScriptLines[] = {
    "@echo off",
    "setlocal DisableDelayedExpansion",
    "echo Updating Velmora...",
    "rem Wait until the program that started this script has ended.",
    "\"%VELMORA_UPDATE_POWERSHELL%\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \"Wait-Process -Id "
    "$env:VELMORA_UPDATE_PID -Timeout 60 -ErrorAction SilentlyContinue; if (Get-Process -Id $env:VELMORA_UPDATE_PID "
    "-ErrorAction SilentlyContinue) { exit 1 }; exit 0\"",
    "if errorlevel 1 goto failed",
    "\"%VELMORA_UPDATE_TIMEOUT%\" /t 2 /nobreak > nul",
    "if exist \"%VELMORA_UPDATE_TEMP%\" rmdir /s /q \"%VELMORA_UPDATE_TEMP%\"",
    "rem Unpack only the archive whose digest is the published one, held open meanwhile.",
    "\"%VELMORA_UPDATE_POWERSHELL%\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \"$ErrorActionPreference "
    "= 'Stop'; $f = [System.IO.File]::Open($env:VELMORA_UPDATE_ZIP, 'Open', 'Read', 'Read'); try { $h = "
    "[System.BitConverter]::ToString([System.Security.Cryptography.SHA256]::Create().ComputeHash($f)).Replace('-', "
    "''); if ($h -ne $env:VELMORA_UPDATE_SHA256) { exit 1 }; Expand-Archive -LiteralPath $env:VELMORA_UPDATE_ZIP "
    "-DestinationPath $env:VELMORA_UPDATE_TEMP -Force } catch { exit 1 } finally { $f.Close() }; exit 0\"",
    "if errorlevel 1 goto failed",
    "if not exist \"%VELMORA_UPDATE_TEMP%\\%VELMORA_UPDATE_EXE%\" goto failed",
    "\"%VELMORA_UPDATE_XCOPY%\" /s /y /q \"%VELMORA_UPDATE_TEMP%\\*\" \"%VELMORA_UPDATE_DIR%\\\"",
    "if errorlevel 1 goto failed",
    "rmdir /s /q \"%VELMORA_UPDATE_TEMP%\"",
    "del \"%VELMORA_UPDATE_ZIP%\"",
    "start \"\" \"%VELMORA_UPDATE_DIR%\\%VELMORA_UPDATE_EXE%\"",
    "goto done",
    ":failed",
    "echo The update failed; Velmora is left as it was.",
    "if exist \"%VELMORA_UPDATE_TEMP%\" rmdir /s /q \"%VELMORA_UPDATE_TEMP%\"",
    "start \"\" \"%VELMORA_UPDATE_DIR%\\%VELMORA_UPDATE_EXE%\"",
    ":done",
    "del \"%~f0\"",
};

// Falls back to the usual system folder when the call fails or the path would not fit.
std::wstring SystemFolder()
{
    wchar_t path[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    return (n > 0 && n < MAX_PATH) ? std::wstring(path, n) : std::wstring(L"C:\\Windows\\System32");
}

std::wstring ExecutablePath()
{
    // A buffer of 32768 characters, enough for an extended-length path.
    std::vector<wchar_t> path(32768);
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), n);
}

// This process's environment without any VELMORA_UPDATE_* entry, then the
// given variables, as a block for CreateProcessW.
std::vector<wchar_t> BuildEnvironment(const ScriptVariables& variables)
{
    std::vector<wchar_t> block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        // The block holds NUL-ended entries and is ended by an empty one; each entry that is kept
        // is copied with its own NUL.
        for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
            if (StartsWithIgnoringCase(entry, kVariablePrefix))
                continue;
            block.insert(block.end(), entry, entry + wcslen(entry) + 1);
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : variables) {
        // Each variable becomes one name=value entry with its own terminator.
        std::wstring entry = name + L"=" + value;
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    // This extra NUL after the last entry's terminator ends the block.
    block.push_back(L'\0');
    return block;
}

void ShowUpdateError(const char* text)
{
    ShowUpdateMessage(GetMessageBoxOwner(), text, "Update Error", MB_OK | MB_ICONERROR);
}

// The downloaded package, held open so that it cannot change between its
// check and its use; INVALID_HANDLE_VALUE, once told to the user, when it is
// missing or no longer matches its digest (then it is not kept).
HANDLE OpenCheckedPackage(const std::wstring& path)
{
    if (!IsExistingFile(path)) {
        ShowUpdateError("Update file not found. The download may have failed.");
        return INVALID_HANDLE_VALUE;
    }
    // gUpdateSha256 was set when the download started, so a mismatch now means the file has
    // changed since its check.
    HANDLE held = OpenFileMatchingSha256(path, gUpdateSha256, false);
    if (held == INVALID_HANDLE_VALUE) {
        DeleteFileW(path.c_str());
        // Reported with the same box as a failed download, not the update-error box.
        ShowUpdateMessage(GetMessageBoxOwner(), "Failed to download update.", "Error", MB_OK | MB_ICONERROR);
    }
    return held;
}

void InstallSetupProgram()
{
    std::wstring setup = GetUpdateInstallerPath();
    HANDLE held = OpenCheckedPackage(setup);
    if (held == INVALID_HANDLE_VALUE)
        return;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC makes ShellExecuteExW finish starting the setup before it returns, so the package
    // can be released right after. FLAG_NO_UI leaves errors to the box below.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = gMainWindow;
    info.lpVerb = L"open";
    info.lpFile = setup.c_str();
    info.lpParameters = L"/SILENT";
    info.nShow = SW_SHOWNORMAL;
    // A hInstApp value above 32 means the launch succeeded.
    bool started = ShellExecuteExW(&info) && reinterpret_cast<INT_PTR>(info.hInstApp) > 32;
    // The package stays held until the setup has started, so it is the same file as the one
    // checked.
    CloseHandle(held);
    if (!started) {
        ShowUpdateError("Failed to launch installer.");
        return;
    }
    // Closing lets the setup work while this process is gone.
    PostMessageW(gMainWindow, WM_CLOSE, 0, 0);
}

void InstallArchive()
{
    std::wstring zip = GetUpdateZipPath();
    HANDLE held = OpenCheckedPackage(zip);
    if (held == INVALID_HANDLE_VALUE)
        return;
    // The script waits for this process to end, so the window is closed below only once the script
    // has started.
    HANDLE script = LaunchUpdateScript(GetExecutableFolder(), MakeUpdateScriptVariables(zip, gUpdateSha256));
    CloseHandle(held);
    if (!script) {
        ShowUpdateError("Failed to launch update script.");
        return;
    }
    CloseHandle(script);
    PostMessageW(gMainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

// Joins kScriptLines with CR LF. The script quotes every path it expands and never puts one on its
// own command line. It waits up to 60 s for the program's process to end and rejects an archive
// whose hex digest differs from the one passed in. It requires the program's executable among the
// unpacked files before it copies them over the program folder. It restarts the program after a
// failure as well, and in every case deletes itself last.
std::string BuildUpdateScript()
{
    std::string text;
    for (const char* line : kScriptLines)
        text += std::string(line) + "\r\n";
    return text;
}

ScriptVariables MakeUpdateScriptVariables(const std::wstring& zipPath, const std::string& sha256)
{
    // The unpack folder update_temp lies inside the program folder; the script removes it both
    // before and after unpacking.
    std::wstring folder = GetExecutableFolder();
    std::wstring system = SystemFolder();
    return {
        {L"VELMORA_UPDATE_ZIP", zipPath},
        {L"VELMORA_UPDATE_TEMP", JoinPath(folder, L"update_temp")},
        {L"VELMORA_UPDATE_DIR", folder},
        {L"VELMORA_UPDATE_EXE", ExtractFileName(ExecutablePath())},
        {L"VELMORA_UPDATE_PID", std::to_wstring(GetCurrentProcessId())},
        {L"VELMORA_UPDATE_SHA256", Utf8ToWide(sha256)},
        {L"VELMORA_UPDATE_POWERSHELL", system + L"\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {L"VELMORA_UPDATE_XCOPY", system + L"\\xcopy.exe"},
        {L"VELMORA_UPDATE_TIMEOUT", system + L"\\timeout.exe"},
    };
}

HANDLE LaunchUpdateScript(const std::wstring& folder, const ScriptVariables& variables)
{
    // update.bat is rewritten in the target folder, and its own last line deletes it.
    if (!ReplaceFileWithBytes(JoinPath(folder, L"update.bat"), BuildUpdateScript()))
        return nullptr;
    // The script is named relative to its working directory, so no path
    // ever stands on the interpreter's command line, where it would expand.
    std::wstring interpreter = SystemFolder() + L"\\cmd.exe";
    // /d skips AutoRun commands, and /c runs the script and then exits.
    std::wstring commandLine = L"\"" + interpreter + L"\" /d /c update.bat";
    std::vector<wchar_t> environment = BuildEnvironment(variables);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    // Hidden, together with CREATE_NO_WINDOW below.
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    // The block holds wide characters, which CREATE_UNICODE_ENVIRONMENT declares. The working
    // directory is the folder, where the bare name update.bat resolves.
    if (!CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                        &process))
        return nullptr;
    // Only the process handle is returned, and the caller closes it; on any failure the result is
    // null.
    CloseHandle(process.hThread);
    return process.hProcess;
}

bool IsFolderWritable(const std::wstring& folder)
{
    // The process id keeps two running instances from probing the same name.
    std::wstring probe = JoinPath(folder, L"velmora-write-check-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
    // CREATE_NEW fails instead of opening an existing file, and DELETE_ON_CLOSE removes the probe
    // when its handle closes, so a successful probe leaves nothing behind.
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

void InstallDownloadedUpdate()
{
    // Chooses by the kind of package recorded when the download started.
    if (gUpdateIsInstaller)
        InstallSetupProgram();
    else
        InstallArchive();
}
