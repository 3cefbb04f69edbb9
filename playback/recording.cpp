/*
 * Records the played output stream to a file through BASS encoders. ToggleRecording picks a folder
 * and builds the name from the user's template: it expands the tokens, escapes stray '%', formats
 * with wcsftime and adds a " (n)" suffix when the name is taken. It starts an encoder of the
 * chosen format and falls back to WAV when MP3, OGG or FLAC fails to start. gRecording,
 * gRecordingEncoder and gRecordingStream are set together on success and cleared together by
 * ClearRecording. The encoder callbacks only post window messages, and their UI-thread handlers
 * ignore notices from an encoder that is no longer the running one.
 */
#include "playback/recording.h"

#include <shlobj.h>

#include <ctime>
#include <cwchar>

#include "foundation/localisation.h"
#include "foundation/app_window.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/encoder.h"
#include "playback/open_errors.h"
#include "playback/player_events.h"
#include "playback/player_streams.h"

bool gRecording = false;
DWORD gRecordingEncoder = 0;
DWORD gRecordingStream = 0;

namespace {

// BASS_UNICODE makes the path a wide string, and BASS_ENCODE_AUTOFREE frees the encoder along with
// its channel. FLAC and WAV also get BASS_ENCODE_FP_16BIT, so floating-point samples are written
// as 16-bit.
constexpr DWORD kUnicodeAutoFree = BASS_UNICODE | BASS_ENCODE_AUTOFREE;
constexpr DWORD kUnicodeAutoFree16 = kUnicodeAutoFree | BASS_ENCODE_FP_16BIT;
constexpr size_t kMaxNameChars = 256;
// Numbered names are tried from " (2)" up to " (9999)".
constexpr int kMaxNameTries = 9999;
constexpr wchar_t kDefaultTemplate[] = L"%Y-%m-%d_%H-%M-%S";

// A template token in braces and the strftime conversion that replaces it.
struct Token {
    const wchar_t* token;
    const wchar_t* conversion;
};
// Replaced in this order.
const Token kTokens[] = {
    {L"{ann\u00E9e}", L"%Y"}, {L"{annee}", L"%Y"},   {L"{mois}", L"%m"},   {L"{jour}", L"%d"},  {L"{heure}", L"%H"},
    {L"{minute}", L"%M"},     {L"{seconde}", L"%S"}, {L"{year}", L"%Y"},   {L"{month}", L"%m"}, {L"{day}", L"%d"},
    {L"{hour}", L"%H"},       {L"{min}", L"%M"},     {L"{second}", L"%S"}, {L"{sec}", L"%S"},
};

// The extension of a recording format's files.
const wchar_t* RecordingExtension(int format, bool wavFallback)
{
    // Format 1 is MP3, 2 is OGG and 3 is FLAC, and any other value gives WAV; the fallback always
    // gives WAV.
    if (wavFallback)
        return L".wav";
    switch (format) {
    case 1: return L".mp3";
    case 2: return L".ogg";
    case 3: return L".flac";
    default: return L".wav";
    }
}

// A '%' not followed by a conversion the C library knows would end the
// program inside wcsftime: such a '%' stays a plain character.
std::wstring SafeForStrftime(const std::wstring& text)
{
    // A '%' is kept only when the next character, after an optional '#' flag, is in this set.
    // "Take %5" becomes "Take %%5", and "%#d" and "%%" stay as they are.
    static const wchar_t kKnown[] = L"aAbBcdHIjmMpSUwWxXyYzZ%";
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            out += text[i];
            continue;
        }
        size_t k = i + 1;
        if (k < text.size() && text[k] == L'#')
            ++k;
        if (k < text.size() && wcschr(kKnown, text[k])) {
            // Copies the '%', any '#' and the conversion character, then moves i onto the
            // conversion so the loop continues after it.
            out.append(text, i, k - i + 1);
            i = k;
        } else {
            out += L"%%";
        }
    }
    return out;
}

std::wstring RecordingFolder()
{
    // The user's folder comes first, then My Music, then the current directory. When all of them
    // fail the result is empty and the file name is used alone.
    if (!gRecordingPath.empty())
        return gRecordingPath;
    wchar_t music[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYMUSIC, nullptr, SHGFP_TYPE_CURRENT, music)))
        return music;
    wchar_t current[MAX_PATH] = {};
    DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    // A return of MAX_PATH or more means the buffer was too small, which counts as failure here.
    return n > 0 && n < MAX_PATH ? std::wstring(current, n) : std::wstring();
}

