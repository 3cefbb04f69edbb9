// The program's lasting records (resume positions, bookmarks, radio
// favourites, podcast subscriptions, scheduled events, song history) in one
// SQLite file, "Velmora.db" beside the executable or, for an installed copy,
// in %APPDATA%\Velmora.
//
// One function per statement; callers pass and receive UTF-16 strings,
// numbers and records. Without a database (never opened, failed to open, or
// closed) every operation returns its failure value at once: -1 for
// inserts, false for updates and deletes, 0.0 for a position, an empty list.
// Nothing is ever shown to the user or logged here.
//
// UI thread only, over the one connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

// The open connection, null when the database is not available. UI thread.
extern sqlite3* gDatabase;
// Path of the file; computed by the first DbOpen and kept. UI thread.
extern std::wstring gDatabasePath;

struct Bookmark {
    int id = 0;
    std::wstring path;
    double position = 0.0;  // seconds
    std::wstring display;   // "talk.mp3 @ 1:02:05"
    int64_t created = 0;
};

struct RadioFavorite {
    int id = 0;
    std::wstring name;
    std::wstring url;
    int64_t created = 0;
    int sort_order = 0;  // 0 everywhere: alphabetical; else the user's order, from 1
};

struct PodcastSubscription {
    int id = 0;
    std::wstring name;
    std::wstring feed_url;
    std::wstring image_url;
    int64_t last_updated = 0;
    int sort_order = 0;
};

struct ScheduledEvent {
    int id = 0;
    std::wstring name;
    int action = 0;       // 0 playback, 1 recording, 2 both
    int source_type = 0;  // 0 file, 1 radio station
    std::wstring source_path;
    int radio_station_id = 0;
    int64_t scheduled_time = 0;
    int repeat_type = 0;  // 0 once, 1 daily, 2 weekly, 3 weekdays, 4 weekends, 5 monthly
    bool enabled = true;
    int64_t last_run = 0;
    int duration = 0;      // minutes, 0 for no limit
    int stop_action = 0;   // 0 both, 1 playback only, 2 recording only
    std::wstring display;  // the scheduler list's line, English words
};

struct SongHistoryEntry {
    int id = 0;
    std::wstring title;
    int64_t timestamp = 0;
};

// Opens or creates the file, applies the schema and the migrations, and
// sets gDatabase. True when already open. False (database off for the run)
// when the file cannot be opened or is not a database.
bool DbOpen();
void DbClose();

// Resume positions, by the path or URL exactly as the playlist holds it.
double DbGetFilePosition(const std::wstring& path);
void DbSaveFilePosition(const std::wstring& path, double position);

int DbInsertBookmark(const std::wstring& path, double position);
std::vector<Bookmark> DbListBookmarks();  // newest first, with display lines
bool DbDeleteBookmark(int id);

// Favourites and subscriptions list by sort_order, then by name ignoring
// the case of ASCII letters. A new row goes to the end once the user has
// saved an order of their own.
int DbInsertRadioFavorite(const std::wstring& name, const std::wstring& url);
std::vector<RadioFavorite> DbListRadioFavorites();
bool DbUpdateRadioFavorite(int id, const std::wstring& name, const std::wstring& url);
bool DbDeleteRadioFavorite(int id);
// Stores the list's order (1, 2, ...) in one transaction: true only when
// every row was written; on any failure nothing changes and the result is
// false.
bool DbSaveRadioFavoriteOrder(const std::vector<RadioFavorite>& favorites);
bool DbResetRadioFavoriteOrder();

// -1 also when the feed is already subscribed.
int DbInsertPodcastSubscription(const std::wstring& name, const std::wstring& feedUrl, const std::wstring& imageUrl);
std::vector<PodcastSubscription> DbListPodcastSubscriptions();
bool DbMarkPodcastUpdated(int id);
bool DbDeletePodcastSubscription(int id);
// As DbSaveRadioFavoriteOrder.
bool DbSavePodcastOrder(const std::vector<PodcastSubscription>& podcasts);
bool DbResetPodcastOrder();

int DbInsertScheduledEvent(const std::wstring& name, int action, int sourceType, const std::wstring& sourcePath,
                           int radioStationId, int64_t scheduledTime, int repeatType, bool enabled, int duration,
                           int stopAction);
std::vector<ScheduledEvent> DbListScheduledEvents();  // earliest first, with display lines
// Enabled events whose time has come and that have not run since it was
// set, earliest first; display stays empty.
std::vector<ScheduledEvent> DbListDueScheduledEvents();
bool DbUpdateScheduledEvent(int id, const std::wstring& name, int action, int sourceType,
                            const std::wstring& sourcePath, int radioStationId, int64_t scheduledTime, int repeatType,
                            bool enabled, int duration, int stopAction);
bool DbSetScheduledEventEnabled(int id, bool enabled);
bool DbSetScheduledEventLastRun(int id, int64_t time);
bool DbSetScheduledEventTime(int id, int64_t time);
bool DbDeleteScheduledEvent(int id);

// Records a stream title unless it repeats the newest one; keeps the newest
// 100. An empty title does nothing.
void DbAddSongHistoryTitle(const std::wstring& title);
// The same at a bounded rate, for titles a station sends: written at once
// when nothing was written for kSongHistoryIntervalMs, else when that time
// is up (a later title waiting replaces an earlier one). The title waiting
// is written by DbFlushSongHistory, which DbListSongHistory and DbClose
// call first, so the last one is never lost.
constexpr unsigned long long kSongHistoryIntervalMs = 2000;
void DbQueueSongHistoryTitle(const std::wstring& title);
void DbFlushSongHistory();
std::vector<SongHistoryEntry> DbListSongHistory();  // newest first, at most 100
// Also forgets a title waiting to be written.
void DbClearSongHistory();
