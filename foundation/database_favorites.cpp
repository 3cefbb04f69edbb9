// Radio favourites and podcast subscriptions, with the user's own order.
#include "foundation/database.h"
#include "foundation/database_statement.h"

// Steps the insert; on success it reads the connection's last row id, narrowed to int, and
// otherwise gives -1.
static int InsertedId(DbStatement& statement)
{
    return statement.StepDone() ? static_cast<int>(sqlite3_last_insert_rowid(gDatabase)) : -1;
}

int DbInsertRadioFavorite(const std::wstring& name, const std::wstring& url)
{
    // While every row has sort_order 0 the list is alphabetical and a new row
    // joins it with 0; after a reorder it goes to the end.
    DbStatement statement(
        "INSERT INTO radio_favorites (name, url, created, sort_order) VALUES (?, ?, ?, "
        "(SELECT CASE WHEN MAX(sort_order) > 0 THEN MAX(sort_order) + 1 ELSE 0 END FROM radio_favorites));");
    // Without a prepared statement (no database, or the SQL did not prepare), the insert reports
    // -1 and nothing is written.
    if (!statement.ok())
        return -1;
    statement.BindText(1, name);
    statement.BindText(2, url);
    statement.BindInt64(3, DbNow());
    return InsertedId(statement);
}

std::vector<RadioFavorite> DbListRadioFavorites()
{
    std::vector<RadioFavorite> favorites;
    // While every sort_order is 0, the list is alphabetical. After a saved order, for example A=1
    // and B=2, a new C gets 3 and lists last. NOCASE folds only ASCII letters.
    DbStatement statement(
        "SELECT id, name, url, created, sort_order FROM radio_favorites "
        "ORDER BY sort_order ASC, name COLLATE NOCASE ASC;");
    if (!statement.ok())
        return favorites;
    // The loop ends on SQLITE_DONE or on any error; rows read before an error are still returned.
    while (statement.Step() == SQLITE_ROW) {
        RadioFavorite f;
        f.id = statement.ColumnInt(0);
        f.name = statement.ColumnText(1);
        f.url = statement.ColumnText(2);
        f.created = statement.ColumnInt64(3);
        f.sort_order = statement.ColumnInt(4);
        favorites.push_back(std::move(f));
    }
    return favorites;
}

// Only name and url change; created and sort_order stay, so an edited favourite keeps its place.
bool DbUpdateRadioFavorite(int id, const std::wstring& name, const std::wstring& url)
{
    DbStatement statement("UPDATE radio_favorites SET name = ?, url = ? WHERE id = ?;");
    if (!statement.ok())
        return false;
    statement.BindText(1, name);
    statement.BindText(2, url);
    statement.BindInt(3, id);
    return statement.StepDone();
}

// Shared by both tables' deletes; the SQL must take the id as its one parameter.
static bool DeleteById(const char* sql, int id)
{
    DbStatement statement(sql);
    if (!statement.ok())
        return false;
    statement.BindInt(1, id);
    return statement.StepDone();
}

// Deleting leaves a gap in sort_order, such as 1 and 3. That is harmless because only the relative
// order is used.
bool DbDeleteRadioFavorite(int id) { return DeleteById("DELETE FROM radio_favorites WHERE id = ?;", id); }

