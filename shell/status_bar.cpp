/*
 * Creates the main window's three-part status bar and refreshes its texts from the playback
 * globals. The time comes from the video engine or from the active tempo processor, the volume
 * from gVolume, and the state text is built from pieces joined with " | ". UpdateStatusBar builds
 * all three texts and sets them in part order: time, volume, state. It does nothing before
 * CreateStatusBar and while an open or a playlist start is running.
 */
#include "shell/status_bar.h"

#include <commctrl.h>

#include <cmath>

#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "playback/media_open.h"
#include "playback/recording.h"
#include "playback/player_streams.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/transport.h"
#include "playback/video/video_engine.h"

HWND gStatusBar = nullptr;

namespace {

// Right edges of the parts in client pixels; -1 makes the last part reach the right edge.
constexpr int kStatusPartEdges[] = {200, 300, -1};

// Empty pieces are skipped so that no separator is doubled. Example: "Playing", then "" and "128
// kbps", gives "Playing | 128 kbps".
void AppendPiece(std::wstring& text, const std::wstring& piece)
{
    if (piece.empty())
        return;
    if (!text.empty())
        text += L" | ";
    text += piece;
}

}  // namespace

void CreateStatusBar(HWND mainWindow, HINSTANCE instance)
{
    gStatusBar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                 mainWindow, nullptr, instance, nullptr);
    if (gStatusBar) {
        // SB_SETPARTS takes a pointer to an int array, so the constants are copied into a writable
        // one.
        int edges[3] = {kStatusPartEdges[0], kStatusPartEdges[1], kStatusPartEdges[2]};
        SendMessageW(gStatusBar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    }
}

std::wstring BuildStatusTimeText()
{
    double position = 0.0;
    double length = 0.0;
    // Audio time is read only through an active tempo processor. Otherwise the length stays 0 and
    // the placeholder is shown.
    if (gMediaKind == MEDIA_VIDEO) {
        position = GetVideoPosition();
        length = GetVideoDuration();
    } else if (gOutputStream && gTempoProcessor && gTempoProcessor->IsActive()) {
        position = gTempoProcessor->GetPosition();
        length = gTempoProcessor->GetLength();
    }
    // Written as a negation so that a NaN length also gets the placeholder.
    if (!(length > 0.0))
        return L"--:-- / --:--";
    return FormatPlaybackTime(position) + L" / " + FormatPlaybackTime(length);
}

std::wstring BuildStatusVolumeText()
{
    wchar_t text[64];
    // Example: a gVolume of 0.755 gives lround(75.5) = 76, shown as "Vol: 76%" in the translated
    // label.
    swprintf(text, 64, L"%ls: %d%%", Translate("Vol"), static_cast<int>(std::lround(gVolume * 100.0f)));
    return text;
}

std::wstring BuildStatusStateText()
{
    std::wstring text;
    // For video, the state comes from the video engine alone, with no bitrate and no recording
    // mark.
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
    // A bitrate is shown only when it is positive. It is marked VBR with a leading "~" when the
    // tag stream reports a positive VBR attribute; for example, 192 becomes "~192 kbps VBR".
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
    // Skipping while an open or a playlist start runs keeps half-set state from being shown.
    if (!gStatusBar || gOpening || gPlayItemBusy)
        return;
    std::wstring time = BuildStatusTimeText();
    std::wstring state = BuildStatusStateText();
    std::wstring volume = BuildStatusVolumeText();
    SendMessageW(gStatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(time.c_str()));
    SendMessageW(gStatusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(volume.c_str()));
    SendMessageW(gStatusBar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(state.c_str()));
}
