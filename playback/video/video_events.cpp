#include "playback/video/video_events.h"

#include <cstring>

#include "foundation/app_window.h"
#include "foundation/window_messages.h"
#include "playback/video/video_engine.h"

std::atomic<int> gVideoLoadsPending{0};
std::atomic<bool> gVideoEndArmed{false};
std::atomic<bool> gVideoStopped{false};
std::atomic<unsigned> gVideoLoadCount{0};
std::atomic<unsigned> gVideoEventGeneration{0};

namespace {

constexpr double kWaitSeconds = 0.1;

// The one "next item" of a file: the end may be told both by eof-reached and
// by an end-file event. Armed only once the current load has started, so an
// end that arrives after the user has already loaded the next file belongs
// to the file being left.
void PostEndOfFile()
{
    // Read before the flag: a load disarms it before it counts itself.
    const unsigned load = gVideoLoadCount.load();
    if (!gVideoEndArmed.exchange(false))
        return;
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_TRACK_ENDED, kTrackEndedVideo, load);
}

void FileStarted()
{
    int pending = gVideoLoadsPending.load();
    while (pending > 0 && !gVideoLoadsPending.compare_exchange_weak(pending, pending - 1)) {
    }
    if (pending <= 1 && !gVideoStopped.load())
        gVideoEndArmed.store(true);
}

void PropertyChanged(const mpv_event_property& property)
{
    if (!property.name || !property.data)
        return;
    auto is = [&](const char* name, mpv_format format) {
        return property.format == format && std::strcmp(property.name, name) == 0;
    };
    auto flag = [&] { return *static_cast<const int*>(property.data) != 0; };
    auto number = [&] { return *static_cast<const double*>(property.data); };
    if (is("time-pos", MPV_FORMAT_DOUBLE)) {
        gVideoTimePos.store(number());
    } else if (is("duration", MPV_FORMAT_DOUBLE)) {
        gVideoDuration.store(number());
    } else if (is("pause", MPV_FORMAT_FLAG)) {
        gVideoPaused.store(flag());
    } else if (is("idle-active", MPV_FORMAT_FLAG)) {
        gVideoIdle.store(flag());
    } else if (is("eof-reached", MPV_FORMAT_FLAG)) {
        bool reached = flag();
        gVideoEofReached.store(reached);
        if (reached)
            PostEndOfFile();
    }
}

}  // namespace

bool HandleVideoEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_SHUTDOWN: gVideoEventsRunning.store(false); return false;
    case MPV_EVENT_START_FILE: FileStarted(); break;
    case MPV_EVENT_END_FILE:
        if (event.data && static_cast<const mpv_event_end_file*>(event.data)->reason == MPV_END_FILE_REASON_EOF)
            PostEndOfFile();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        if (event.data)
            PropertyChanged(*static_cast<const mpv_event_property*>(event.data));
        break;
    default: break;
    }
    return true;
}

DWORD WINAPI VideoEventThread(void* parameter)
{
    auto* context = static_cast<VideoEventThreadContext*>(parameter);
    auto current = [&] { return gVideoEventGeneration.load() == context->generation; };
    while (gVideoEventsRunning.load() && current()) {
        mpv_event* event = gMpvApi.wait_event(context->handle, kWaitSeconds);
        // A thread let go while it waited leaves the state to its successor.
        if (!current())
            break;
        if (!event || event->event_id == MPV_EVENT_NONE)
            continue;
        if (!HandleVideoEvent(*event))
            break;
    }
    delete context;
    return 0;
}
