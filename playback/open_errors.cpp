/*
 * Turns an audio library error code from a failed open into an English reason key, wraps the
 * translated reason in the box text with the file name or shortened URL, and shows it through
 * ShowPlayerMessageBox, which a test hook can intercept.
 */
#include "playback/open_errors.h"

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "playback/video/video_engine.h"

namespace {

// A longer URL shows only its first 100 characters followed by "..."; one of exactly 100 shows
// whole.
constexpr size_t kShownUrlChars = 100;
PlayerMessageBoxHook gHook = nullptr;  // set by tests only; UI thread

}  // namespace

// Unlisted codes, including 0, give "Unknown error."; each text is a key for Translate.
const char* FileOpenErrorReason(int code)
{
    switch (code) {
    case BASS_ERROR_MEM: return "Out of memory.";
    case BASS_ERROR_FILEOPEN: return "Could not open the file.";
    case BASS_ERROR_FORMAT: return "Unsupported sample format.";
    case BASS_ERROR_NO3D: return "3D sound is not available.";
    case BASS_ERROR_FILEFORM: return "Unsupported file format.";
    case BASS_ERROR_CODEC: return "Required codec is not available.";
    default: return "Unknown error.";
    }
}

// Unlisted codes give "Could not open stream."
const char* UrlOpenErrorReason(int code)
{
    switch (code) {
    case BASS_ERROR_FILEOPEN: return "Could not connect to URL.";
    case BASS_ERROR_FORMAT: return "Unsupported sample format.";
    case BASS_ERROR_SSL: return "SSL/HTTPS not supported.";
    case BASS_ERROR_NONET: return "No internet connection.";
    case BASS_ERROR_TIMEOUT: return "Connection timed out.";
    case BASS_ERROR_FILEFORM: return "Unsupported stream format. Check bass_aac.dll is in lib folder.";
    case BASS_ERROR_CODEC: return "Required codec is not available.";
    default: return "Could not open stream.";
    }
}

// Translate may hand back one per-thread buffer for keys without a
// translation: each text is copied before the next lookup.
std::wstring BuildFileOpenErrorText(const std::wstring& path, int code)
{
    std::wstring text = Translate("Cannot play file:");
    text += L"\n" + ExtractFileName(path) + L"\n\n";
    text += Translate(FileOpenErrorReason(code));
    return text;
}

std::wstring BuildUrlOpenErrorText(const std::wstring& url, int code)
{
    // For example a 150-character URL becomes its first 100 characters plus "...", 103 in all.
    std::wstring shown = url.size() > kShownUrlChars ? url.substr(0, kShownUrlChars) + L"..." : url;
    std::wstring text = Translate("Cannot play URL:");
    text += L"\n" + shown + L"\n\n";
    text += Translate("Error: ");
    text += Translate(UrlOpenErrorReason(code));
    text += L" (";
    text += Translate("code ");
    // The raw code is appended after the reason, so even the default text still identifies the
    // error.
    text += std::to_wstring(code) + L")";
    return text;
}

std::wstring BuildVideoMissingText(const std::wstring& path)
{
    std::wstring text = Translate("Cannot play video file:");
    text += L"\n" + ExtractFileName(path) + L"\n\n";
    text += Translate("The video playback engine could not be loaded. Please reinstall Velmora.");
    // The detail line appears only when the video engine recorded an error.
    if (!gVideoEngineError.empty())
        text += L"\n\n(Technical detail: " + gVideoEngineError + L")";
    return text;
}

int ShowPlayerMessageBox(const std::wstring& text, UINT flags)
{
    // With a hook set no window opens and the hook's return value replaces the box's result.
    if (gHook)
        return gHook(text, flags);
    return MessageBoxW(GetMessageBoxOwner(), text.c_str(), gAppTitle, flags);
}

void SetPlayerMessageBoxHook(PlayerMessageBoxHook hook) { gHook = hook; }
