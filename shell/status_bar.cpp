#include "shell/status_bar.h"

#include <commctrl.h>

#include <cmath>
#include <cwctype>

#include "foundation/localisation.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "playback/media_open.h"
#include "playback/playlist.h"
#include "playback/recording.h"
#include "playback/stream_globals.h"
#include "playback/tag_texts.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/transport.h"
#include "playback/video/video_engine.h"
#include "shell/app.h"
#include "shell/command_ids.h"

HWND gStatusBar = nullptr;
std::vector<std::wstring> gRecentFiles;

namespace {

constexpr int kStatusPartEdges[] = {200, 300, -1};
constexpr int kRecentCaptionChars = 64;

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

void AppendPiece(std::wstring& text, const std::wstring& piece)
{
    if (piece.empty())
        return;
    if (!text.empty())
        text += L" | ";
    text += piece;
}

bool CurrentEntry(std::wstring* entry)
{
    if (gCurrentIndex < 0 || gCurrentIndex >= static_cast<int>(gPlaylist.size()))
        return false;
    *entry = gPlaylist[static_cast<size_t>(gCurrentIndex)];
    return true;
}

}  // namespace

void CreateStatusBar(HWND mainWindow, HINSTANCE instance)
{
    gStatusBar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                 mainWindow, nullptr, instance, nullptr);
    if (gStatusBar) {
        int edges[3] = {kStatusPartEdges[0], kStatusPartEdges[1], kStatusPartEdges[2]};
        SendMessageW(gStatusBar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    }
}

std::wstring BuildStatusTimeText()
{
    double position = 0.0;
    double length = 0.0;
    if (gMediaKind == MEDIA_VIDEO) {
        position = GetVideoPosition();
        length = GetVideoDuration();
    } else if (gOutputStream && gTempoProcessor && gTempoProcessor->IsActive()) {
        position = gTempoProcessor->GetPosition();
        length = gTempoProcessor->GetLength();
    }
    if (!(length > 0.0))
        return L"--:-- / --:--";
    return FormatPlaybackTime(position) + L" / " + FormatPlaybackTime(length);
}

std::wstring BuildStatusVolumeText()
{
    wchar_t text[64];
    swprintf(text, 64, L"%ls: %d%%", Translate("Vol"), static_cast<int>(std::lround(gVolume * 100.0f)));
    return text;
}

std::wstring BuildStatusStateText()
{
    std::wstring text;
    if (gMediaKind == MEDIA_VIDEO) {
        if (IsVideoPlaying())
            AppendPiece(text, Translate("Playing"));
        else if (IsVideoPaused())
            AppendPiece(text, Translate("Paused"));
        else
            AppendPiece(text, Translate("Stopped"));
        if (gVideoShown)
            AppendPiece(text, Translate("Video"));
        return text;
    }
    if (!gOutputStream)
        return text;
    switch (BASS_ChannelIsActive(gOutputStream)) {
    case BASS_ACTIVE_STOPPED: AppendPiece(text, Translate("Stopped")); break;
    case BASS_ACTIVE_PLAYING: AppendPiece(text, Translate("Playing")); break;
    case BASS_ACTIVE_PAUSED: AppendPiece(text, Translate("Paused")); break;
    default: break;  // stalled, or paused by the device
    }
    int kbps = GetCurrentBitrateKbps();
    if (kbps > 0) {
        float vbr = 0.0f;
        bool isVbr = gTagStream && BASS_ChannelGetAttribute(gTagStream, BASS_ATTRIB_VBR, &vbr) && vbr > 0.0f;
        wchar_t bitrate[32];
        swprintf(bitrate, 32, isVbr ? L"~%d kbps VBR" : L"%d kbps", kbps);
        AppendPiece(text, bitrate);
    }
    if (gRecording)
        AppendPiece(text, Translate("REC"));
    return text;
}