std::wstring RecordingPathIn(const std::wstring& folder, bool wavFallback)
{
    std::wstring path = folder;
    // A separator is added only when the folder lacks one, so both "C:\Rec" and "C:\Rec\" give
    // "C:\Rec\name".
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    return FreeRecordingPath(path + BuildRecordingFileName(wavFallback));
}

// The encoder's writer thread: only posts.
void CALLBACK RecordingEndedNotice(HENCODE encoder, int reason, void*)
{
    // The encoder handle and the end reason travel in wParam and lParam for HandleRecordingEnded.
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_RECORDING_ENDED, encoder, reason);
}

// The mixing thread, at the first block a stalled disk made the encoder
// drop: only posts.
void CALLBACK RecordingLosingAudioNotice(HENCODE encoder, void*)
{
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_RECORDING_LOSING_AUDIO, encoder, 0);
}

void ClearRecording()
{
    gRecording = false;
    gRecordingEncoder = 0;
    gRecordingStream = 0;
}

// The encoder is stopped before the globals are cleared, then the user is told and the player is
// refreshed.
void EndRecording()
{
    if (gRecordingEncoder)
        BASS_Encode_Stop(gRecordingEncoder);
    ClearRecording();
    SpeakWide(Translate("Recording stopped"), true);
    PostPlayerChanged();
}

HENCODE StartEncoderOfFormat(int format, DWORD stream, const std::wstring& path)
{
    // The bitrate goes into the encoder options: 192 gives "--preset cbr 192" for MP3 and
    // "--bitrate 192" for OGG. FLAC and WAV take no bitrate.
    char options[64];
    switch (format) {
    case 1:
        snprintf(options, sizeof options, "--preset cbr %d", gRecordingBitrate);
        return BASS_Encode_MP3_StartFile(stream, options, kUnicodeAutoFree, path.c_str());
    case 2:
        snprintf(options, sizeof options, "--bitrate %d", gRecordingBitrate);
        return BASS_Encode_OGG_StartFile(stream, options, kUnicodeAutoFree, path.c_str());
    case 3: return BASS_Encode_FLAC_StartFile(stream, nullptr, kUnicodeAutoFree16, path.c_str());
    default: return BASS_Encode_StartPCMFile(stream, kUnicodeAutoFree16, path.c_str());
    }
}

}  // namespace

std::wstring ExpandRecordingTemplate(const std::wstring& text)
{
    // The search resumes after the inserted conversion, so "{year}-{month}" becomes "%Y-%m" in one
    // pass per token.
    std::wstring out = text;
    for (const Token& t : kTokens) {
        const size_t length = wcslen(t.token);
        const size_t inserted = wcslen(t.conversion);
        for (size_t at = out.find(t.token); at != std::wstring::npos; at = out.find(t.token, at + inserted))
            out.replace(at, length, t.conversion);
    }
    return out;
}

std::wstring BuildRecordingFileName(bool wavFallback)
{
    time_t now = time(nullptr);
    tm local{};
    localtime_s(&local, &now);
    wchar_t name[kMaxNameChars] = {};
    std::wstring format = SafeForStrftime(ExpandRecordingTemplate(gRecordingTemplate));
    // Too long (or empty): the default pattern still gives a usable name.
    if (format.empty() || wcsftime(name, kMaxNameChars, format.c_str(), &local) == 0)
        wcsftime(name, kMaxNameChars, kDefaultTemplate, &local);
    return std::wstring(name) + RecordingExtension(gRecordingFormat, wavFallback);
}

std::wstring FreeRecordingPath(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return path;
    // The number is inserted where the extension that GetFileExtension reports begins.
    const size_t dot = path.size() - GetFileExtension(path).size();
    for (int n = 2; n <= kMaxNameTries; ++n) {
        std::wstring candidate = path.substr(0, dot) + L" (" + std::to_wstring(n) + L")" + path.substr(dot);
        if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES)
            return candidate;
    }
    // When every numbered name up to 9999 exists, the original, existing path is returned.
    return path;
}

