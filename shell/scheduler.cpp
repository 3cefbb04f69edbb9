#include "shell/scheduler.h"

#include <climits>
#include <ctime>
#include <map>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/log.h"
#include "foundation/speech_queue.h"
#include "foundation/window_messages.h"
#include "playback/playlist.h"
#include "playback/recording.h"
#include "playback/transport.h"
#include "playback/volume.h"
#include "shell/main_window.h"
#include "shell/playlist_manager.h"
#include "shell/schedule_rules.h"

int gScheduleStopAction = STOP_BOTH;
bool gSchedulerMuted = false;

namespace {

// Occurrences that ran although the database could not record it: event id
// -> the scheduled time that ran. Without it a failed write would start the
// same occurrence again at every check. UI thread.
std::map<int, int64_t> sRanWithoutRecord;

bool AlreadyRan(const ScheduledEvent& event)
{
    auto found = sRanWithoutRecord.find(event.id);
    return found != sRanWithoutRecord.end() && found->second >= event.scheduled_time;
}

void Start(const ScheduledEvent& event)
{
    ReplacePlaylist({event.source_path});
    // An open Playlist Manager must not go on showing the old list, even
    // when the new entry fails to open.
    NotifyPlaylistManager();
    if (event.action == SCHEDULE_RECORDING) {
        gSchedulerMuted = true;
        SetMuted(true, false);
    }
    PlayPlaylistItem(0, true);
    if (event.action != SCHEDULE_PLAYBACK && !gRecording)
        ToggleRecording();
    if (event.duration > 0) {
        gScheduleStopAction = event.stop_action;
        // SetTimer's longest wait is a little under 25 days.
        UINT ms = event.duration >= INT_MAX / 60000 ? static_cast<UINT>(INT_MAX)
                                                    : static_cast<UINT>(event.duration) * 60000u;
        SetTimer(gMainWindow, TIMER_SCHEDULE_END, ms, nullptr);
    }
}

void MoveToNextTime(const ScheduledEvent& event, int64_t now)
{
    bool written = event.repeat_type == 0
                       ? DbSetScheduledEventEnabled(event.id, false)
                       : DbSetScheduledEventTime(event.id,
                                                 NextScheduledTime(event.scheduled_time, event.repeat_type, now));
    if (!written)
        LogFormat("Scheduler", "could not store the next time of event %d", event.id);
}

}  // namespace

void CheckScheduledEvents()
{
    std::vector<ScheduledEvent> due = DbListDueScheduledEvents();
    bool ran = false;
    for (const ScheduledEvent& event : due) {
        if (AlreadyRan(event))
            continue;
        ran = true;
        int64_t now = static_cast<int64_t>(time(nullptr));
        if (!DbSetScheduledEventLastRun(event.id, now)) {
            LogFormat("Scheduler", "could not record the run of event %d; remembered until restart", event.id);
            sRanWithoutRecord[event.id] = event.scheduled_time;
        }
        if (event.action >= SCHEDULE_PLAYBACK && event.action <= SCHEDULE_BOTH)
            Start(event);
        SpeakWideString(std::wstring(Translate("Scheduled event:")) + L" " + event.name, true);
        MoveToNextTime(event, now);
    }
    if (ran && gSchedulerDialog)
        PostMessageW(gSchedulerDialog, MSG_SCHEDULE_CHANGED, 0, 0);
}

void EndScheduledEvent()
{
    if (gSchedulerMuted) {
        gSchedulerMuted = false;
        // As the mute key would, so the sound really comes back (the legacy
        // volume attribute, a video's own mute); nothing is said.
        SetMuted(false, false);
    }
    switch (gScheduleStopAction) {
    case STOP_BOTH:
        StopPlayback();
        if (gRecording)
            StopRecording();
        SpeakUtf8String(TranslateToUtf8("Scheduled event ended"), true);
        break;
    case STOP_PLAYBACK_ONLY:
        StopPlayback();
        SpeakUtf8String(TranslateToUtf8("Scheduled playback ended"), true);
        break;
    case STOP_RECORDING_ONLY:
        if (gRecording) {
            StopRecording();
            SpeakUtf8String(TranslateToUtf8("Scheduled recording ended"), true);
        }
        break;
    }
}