void UpdateStatusBar()
{
    if (!gStatusBar || gOpening || gPlayItemBusy)
        return;
    std::wstring time = BuildStatusTimeText();
    std::wstring state = BuildStatusStateText();
    std::wstring volume = BuildStatusVolumeText();
    SendMessageW(gStatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(time.c_str()));
    SendMessageW(gStatusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(volume.c_str()));
    SendMessageW(gStatusBar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(state.c_str()));
}

std::wstring BuildWindowTitle()
{
    std::wstring title = gAppTitle;
    if (!gShowTitleInWindow)
        return title;
    std::wstring entry;
    bool haveEntry = CurrentEntry(&entry);
    if (gMediaKind == MEDIA_VIDEO) {
        std::wstring name = GetVideoMediaTitle();
        if (name.empty() && haveEntry)
            name = ExtractFileName(entry);
        if (!name.empty())
            title += L" - " + name;
        return title;
    }
    if (!haveEntry)
        return title;
    std::wstring text = GetTitleText();
    if (text.empty() || text == Translate("No title") || text == Translate("Nothing playing"))
        text = ExtractFileName(entry);
    if (!text.empty())
        title += L" - " + text;
    return title;
}

void UpdateWindowTitle()
{
    if (gMainWindow)
        SetWindowTextW(gMainWindow, BuildWindowTitle().c_str());
}

void AddRecentFile(const std::wstring& path)
{
    if (path.empty() || path.find(L"://") != std::wstring::npos)
        return;
    for (auto it = gRecentFiles.begin(); it != gRecentFiles.end(); ++it) {
        if (SameIgnoringCase(*it, path)) {
            gRecentFiles.erase(it);
            break;
        }
    }
    gRecentFiles.insert(gRecentFiles.begin(), path);
    if (gRecentFiles.size() > kMaxRecentFiles)
        gRecentFiles.resize(kMaxRecentFiles);
}

std::wstring RecentFileMenuLabel(size_t n, const std::wstring& path)
{
    std::wstring label = L"&" + std::to_wstring((n + 1) % 10) + L" ";
    // A single "&" would underline the next letter and vanish.
    for (wchar_t c : ExtractFileName(path)) {
        label += c;
        if (c == L'&')
            label += L'&';
    }
    return label;
}

void FillRecentFilesMenu(HMENU menuBar)
{
    HMENU fileMenu = menuBar ? GetSubMenu(menuBar, 0) : nullptr;
    if (!fileMenu)
        return;
    HMENU recent = nullptr;
    std::wstring translated = Translate("Recent &Files");
    int count = GetMenuItemCount(fileMenu);
    for (int i = 0; i < count && !recent; ++i) {
        HMENU sub = GetSubMenu(fileMenu, i);
        if (!sub)
            continue;
        wchar_t caption[kRecentCaptionChars + 1] = L"";
        GetMenuStringW(fileMenu, static_cast<UINT>(i), caption, kRecentCaptionChars + 1, MF_BYPOSITION);
        if (translated == caption || wcsstr(caption, L"Recent"))
            recent = sub;
    }
    if (!recent)
        return;
    while (GetMenuItemCount(recent) > 0)
        DeleteMenu(recent, 0, MF_BYPOSITION);
    if (gRecentFiles.empty()) {
        AppendMenuW(recent, MF_STRING | MF_GRAYED, 0, L"(Empty)");
        return;
    }
    for (size_t n = 0; n < gRecentFiles.size() && n < kMaxRecentFiles; ++n)
        AppendMenuW(recent, MF_STRING, IDM_RECENT_FIRST + n, RecentFileMenuLabel(n, gRecentFiles[n]).c_str());
}

void CopyTextToClipboard(HWND owner, const std::wstring& text)
{
    if (text.empty() || !OpenClipboard(owner))
        return;
    EmptyClipboard();
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* memory = GlobalLock(block)) {
            memcpy(memory, text.c_str(), bytes);
            GlobalUnlock(block);
            if (SetClipboardData(CF_UNICODETEXT, block))
                SpeakUtf8String(TranslateToUtf8("Song copied"), true);
            else
                GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}