// Writes sort_order = 1, 2, ... for the ids in the given order, all or
// nothing: a half-saved order would interleave the user's list with stale
// positions.
static bool SaveOrder(const char* sql, const std::vector<int>& ids)
{
    // Without a database even an empty list fails; with one, an empty list succeeds and writes
    // nothing.
    if (!gDatabase)
        return false;
    if (ids.empty())
        return true;
    // IMMEDIATE takes the write lock at the start. A database held by another writer fails here,
    // after DbOpen's busy timeout, before any row changes.
    if (sqlite3_exec(gDatabase, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    {
        // The block finalizes the statement before COMMIT or ROLLBACK runs.
        DbStatement statement(sql);
        ok = statement.ok();
        for (size_t i = 0; ok && i < ids.size(); ++i) {
            // Reset clears the previous step and the bind-failure flag; both parameters are bound
            // again below.
            statement.Reset();
            // Positions count from 1, so ids {7, 3, 9} get sort_order 1, 2 and 3 in that order.
            statement.BindInt(1, static_cast<int>(i + 1));
            statement.BindInt(2, ids[i]);
            ok = statement.StepDone();
        }
    }
    // A failed COMMIT also falls through to the rollback.
    if (ok && sqlite3_exec(gDatabase, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // Undoes the rows already updated, so the old order stays whole.
    sqlite3_exec(gDatabase, "ROLLBACK;", nullptr, nullptr, nullptr);
    return false;
}

// Rows whose ids are not in the vector keep their old sort_order.
bool DbSaveRadioFavoriteOrder(const std::vector<RadioFavorite>& favorites)
{
    std::vector<int> ids;
    for (const RadioFavorite& f : favorites)
        ids.push_back(f.id);
    return SaveOrder("UPDATE radio_favorites SET sort_order = ? WHERE id = ?;", ids);
}

// With every row back at 0, the list is alphabetical again and new rows join with 0.
bool DbResetRadioFavoriteOrder()
{
    return gDatabase && sqlite3_exec(gDatabase, "UPDATE radio_favorites SET sort_order = 0;", nullptr, nullptr,
                                     nullptr) == SQLITE_OK;
}

// feed_url is UNIQUE, so a feed already stored makes the step fail, and the result is -1.
int DbInsertPodcastSubscription(const std::wstring& name, const std::wstring& feedUrl, const std::wstring& imageUrl)
{
    // sort_order follows the same rule as for radio favourites: 0 while no order is saved, else
    // one past the highest.
    DbStatement statement(
        "INSERT INTO podcast_subscriptions (name, feed_url, image_url, last_updated, sort_order) VALUES (?, ?, ?, ?, "
        "(SELECT CASE WHEN MAX(sort_order) > 0 THEN MAX(sort_order) + 1 ELSE 0 END FROM podcast_subscriptions));");
    if (!statement.ok())
        return -1;
    statement.BindText(1, name);
    statement.BindText(2, feedUrl);
    statement.BindText(3, imageUrl);
    statement.BindInt64(4, DbNow());
    return InsertedId(statement);
}

std::vector<PodcastSubscription> DbListPodcastSubscriptions()
{
    std::vector<PodcastSubscription> podcasts;
    // Same ordering as the favourites: the user's positions first, then the name with ASCII case
    // ignored.
    DbStatement statement(
        "SELECT id, name, feed_url, image_url, last_updated, sort_order FROM podcast_subscriptions "
        "ORDER BY sort_order ASC, name COLLATE NOCASE ASC;");
    if (!statement.ok())
        return podcasts;
    // Stops at the end or at the first error, keeping what was read.
    while (statement.Step() == SQLITE_ROW) {
        PodcastSubscription p;
        p.id = statement.ColumnInt(0);
        p.name = statement.ColumnText(1);
        p.feed_url = statement.ColumnText(2);
        p.image_url = statement.ColumnText(3);
        p.last_updated = statement.ColumnInt64(4);
        p.sort_order = statement.ColumnInt(5);
        podcasts.push_back(std::move(p));
    }
    return podcasts;
}

// Stamps the row with the current time in seconds from DbNow.
bool DbMarkPodcastUpdated(int id)
{
    DbStatement statement("UPDATE podcast_subscriptions SET last_updated = ? WHERE id = ?;");
    if (!statement.ok())
        return false;
    statement.BindInt64(1, DbNow());
    statement.BindInt(2, id);
    return statement.StepDone();
}

bool DbDeletePodcastSubscription(int id) { return DeleteById("DELETE FROM podcast_subscriptions WHERE id = ?;", id); }

// Subscriptions not in the vector keep their old sort_order.
bool DbSavePodcastOrder(const std::vector<PodcastSubscription>& podcasts)
{
    std::vector<int> ids;
    for (const PodcastSubscription& p : podcasts)
        ids.push_back(p.id);
    return SaveOrder("UPDATE podcast_subscriptions SET sort_order = ? WHERE id = ?;", ids);
}

// Puts subscriptions back in alphabetical order.
bool DbResetPodcastOrder()
{
    return gDatabase && sqlite3_exec(gDatabase, "UPDATE podcast_subscriptions SET sort_order = 0;", nullptr, nullptr,
                                     nullptr) == SQLITE_OK;
}
