/*
 * Exercises the database layer through its global functions against a real file beside the
 * executable. The fixture closes any open connection and deletes the file and its -wal, -shm and
 * -journal companions before and after each test. A second raw SQLite connection, RawDb, plays
 * another process: it reads the schema and stored bytes, plants old-format files, holds write
 * locks and installs triggers that refuse updates. The tests cover schema creation and migration,
 * failure values when the file is not a database, waiting on a busy file, list ordering,
 * all-or-nothing order saves, scheduled event lines and due selection, and the bounded,
 * rate-limited song history.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <sqlite3.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/database.h"
#include "foundation/app_window.h"
#include "foundation/paths.h"

namespace {

// Expected location for a copy that is not installed; tests compare gDatabasePath with it after
// DbOpen.
std::wstring DbFile() { return GetExecutableFolder() + L"\\Velmora.db"; }
// Narrow form of the path for sqlite3_open and std::ofstream, which take char strings; it is right
// only under the ASCII condition noted below.
std::string DbFileUtf8()
{
    std::wstring w = DbFile();
    return std::string(w.begin(), w.end());  // the test folder is ASCII
}

void RemoveDbFiles()
{
    // Removes the main file and the WAL, shared-memory and rollback journal files SQLite can leave
    // beside it, so no test starts from another test's data; a missing file just makes DeleteFileW
    // fail, which is ignored.
    for (const wchar_t* suffix : {L"", L"-wal", L"-shm", L"-journal"})
        DeleteFileW((DbFile() + suffix).c_str());
}

// A second connection of the test's own, as another process would hold.
struct RawDb {
    // Owned by this object and closed in the destructor, so a RawDb keeps any lock or open
    // transaction until it goes out of scope.
    sqlite3* db = nullptr;
    // A failed open is recorded without ending the test; the destructor still closes whatever
    // handle sqlite3_open returned.
    explicit RawDb(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK); }
    ~RawDb() { sqlite3_close(db); }
    // Runs one or more statements; on failure the message names the SQL and SQLite's error text,
    // and sqlite3_free then releases that text, which it also accepts when null.
    void Exec(const char* sql)
    {
        char* error = nullptr;
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    // Returns the first column of every result row as text, with SQL NULL shown as the string
    // NULL; if preparing fails, s stays null, the loop is skipped and the vector comes back empty.
    std::vector<std::string> Column(const char* sql)
    {
        std::vector<std::string> values;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            values.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
        sqlite3_finalize(s);
        return values;
    }
    std::string Columns(const char* table)
    {
        std::string joined;
        std::string sql = std::string(
                              "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                              "IFNULL(dflt_value, '-') || ' ' || pk FROM pragma_table_info('") +
                          table + "');";
        for (const std::string& c : Column(sql.c_str()))
            joined += c + "; ";
        return joined;
    }
};

// Reads the file in binary mode so CR LF pairs compare byte for byte; a file that cannot be opened
// gives an empty string.
std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Converts a local wall-clock time to Unix seconds; tm_isdst -1 lets mktime work out daylight
// saving, so the display lines expected later hold in any time zone.
int64_t LocalTime(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

class Database : public ::testing::Test {
protected:
    // DbClose runs first in both hooks because the module keeps one global connection, and an open
    // connection could still be holding the files that are about to be deleted.
    void SetUp() override
    {
        DbClose();
        RemoveDbFiles();
    }
    void TearDown() override
    {
        DbClose();
        RemoveDbFiles();
    }
};

}  // namespace

// Checks every table column by column in the Columns format; the defaults of 0 and 1 are what
// older rows read for columns added later.
TEST_F(Database, FreshFileGetsEverySchemaTableInWalMode)
{
    ASSERT_TRUE(DbOpen());
    ASSERT_NE(gDatabase, nullptr);
    EXPECT_EQ(gDatabasePath, DbFile());
    EXPECT_TRUE(DbOpen()) << "a second open of an open database succeeds";

    RawDb raw(DbFileUtf8());
    // The journal mode is stored in the file, so a separate connection reports it.
    EXPECT_EQ(raw.Column("PRAGMA journal_mode;"), std::vector<std::string>{"wal"});
    EXPECT_EQ(raw.Columns("file_positions"), "path TEXT 0 - 1; position REAL 0 - 0; last_updated INTEGER 0 - 0; ");
    EXPECT_EQ(raw.Columns("bookmarks"),
              "id INTEGER 0 - 1; path TEXT 1 - 0; position REAL 1 - 0; created INTEGER 1 - 0; ");
    EXPECT_EQ(raw.Columns("radio_favorites"),
              "id INTEGER 0 - 1; name TEXT 1 - 0; url TEXT 1 - 0; created INTEGER 1 - 0; sort_order INTEGER 0 0 0; ");
    EXPECT_EQ(raw.Columns("podcast_subscriptions"),
              "id INTEGER 0 - 1; name TEXT 1 - 0; feed_url TEXT 1 - 0; image_url TEXT 0 - 0; "
              "last_updated INTEGER 1 - 0; sort_order INTEGER 0 0 0; ");
    EXPECT_EQ(raw.Columns("scheduled_events"),
              "id INTEGER 0 - 1; name TEXT 1 - 0; action INTEGER 1 - 0; source_type INTEGER 1 - 0; "
              "source_path TEXT 1 - 0; radio_station_id INTEGER 0 0 0; scheduled_time INTEGER 1 - 0; "
              "repeat_type INTEGER 0 0 0; enabled INTEGER 0 1 0; last_run INTEGER 0 0 0; duration INTEGER 0 0 0; "
              "stop_action INTEGER 0 0 0; ");
    EXPECT_EQ(raw.Columns("song_history"), "id INTEGER 0 - 1; title TEXT 1 - 0; timestamp INTEGER 1 - 0; ");
    EXPECT_EQ(raw.Column("SELECT sql FROM sqlite_master WHERE name = 'podcast_subscriptions';")[0].find("UNIQUE") !=
                  std::string::npos,
              true);
}

TEST_F(Database, OlderFileKeepsItsRowsAndNewColumnsReadTheirDefaults)
{
    {
        // A file as an earlier version left it: no duration, stop_action or
        // sort_order columns and no song_history table.
        RawDb old(DbFileUtf8());
        // Builds the older layout through the raw connection before DbOpen runs, so DbOpen must
        // add the missing columns and table around these rows.
        old.Exec(
            "CREATE TABLE file_positions (path TEXT PRIMARY KEY, position REAL, last_updated INTEGER);"
            "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, "
            "  position REAL NOT NULL, created INTEGER NOT NULL);"
            "CREATE TABLE radio_favorites (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
            "  url TEXT NOT NULL, created INTEGER NOT NULL);"
            "CREATE TABLE podcast_subscriptions (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
            "  feed_url TEXT NOT NULL UNIQUE, image_url TEXT, last_updated INTEGER NOT NULL);"
            "CREATE TABLE scheduled_events (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
            "  action INTEGER NOT NULL, source_type INTEGER NOT NULL, source_path TEXT NOT NULL, "
            "  radio_station_id INTEGER DEFAULT 0, scheduled_time INTEGER NOT NULL, "
            "  repeat_type INTEGER DEFAULT 0, enabled INTEGER DEFAULT 1, last_run INTEGER DEFAULT 0);"
            "INSERT INTO file_positions VALUES ('D:\\Music\\a.mp3', 61.5, 1700000000);"
            "INSERT INTO bookmarks (path, position, created) VALUES ('D:\\Music\\a.mp3', 12.0, 1700000001);"
            "INSERT INTO radio_favorites (name, url, created) VALUES ('Zeta', 'http://z/s', 1700000002);"
            "INSERT INTO radio_favorites (name, url, created) VALUES ('alpha', 'http://a/s', 1700000003);"
            "INSERT INTO podcast_subscriptions (name, feed_url, image_url, last_updated) "
            "  VALUES ('Talk', 'https://t/feed.xml', NULL, 1700000004);"
            "INSERT INTO scheduled_events (name, action, source_type, source_path, radio_station_id, "
            "  scheduled_time, repeat_type, enabled, last_run) "
            "  VALUES ('Wake', 1, 1, 'http://a/s', 2, 1700003600, 2, 0, 1700000000);");
    }
    for (int open = 0; open < 2; ++open) {  // migrating, then an up-to-date file
        SCOPED_TRACE(open);
        // The second pass reopens the file that was already migrated, so migration must tolerate
        // columns and tables that already exist and keep the history row added in the first pass.
        ASSERT_TRUE(DbOpen());
        EXPECT_DOUBLE_EQ(DbGetFilePosition(L"D:\\Music\\a.mp3"), 61.5);

        std::vector<Bookmark> bookmarks = DbListBookmarks();
        ASSERT_EQ(bookmarks.size(), 1u);
        // The line is built from the file name and the position: 12.0 seconds reads 0:12.
        EXPECT_EQ(bookmarks[0].display, L"a.mp3 @ 0:12");
        EXPECT_EQ(bookmarks[0].created, 1700000001);

        std::vector<RadioFavorite> favorites = DbListRadioFavorites();
        ASSERT_EQ(favorites.size(), 2u);
        // With every sort_order at its default 0, favorites fall back to name order ignoring case:
        // alpha comes before Zeta, though "Z" sorts before "a" in plain byte order.
        EXPECT_EQ(favorites[0].name, L"alpha");
        EXPECT_EQ(favorites[0].sort_order, 0);
        EXPECT_EQ(favorites[1].name, L"Zeta");
        EXPECT_EQ(favorites[1].url, L"http://z/s");
        EXPECT_EQ(favorites[1].created, 1700000002);
        EXPECT_EQ(favorites[1].sort_order, 0);

        std::vector<PodcastSubscription> podcasts = DbListPodcastSubscriptions();
        ASSERT_EQ(podcasts.size(), 1u);
        EXPECT_EQ(podcasts[0].feed_url, L"https://t/feed.xml");
        EXPECT_EQ(podcasts[0].image_url, L"") << "a NULL text reads empty";
        EXPECT_EQ(podcasts[0].sort_order, 0);

        std::vector<ScheduledEvent> events = DbListScheduledEvents();
        ASSERT_EQ(events.size(), 1u);
        const ScheduledEvent& e = events[0];
        EXPECT_EQ(e.name, L"Wake");
        EXPECT_EQ(e.action, 1);
        EXPECT_EQ(e.source_type, 1);
        EXPECT_EQ(e.source_path, L"http://a/s");
        EXPECT_EQ(e.radio_station_id, 2);
        EXPECT_EQ(e.scheduled_time, 1700003600);
        EXPECT_EQ(e.repeat_type, 2);
        EXPECT_FALSE(e.enabled);
        EXPECT_EQ(e.last_run, 1700000000);
        EXPECT_EQ(e.duration, 0);
        EXPECT_EQ(e.stop_action, 0);

        // Only the first pass adds a title, so a count of one in the second pass shows the row
        // survived the reopen.
        if (open == 0) {
            EXPECT_TRUE(DbListSongHistory().empty());
            DbAddSongHistoryTitle(L"First title");
        }
        ASSERT_EQ(DbListSongHistory().size(), 1u);
        DbClose();
    }
}

TEST_F(Database, TextFileNamedLikeTheDatabaseTurnsTheDatabaseOff)
{
    const std::string text = "These are my notes, not a database.\r\n";
    {
        std::ofstream out(DbFileUtf8(), std::ios::binary);
        out << text;
    }
    // DbOpen refuses a file that is not a database and leaves gDatabase null instead of replacing
    // the file.
    EXPECT_FALSE(DbOpen());
    EXPECT_EQ(gDatabase, nullptr);
    EXPECT_EQ(ReadFileBytes(DbFile()), text) << "the user's file is left as it was";

    // Every operation now answers with its failure value.
    EXPECT_EQ(DbInsertBookmark(L"a.mp3", 1.0), -1);
    // Every insert reports -1 without a connection.
    EXPECT_EQ(DbInsertRadioFavorite(L"R", L"http://r"), -1);
    EXPECT_EQ(DbInsertPodcastSubscription(L"P", L"http://p", L""), -1);
    EXPECT_EQ(DbInsertScheduledEvent(L"S", 0, 0, L"a.mp3", 0, 1, 0, true, 0, 0), -1);
    EXPECT_DOUBLE_EQ(DbGetFilePosition(L"a.mp3"), 0.0);
    // Writers that return nothing are expected simply to do nothing; the final byte comparison
    // shows none of them touched the file.
    DbSaveFilePosition(L"a.mp3", 5.0);
    DbAddSongHistoryTitle(L"Song");
    DbClearSongHistory();
    EXPECT_TRUE(DbListBookmarks().empty());
    EXPECT_TRUE(DbListRadioFavorites().empty());
    EXPECT_TRUE(DbListPodcastSubscriptions().empty());
    EXPECT_TRUE(DbListScheduledEvents().empty());
    EXPECT_TRUE(DbListDueScheduledEvents().empty());
    EXPECT_TRUE(DbListSongHistory().empty());
    EXPECT_FALSE(DbDeleteBookmark(1));
    EXPECT_FALSE(DbUpdateRadioFavorite(1, L"a", L"b"));
    EXPECT_FALSE(DbDeleteRadioFavorite(1));
    // A non-empty list is passed so the false comes from the missing connection, not from the
    // shortcut that makes an empty order succeed.
    EXPECT_FALSE(DbSaveRadioFavoriteOrder({RadioFavorite{}}));
    EXPECT_FALSE(DbResetRadioFavoriteOrder());
    EXPECT_FALSE(DbMarkPodcastUpdated(1));
    EXPECT_FALSE(DbDeletePodcastSubscription(1));
    EXPECT_FALSE(DbSavePodcastOrder({PodcastSubscription{}}));
    EXPECT_FALSE(DbResetPodcastOrder());
    EXPECT_FALSE(DbUpdateScheduledEvent(1, L"S", 0, 0, L"a", 0, 1, 0, true, 0, 0));
    EXPECT_FALSE(DbSetScheduledEventEnabled(1, false));
    EXPECT_FALSE(DbSetScheduledEventLastRun(1, 1));
    EXPECT_FALSE(DbSetScheduledEventTime(1, 1));
    EXPECT_FALSE(DbDeleteScheduledEvent(1));
    EXPECT_EQ(ReadFileBytes(DbFile()), text);
}

TEST_F(Database, InstalledCopyKeepsItsFileInTheRoamingFolder)
{
    // The test expects an installed.txt entry beside the executable, here created as a directory,
    // to make DbOpen place the file in the roaming folder.
    std::wstring marker = GetExecutableFolder() + L"\\installed.txt";
    ASSERT_TRUE(CreateDirectoryW(marker.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    // Cleared so the path read after DbOpen is the one this open chose.
    gDatabasePath.clear();
    bool opened = DbOpen();
    // The result is captured and everything cleaned up before the checks, so the marker and the
    // roaming files are removed even if a check fails.
    std::wstring path = gDatabasePath;
    DbClose();
    RemoveDirectoryW(marker.c_str());
    for (const wchar_t* suffix : {L"", L"-wal", L"-shm"})
        DeleteFileW((path + suffix).c_str());
    // Reset again so later tests do not start with the roaming path.
    gDatabasePath.clear();

    EXPECT_TRUE(opened);
    EXPECT_EQ(path, GetRoamingDataFolder() + L"\\Velmora.db");
}

TEST_F(Database, BusyFileIsWaitedFor)
{
    ASSERT_TRUE(DbOpen());
    RawDb other(DbFileUtf8());
    // BEGIN IMMEDIATE takes the write lock at once, so the insert below meets a locked file.
    other.Exec("BEGIN IMMEDIATE;");
    // The commit runs on another thread because the insert blocks the test thread until the lock
    // is released.
    std::thread release([&other] {
        Sleep(1000);  // the other writer finishes its work
        sqlite3_exec(other.db, "COMMIT;", nullptr, nullptr, nullptr);
    });
    DWORD start = GetTickCount();
    int id = DbInsertBookmark(L"D:\\a.mp3", 3.0);
    DWORD waited = GetTickCount() - start;
    release.join();
    EXPECT_GT(id, 0) << "the insert waits for the lock instead of failing at once";
    // 800 ms rather than 1000 leaves room for the coarse resolution of GetTickCount; the unsigned
    // subtraction stays right across a tick wraparound.
    EXPECT_GE(waited, 800u);
}

TEST_F(Database, FilePositionsAreKeptPerExactPath)
{
    ASSERT_TRUE(DbOpen());
    // Non-ASCII characters, written as escapes, exercise the conversion of paths to stored text.
    const std::wstring path = L"D:\\Musique\\\x00C9t\x00E9 \x6771\x4EAC.mp3";
    EXPECT_DOUBLE_EQ(DbGetFilePosition(path), 0.0);
    DbSaveFilePosition(path, 125.25);
    DbSaveFilePosition(L"http://radio/stream", 7.0);
    EXPECT_DOUBLE_EQ(DbGetFilePosition(path), 125.25);
    // A second save for the same path replaces its position, so the row count below stays two.
    DbSaveFilePosition(path, 3.5);
    EXPECT_DOUBLE_EQ(DbGetFilePosition(path), 3.5);
    // A path that differs only in letter case is a different key.
    EXPECT_DOUBLE_EQ(DbGetFilePosition(L"d:\\musique\\\x00C9t\x00E9 \x6771\x4EAC.mp3"), 0.0) << "paths match exactly";
    RawDb raw(DbFileUtf8());
    EXPECT_EQ(raw.Column("SELECT COUNT(*) FROM file_positions;"), std::vector<std::string>{"2"});
    // Stored as UTF-8.
    EXPECT_EQ(raw.Column("SELECT path FROM file_positions WHERE position = 3.5;"),
              std::vector<std::string>{"D:\\Musique\\\xC3\x89t\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC.mp3"});
}

TEST_F(Database, BookmarksListNewestFirstWithTheirLines)
{
    ASSERT_TRUE(DbOpen());
    struct Case {
        const wchar_t* path;
        double position;
        const wchar_t* display;
    };
    // Expected lines: 3725.9 seconds drops its fraction to 3725, which is 1 h 2 min 5 s, giving
    // 1:02:05, while under an hour shows minutes and seconds only; a URL shows its last path
    // segment.
    const Case cases[] = {
        {L"D:\\Music\\talk.mp3", 3725.9, L"talk.mp3 @ 1:02:05"},
        {L"D:\\Music\\talk.mp3", 59.0, L"talk.mp3 @ 0:59"},
        {L"http://host/show/ep1.mp3", 0.0, L"ep1.mp3 @ 0:00"},
        {L"song.ogg", 600.0, L"song.ogg @ 10:00"},
    };
    std::vector<int> ids;
    for (const Case& c : cases) {
        int id = DbInsertBookmark(c.path, c.position);
        ASSERT_GT(id, 0);
        ids.push_back(id);
    }
    // Distinct creation times, the first case the newest.
    RawDb raw(DbFileUtf8());
    // Creation times are rewritten to 2000000000 minus the index because inserts within one second
    // share a timestamp, which would leave the newest-first order undecided.
    for (size_t i = 0; i < ids.size(); ++i)
        raw.Exec(("UPDATE bookmarks SET created = " + std::to_string(2000000000 - i) +
                  " WHERE id = " + std::to_string(ids[i]) + ";")
                     .c_str());

    std::vector<Bookmark> list = DbListBookmarks();
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].id, ids[i]);
        EXPECT_EQ(list[i].path, cases[i].path);
        EXPECT_DOUBLE_EQ(list[i].position, cases[i].position);
        EXPECT_EQ(list[i].display, cases[i].display);
        EXPECT_EQ(list[i].created, static_cast<int64_t>(2000000000 - i));
    }
    EXPECT_TRUE(DbDeleteBookmark(ids[1]));
    EXPECT_TRUE(DbDeleteBookmark(999)) << "a delete that matches nothing still succeeds";
    EXPECT_EQ(DbListBookmarks().size(), std::size(cases) - 1);
}

TEST_F(Database, NewBookmarkGetsTheCurrentTime)
{
    ASSERT_TRUE(DbOpen());
    // Bracketing the insert between two time() calls allows for a second boundary passing during
    // it.
    int64_t before = time(nullptr);
    ASSERT_GT(DbInsertBookmark(L"a.mp3", 1.0), 0);
    int64_t created = DbListBookmarks().at(0).created;
    EXPECT_GE(created, before);
    EXPECT_LE(created, static_cast<int64_t>(time(nullptr)));
}

TEST_F(Database, FavoritesFollowNameOrderUntilTheUserSavesAnOrder)
{
    ASSERT_TRUE(DbOpen());
    int b = DbInsertRadioFavorite(L"Banana FM", L"http://b/");
    int a = DbInsertRadioFavorite(L"apple radio", L"http://a/");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    auto names = [] {
        std::wstring joined;
        for (const RadioFavorite& f : DbListRadioFavorites())
            joined += f.name + L"=" + std::to_wstring(f.sort_order) + L";";
        return joined;
    };
    // Both sort_order values are 0, so name order ignores case and apple radio lists before Banana
    // FM.
    EXPECT_EQ(names(), L"apple radio=0;Banana FM=0;");

    std::vector<RadioFavorite> order = DbListRadioFavorites();
    std::swap(order[0], order[1]);
    // Saving numbers the given order from 1: Banana FM gets 1 and apple radio 2.
    EXPECT_TRUE(DbSaveRadioFavoriteOrder(order));
    EXPECT_EQ(names(), L"Banana FM=1;apple radio=2;");
    int c = DbInsertRadioFavorite(L"Cherry", L"http://c/");
    ASSERT_GT(c, 0);
    // A favorite added after a saved order gets 3 here, so it lists last instead of by name.
    EXPECT_EQ(names(), L"Banana FM=1;apple radio=2;Cherry=3;");

    // Renaming to aardvark does not move it while the saved order is in force: it is still third.
    EXPECT_TRUE(DbUpdateRadioFavorite(c, L"aardvark", L"http://aa/"));
    EXPECT_EQ(DbListRadioFavorites()[2].url, L"http://aa/");
    // Reset sets every sort_order back to 0, so name order returns and aardvark now comes first.
    EXPECT_TRUE(DbResetRadioFavoriteOrder());
    EXPECT_EQ(names(), L"aardvark=0;apple radio=0;Banana FM=0;");
    EXPECT_TRUE(DbDeleteRadioFavorite(a));
    EXPECT_EQ(names(), L"aardvark=0;Banana FM=0;");
    EXPECT_TRUE(DbSaveRadioFavoriteOrder({})) << "an empty order has nothing to save";
}

TEST_F(Database, PodcastsOrderAndDuplicateFeeds)
{
    ASSERT_TRUE(DbOpen());
    int64_t before = time(nullptr);
    int talk = DbInsertPodcastSubscription(L"Talk", L"https://t/feed.xml", L"https://t/art.png");
    int news = DbInsertPodcastSubscription(L"news", L"https://n/feed.xml", L"");
    ASSERT_GT(talk, 0);
    ASSERT_GT(news, 0);
    // A second subscription to the same feed URL breaks the UNIQUE constraint and returns -1,
    // leaving the first row unchanged.
    EXPECT_EQ(DbInsertPodcastSubscription(L"Talk again", L"https://t/feed.xml", L"x"), -1);

    std::vector<PodcastSubscription> list = DbListPodcastSubscriptions();
    ASSERT_EQ(list.size(), 2u);
    // news lists before Talk because name order ignores case here too.
    EXPECT_EQ(list[0].name, L"news");
    EXPECT_EQ(list[1].name, L"Talk") << "the first subscription is unchanged";
    EXPECT_EQ(list[1].image_url, L"https://t/art.png");
    EXPECT_GE(list[1].last_updated, before);

    EXPECT_TRUE(DbSavePodcastOrder({list[1], list[0]}));
    list = DbListPodcastSubscriptions();
    EXPECT_EQ(list[0].id, talk);
    EXPECT_EQ(list[0].sort_order, 1);
    EXPECT_EQ(list[1].sort_order, 2);
    int later = DbInsertPodcastSubscription(L"Aaa", L"https://a/feed.xml", L"");
    EXPECT_EQ(DbListPodcastSubscriptions().back().id, later);
    // The later insert gets 3, after the saved 1 and 2.
    EXPECT_EQ(DbListPodcastSubscriptions().back().sort_order, 3);

    RawDb raw(DbFileUtf8());
    // Every timestamp is set to 5 so only the row marked next can read as recent.
    raw.Exec("UPDATE podcast_subscriptions SET last_updated = 5;");
    EXPECT_TRUE(DbMarkPodcastUpdated(news));
    for (const PodcastSubscription& p : DbListPodcastSubscriptions())
        EXPECT_EQ(p.last_updated >= before, p.id == news) << p.id;

    EXPECT_TRUE(DbResetPodcastOrder());
    // After the reset, Aaa is first by name.
    EXPECT_EQ(DbListPodcastSubscriptions()[0].name, L"Aaa");
    EXPECT_TRUE(DbDeletePodcastSubscription(talk));
    EXPECT_EQ(DbListPodcastSubscriptions().size(), 2u);
}

// Saving an order is all or nothing: a locked file or a failing row leaves
// the old order as it was and reports false.
TEST_F(Database, SavingAnOrderThatFailsChangesNothing)
{
    ASSERT_TRUE(DbOpen());
    int ids[3];
    const wchar_t* names[3] = {L"A", L"B", L"C"};
    for (int i = 0; i < 3; ++i) {
        ids[i] = DbInsertRadioFavorite(names[i], L"http://x/");
        ASSERT_GT(ids[i], 0);
    }
    int p1 = DbInsertPodcastSubscription(L"P1", L"https://1/", L"");
    int p2 = DbInsertPodcastSubscription(L"P2", L"https://2/", L"");
    std::vector<RadioFavorite> original = DbListRadioFavorites();
    ASSERT_TRUE(DbSaveRadioFavoriteOrder(original));  // A=1, B=2, C=3
    std::vector<RadioFavorite> reversed(original.rbegin(), original.rend());
    auto orderText = [] {
        std::wstring text;
        for (const RadioFavorite& f : DbListRadioFavorites())
            text += f.name + std::to_wstring(f.sort_order);
        return text;
    };
    ASSERT_EQ(orderText(), L"A1B2C3");

    {
        RawDb other(DbFileUtf8());
        other.Exec("BEGIN IMMEDIATE;");  // another writer holds the file
        // A short busy timeout makes the locked saves fail after 200 ms instead of waiting; the
        // timeout is set back to 5000 once the other writer commits.
        sqlite3_busy_timeout(gDatabase, 200);
        EXPECT_FALSE(DbSaveRadioFavoriteOrder(reversed));
        // The podcast order was never saved, so every sort_order must still be 0 after this failed
        // save.
        EXPECT_FALSE(DbSavePodcastOrder(DbListPodcastSubscriptions()));
        other.Exec("COMMIT;");
        sqlite3_busy_timeout(gDatabase, 5000);
    }
    EXPECT_EQ(orderText(), L"A1B2C3");
    for (const PodcastSubscription& p : DbListPodcastSubscriptions())
        EXPECT_EQ(p.sort_order, 0) << p.id;

    // A row that refuses its update half-way: the rows before it go back.
    RawDb raw(DbFileUtf8());
    // The trigger refuses only A, which comes last in the reversed order C, B, A, so C and B are
    // already updated when it fires; reading A1B2C3 afterwards shows those two updates were rolled
    // back.
    raw.Exec(("CREATE TRIGGER refuse BEFORE UPDATE OF sort_order ON radio_favorites WHEN NEW.id = " +
              std::to_string(ids[0]) + " BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                 .c_str());
    EXPECT_FALSE(DbSaveRadioFavoriteOrder(reversed));
    EXPECT_EQ(orderText(), L"A1B2C3");
    // P1 lists before P2 by name, so the swapped order updates P2 first and then meets the refusal
    // on P1.
    raw.Exec(("CREATE TRIGGER refuse_podcast BEFORE UPDATE OF sort_order ON podcast_subscriptions WHEN NEW.id = " +
              std::to_string(p1) + " BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                 .c_str());
    std::vector<PodcastSubscription> podcasts = DbListPodcastSubscriptions();
    EXPECT_FALSE(DbSavePodcastOrder({podcasts[1], podcasts[0]}));
    for (const PodcastSubscription& p : DbListPodcastSubscriptions())
        EXPECT_EQ(p.sort_order, 0) << p.id;

    raw.Exec("DROP TRIGGER refuse; DROP TRIGGER refuse_podcast;");
    // With the triggers dropped the same saves succeed: reversed numbering gives C1B2A3 and P2
    // moves first.
    EXPECT_TRUE(DbSaveRadioFavoriteOrder(reversed));
    EXPECT_EQ(orderText(), L"C1B2A3");
    EXPECT_TRUE(DbSavePodcastOrder({podcasts[1], podcasts[0]}));
    EXPECT_EQ(DbListPodcastSubscriptions()[0].id, p2);
    // The connection is usable afterwards: no transaction was left open.
    EXPECT_GT(DbInsertBookmark(L"a.mp3", 1.0), 0);
    // The count is read through the other connection, so the insert must have been committed.
    EXPECT_EQ(raw.Column("SELECT COUNT(*) FROM bookmarks;"), std::vector<std::string>{"1"});
}

TEST_F(Database, ScheduledEventsWithTheirLines)
{
    ASSERT_TRUE(DbOpen());
    const int64_t morning = LocalTime(2025, 3, 1, 7, 30);
    // Arguments follow the field order of the Case struct below: name, action, source type, source
    // path, station id, time, repeat, enabled, duration in minutes, stop action.
    int id = DbInsertScheduledEvent(L"Morning", 0, 0, L"D:\\wake.mp3", 0, morning, 1, true, 30, 1);
    ASSERT_GT(id, 0);
    std::vector<ScheduledEvent> list = DbListScheduledEvents();
    ASSERT_EQ(list.size(), 1u);
    // The line reads [On] or [Off], the name, the action, the local date and time and the repeat
    // in parentheses; action 0 is Play and repeat 1 is Daily, and a positive duration adds [30
    // min].
    EXPECT_EQ(list[0].display, L"[On] Morning - Play @ 2025-03-01 07:30 (Daily) [30 min]");
    EXPECT_EQ(list[0].source_path, L"D:\\wake.mp3");
    EXPECT_EQ(list[0].last_run, 0);
    EXPECT_EQ(list[0].duration, 30);
    EXPECT_EQ(list[0].stop_action, 1);

    struct Case {
        int action;
        int repeat;
        bool enabled;
        int duration;
        const wchar_t* display;
    };
    // Mappings shown: action 1 Record, 2 Play+Record and anything else, including -1, Unknown;
    // repeat 0 Once, 2 Weekly, 3 Weekdays, 4 Weekends, 5 Monthly and 6 Unknown; a duration of 0 or
    // -5 adds no minutes.
    const Case cases[] = {
        {1, 0, false, 0, L"[Off] Show - Record @ 2025-12-24 23:05 (Once)"},
        {2, 2, true, 1, L"[On] Show - Play+Record @ 2025-12-24 23:05 (Weekly) [1 min]"},
        {3, 3, true, 0, L"[On] Show - Unknown @ 2025-12-24 23:05 (Weekdays)"},
        {-1, 4, true, -5, L"[On] Show - Unknown @ 2025-12-24 23:05 (Weekends)"},
        {0, 5, true, 0, L"[On] Show - Play @ 2025-12-24 23:05 (Monthly)"},
        {0, 6, true, 0, L"[On] Show - Play @ 2025-12-24 23:05 (Unknown)"},
    };
    const int64_t evening = LocalTime(2025, 12, 24, 23, 5);
    for (const Case& c : cases) {
        EXPECT_TRUE(DbUpdateScheduledEvent(id, L"Show", c.action, 1, L"http://r/", 4, evening, c.repeat, c.enabled,
                                           c.duration, 2));
        list = DbListScheduledEvents();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].display, c.display);
        EXPECT_EQ(list[0].radio_station_id, 4);
    }

    EXPECT_TRUE(DbSetScheduledEventLastRun(id, 1234));
    EXPECT_TRUE(DbUpdateScheduledEvent(id, L"Show", 0, 0, L"a.mp3", 0, evening, 0, true, 0, 0));
    EXPECT_EQ(DbListScheduledEvents()[0].last_run, 1234) << "an update keeps the last run";
    EXPECT_TRUE(DbSetScheduledEventEnabled(id, false));
    EXPECT_FALSE(DbListScheduledEvents()[0].enabled);
    EXPECT_TRUE(DbSetScheduledEventTime(id, morning));
    EXPECT_EQ(DbListScheduledEvents()[0].scheduled_time, morning);
    EXPECT_TRUE(DbDeleteScheduledEvent(id));
    EXPECT_TRUE(DbListScheduledEvents().empty());
}

TEST_F(Database, DueEventsAreEnabledPastAndNotYetRun)
{
    ASSERT_TRUE(DbOpen());
    const int64_t now = time(nullptr);
    struct Case {
        const wchar_t* name;
        int64_t at;
        bool enabled;
        int64_t lastRun;
        bool due;
    };
    // Due means enabled, scheduled at or before now, and last run before the scheduled time:
    // earliest last ran two hours ago, before its slot one hour ago, so it is due again, while a
    // last run equal to or after the time means it already ran.
    const Case cases[] = {
        {L"late", now - 60, true, 0, true},
        {L"earliest", now - 3600, true, now - 7200, true},
        {L"future", now + 3600, true, 0, false},
        {L"off", now - 60, false, 0, false},
        {L"ran at its time", now - 120, true, now - 120, false},
        {L"ran after it", now - 120, true, now - 30, false},
    };
    for (const Case& c : cases) {
        int id = DbInsertScheduledEvent(c.name, 0, 0, L"a.mp3", 0, c.at, 0, c.enabled, 0, 0);
        ASSERT_GT(id, 0);
        // A zero lastRun is left as the 0 a new event starts with.
        if (c.lastRun) {
            ASSERT_TRUE(DbSetScheduledEventLastRun(id, c.lastRun));
        }
    }
    std::vector<ScheduledEvent> due = DbListDueScheduledEvents();
    ASSERT_EQ(due.size(), 2u);
    // Due events come earliest time first.
    EXPECT_EQ(due[0].name, L"earliest");
    EXPECT_EQ(due[1].name, L"late");
    // Due events come back without a display line.
    EXPECT_EQ(due[0].display, L"");
    EXPECT_EQ(DbListScheduledEvents().size(), std::size(cases));
    // The full list is ordered by time as well.
    EXPECT_EQ(DbListScheduledEvents()[0].name, L"earliest");
}

TEST_F(Database, SongHistoryKeepsTheNewestHundredWithoutRepeats)
{
    ASSERT_TRUE(DbOpen());
    EXPECT_TRUE(DbListSongHistory().empty());
    // An empty title is ignored and a repeat of the newest title is not added, so X, X leaves a
    // single row.
    DbAddSongHistoryTitle(L"");
    DbAddSongHistoryTitle(L"X");
    DbAddSongHistoryTitle(L"X");
    ASSERT_EQ(DbListSongHistory().size(), 1u);
    DbAddSongHistoryTitle(L"Y");
    // X after Y is kept because only the newest entry is compared, and lowercase x differs by
    // case, giving four rows.
    DbAddSongHistoryTitle(L"X");
    DbAddSongHistoryTitle(L"x");
    std::vector<SongHistoryEntry> list = DbListSongHistory();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].title, L"x");
    EXPECT_EQ(list[1].title, L"X");
    EXPECT_EQ(list[2].title, L"Y");
    EXPECT_GT(list[0].id, list[1].id);
    EXPECT_GT(list[0].timestamp, 1700000000);

    DbClearSongHistory();
    EXPECT_TRUE(DbListSongHistory().empty());
    // 101 titles leave the newest 100, and the raw count shows Title 0 is deleted from the table,
    // not just left out of the list.
    for (int i = 0; i < 101; ++i)
        DbAddSongHistoryTitle(L"Title " + std::to_wstring(i));
    list = DbListSongHistory();
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front().title, L"Title 100");
    EXPECT_EQ(list.back().title, L"Title 1");
    RawDb raw(DbFileUtf8());
    EXPECT_EQ(raw.Column("SELECT COUNT(*) FROM song_history;"), std::vector<std::string>{"100"});
    EXPECT_EQ(raw.Column("SELECT COUNT(*) FROM song_history WHERE title = 'Title 0';"), std::vector<std::string>{"0"});
}

TEST_F(Database, StationTitlesAreWrittenAtABoundedRateAndTheLastIsNeverLost)
{
    ASSERT_TRUE(DbOpen());
    DbClearSongHistory();
    RawDb raw(DbFileUtf8());
    // Reads the newest stored title directly from the file, bypassing the module.
    auto newest = [&] {
        std::vector<std::string> c = raw.Column("SELECT title FROM song_history ORDER BY id DESC LIMIT 1;");
        return c.empty() ? std::string() : c[0];
    };
    auto count = [&] { return std::stoi(raw.Column("SELECT COUNT(*) FROM song_history;").at(0)); };

    // A burst writes at most once per interval; the latest title waits.
    const ULONGLONG start = GetTickCount64();
    for (const wchar_t* title : {L"A", L"B", L"C"})
        DbQueueSongHistoryTitle(title);
    // At most one write at the start plus one per elapsed interval; if the burst takes less than
    // one interval, only one row may exist.
    EXPECT_LE(count(), int((GetTickCount64() - start) / kSongHistoryIntervalMs) + 1);
    // Its time comes without anyone listing the history.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    // Polls the newest row for at most ten seconds, dispatching this thread's messages while it
    // waits.
    while (newest() != "C" && GetTickCount64() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
    EXPECT_EQ(newest(), "C");

    // Closing writes a title that is still waiting.
    DbQueueSongHistoryTitle(L"D");
    DbClose();
    EXPECT_EQ(newest(), "D");

    // Clearing forgets one.
    ASSERT_TRUE(DbOpen());
    // Both titles wait behind the rate limit when the history is cleared.
    DbQueueSongHistoryTitle(L"E");
    DbQueueSongHistoryTitle(L"F");
    // Clearing drops the rows and the waiting title, so the flush that follows has nothing to
    // write.
    DbClearSongHistory();
    DbFlushSongHistory();
    EXPECT_EQ(count(), 0);
    DbClose();
}

TEST_F(Database, QuotesAndSqlInTextsAreStoredAsText)
{
    ASSERT_TRUE(DbOpen());
    // The name mixes quotes, a statement separator and a comment marker; reading it back
    // unchanged, with the table still present, shows it is stored as text and not run as SQL.
    const std::wstring name = L"Rock'n'Roll\"; DROP TABLE radio_favorites; --";
    int id = DbInsertRadioFavorite(name, L"http://r/?a=1&b='2'");
    ASSERT_GT(id, 0);
    std::vector<RadioFavorite> list = DbListRadioFavorites();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, name);
    EXPECT_EQ(list[0].url, L"http://r/?a=1&b='2'");
}
