/*
 * Carries out the Video menu's commands through the single-call wrappers and then speaks what the
 * player now reports. The only state kept here is the aspect index, a place in a fixed cycle, so
 * the label spoken always matches the value just set. Audio and subtitle cycling leave the choice
 * to the player and read back whichever track became current.
 */
#include "playback/video/video_controls.h"

#include <cinttypes>
#include <cstdio>

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "playback/video/video_calls.h"
#include "playback/video/video_engine.h"

int gVideoAspectIndex = 0;

namespace {

struct AspectStep {
    const char* value;  // "-1" is the video's own aspect
    const char* label;
};
constexpr AspectStep kAspectCycle[] = {
    {"-1", "Auto"}, {"4:3", "4:3"}, {"16:9", "16:9"}, {"16:10", "16:10"}, {"2.35:1", "2.35:1"},
};
// Five steps: the modulo in CycleAspectRatio wraps index 4 (2.35:1) back to 0 (Auto).
constexpr int kAspectSteps = sizeof kAspectCycle / sizeof kAspectCycle[0];

// A translated label followed by the player's own text.
void SpeakLabelled(const char* label, const std::string& value)
{
    SpeakUtf8String(TranslateToUtf8(label) + value, true);
}

// The title of the current track of that kind, else its language.
bool CurrentTrackName(const char* kind, std::string* name)
{
    std::string prefix = std::string("current-tracks/") + kind + "/";
    // Tries the title first and the language only when the title cannot be read; false when
    // neither can, as when no track of that kind is current.
    return ReadVideoText((prefix + "title").c_str(), name) || ReadVideoText((prefix + "lang").c_str(), name);
}

}  // namespace

void CycleAspectRatio()
{
    if (!gMpvHandle)
        return;
    // From 0 the first press gives 1 and sets 4:3; from 4 it wraps to 0 and sets Auto.
    gVideoAspectIndex = (gVideoAspectIndex + 1) % kAspectSteps;
    const AspectStep& step = kAspectCycle[gVideoAspectIndex];
    SetVideoText("video-aspect-override", step.value);
    SpeakLabelled("Aspect: ", step.label);
}

void CycleAudioTrack()
{
    if (!gMpvHandle)
        return;
    SendVideoCommand({"cycle", "audio"});
    std::string name;
    if (CurrentTrackName("audio", &name))
        SpeakLabelled("Audio: ", name);
}

void CycleSubtitles()
{
    if (!gMpvHandle)
        return;
    SendVideoCommand({"cycle", "sub"});
    std::string name;
    int64_t id = 0;
    if (CurrentTrackName("sub", &name)) {
        SpeakLabelled("Subtitle: ", name);
    } else if (ReadVideoInt64("current-tracks/sub/id", &id)) {
        // A track with neither title nor language is still a track: name it
        // by its number rather than claim subtitles are off.
        SpeakLabelled("Subtitle: ", std::to_string(id));
    } else {
        SpeakUtf8String(TranslateToUtf8("Subtitles off"), true);
    }
}

bool LoadSubtitleFile(const std::wstring& path)
{
    if (!gMpvHandle)
        return false;
    std::string utf8 = WideToUtf8(path);
    // Only a 0 result from the library counts as loaded; any negative result is reported as a
    // failure.
    bool loaded = SendVideoCommand({"sub-add", utf8.c_str()}) == 0;
    SpeakUtf8String(TranslateToUtf8(loaded ? "Subtitle loaded" : "Failed to load subtitle"), true);
    return loaded;
}

void SelectSubtitleTrack(int n)
{
    if (!gMpvHandle)
        return;
    if (n <= 0) {
        SetVideoText("sid", "no");
        SpeakUtf8String(TranslateToUtf8("Subtitles off"), true);
        return;
    }
    int64_t count = 0;
    if (!ReadVideoInt64("track-list/count", &count))
        return;
    // Only subtitle entries count toward n: with entries video, audio, sub, sub and n = 2, seen
    // reaches 2 at index 3, and that entry is selected.
    int seen = 0;
    for (int64_t i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "track-list/%" PRId64 "/type", i);
        std::string type;
        if (!ReadVideoText(name, &type) || type != "sub" || ++seen < n)
            continue;
        snprintf(name, sizeof name, "track-list/%" PRId64 "/id", i);
        int64_t id = 0;
        // An unreadable count or id, or an n larger than the number of subtitle tracks, leaves the
        // selection unchanged and says nothing.
        if (!ReadVideoInt64(name, &id))
            return;
        char value[32];
        snprintf(value, sizeof value, "%" PRId64, id);
        SetVideoText("sid", value);
        return;
    }
}

void TakeScreenshot()
{
    if (!gMpvHandle)
        return;
    // Only a picture the player says it took is reported as saved.
    bool saved = SendVideoCommand({"screenshot"}) == 0;
    SpeakUtf8String(TranslateToUtf8(saved ? "Screenshot saved" : "Failed to take screenshot"), true);
}