void ToggleRecording()
{
    if (gRecording) {
        EndRecording();
        return;
    }
    // A video plays in the video engine, which gives the player no stream.
    if (!gOutputStream) {
        SpeakWide(Translate("Nothing to record"), true);
        return;
    }
    // Only the last folder level is created; when the folder already exists CreateDirectoryW just
    // fails, and the result is not checked.
    std::wstring folder = RecordingFolder();
    if (!folder.empty())
        CreateDirectoryW(folder.c_str(), nullptr);
    BASS_CHANNELINFO info{};
    // A stream that cannot report its channel info is not recorded.
    if (!BASS_ChannelGetInfo(gOutputStream, &info)) {
        SpeakWide(Translate("Cannot get stream info"), true);
        return;
    }
    // The stream is captured now, because gOutputStream may change during the message box below.
    DWORD stream = gOutputStream;
    HENCODE encoder = StartEncoderOfFormat(gRecordingFormat, stream, RecordingPathIn(folder, false));
    // The fallback applies only to formats 1 to 3; a failing WAV start goes straight to the error
    // box.
    if (!encoder && gRecordingFormat >= 1 && gRecordingFormat <= 3) {
        static const char* const kFallbackTexts[] = {
            "MP3 encoding failed.\nFalling back to WAV format.",
            "OGG encoding failed.\nFalling back to WAV format.",
            "FLAC encoding failed.\nFalling back to WAV format.",
        };
        ShowPlayerMessageBox(Translate(kFallbackTexts[gRecordingFormat - 1]), MB_ICONWARNING);
        // The box ran a message loop: another item may be playing by now.
        stream = gOutputStream;
        if (!stream) {
            SpeakWide(Translate("Nothing to record"), true);
            return;
        }
        // The name is rebuilt with wavFallback set, so the fallback file gets ".wav" and its own
        // free name.
        encoder = StartEncoderOfFormat(0, stream, RecordingPathIn(folder, true));
    }
    if (!encoder) {
        wchar_t text[256];
        // BASS_ErrorGetCode reports the failure of the last encoder start attempted.
        swprintf(text, 256, Translate("Failed to start recording (error %d)"), BASS_ErrorGetCode());
        ShowPlayerMessageBox(text, MB_ICONERROR);
        return;
    }
    // The end and loss notices are registered on the new encoder before it is published in the
    // globals; their handlers compare handles, so notices from an earlier encoder are ignored.
    velmora::audio::SetEncoderEndNotify(encoder, RecordingEndedNotice, nullptr);
    velmora::audio::SetEncoderLossNotify(encoder, RecordingLosingAudioNotice, nullptr);
    gRecordingEncoder = encoder;
    gRecordingStream = stream;
    gRecording = true;
    SpeakWide(Translate("Recording started"), true);
    PostPlayerChanged();
}

void StopRecording()
{
    // Silent when nothing is recording, unlike ToggleRecording, which would start a recording.
    if (gRecording && gRecordingEncoder)
        EndRecording();
}

void FinishRecordingOfStream(DWORD stream)
{
    // A zero stream never matches, so freeing an unrelated or empty stream leaves the recording
    // alone.
    if (!stream || stream != gRecordingStream || !gRecording)
        return;
    EndRecording();
}

void HandleRecordingEnded(DWORD encoder, int reason)
{
    if (!gRecording || encoder != gRecordingEncoder)
        return;  // already stopped, or a recording since replaced
    // The encoder has already ended by itself, so only the state is cleared; BASS_Encode_Stop is
    // not called as in EndRecording.
    ClearRecording();
    // A write failure gets a message naming the disk, and every other reason gets the plain one.
    if (reason == velmora::audio::ENCODER_WRITE_FAILED)
        SpeakWide(Translate("Recording stopped: the file cannot be written, the disk may be full"), true);
    else
        SpeakWide(Translate("Recording stopped"), true);
    PostPlayerChanged();
}

void HandleRecordingLosingAudio(DWORD encoder)
{
    // Only speaks: the recording keeps running with the dropped audio missing.
    if (gRecording && encoder == gRecordingEncoder)
        SpeakWide(Translate("Recording is losing audio: the disk is too slow"), true);
}
