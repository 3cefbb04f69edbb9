/*
 * Builds the main window's title from gAppTitle and, when the title setting is on, from what
 * plays. For video it uses the engine's media title, else the file name of the current playlist
 * entry. For audio it uses the tag title text, unless that is empty or one of the placeholder
 * texts, and then the file name. UpdateWindowTitle sets the title once the main window exists.
 */
#include "shell/window_title.h"

#include <windows.h>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "playback/media_open.h"
#include "playback/playlist.h"
#include "playback/tags/tag_texts.h"
#include "playback/video/video_engine.h"
#include "shell/app.h"

namespace {

// Fails for any index outside the playlist, which includes -1 and an empty playlist.
bool CurrentEntry(std::wstring* entry)
{
    if (gCurrentIndex < 0 || gCurrentIndex >= static_cast<int>(gPlaylist.size()))
        return false;
    *entry = gPlaylist[static_cast<size_t>(gCurrentIndex)];
    return true;
}

}  // namespace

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
    // Nothing open (a failed open, a stopped stream): nothing is named.
    if (!haveEntry || !gOutputStream)
        return title;
    std::wstring text = GetTitleText();
    // The placeholders are compared in their translated form.
    if (text.empty() || text == Translate("No title") || text == Translate("Nothing playing"))
        text = ExtractFileName(entry);
    if (!text.empty())
        title += L" - " + text;
    return title;
}

void UpdateWindowTitle()
{
    // Before the main window exists, nothing is set.
    if (gMainWindow)
        SetWindowTextW(gMainWindow, BuildWindowTitle().c_str());
}
