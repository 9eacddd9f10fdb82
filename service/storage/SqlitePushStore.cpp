/*
 * Keeps push targets and the sealed pushes waiting for them in two SQLite tables, reached through
 * one Database. Methods that change rows call write() on the database before their statement, the
 * reads do not, and commit() passes on to the database's own commit. The seq that insertPush
 * returns is the reader's cursor: pushes() reads after it and deletePushesUpTo() deletes through
 * it.
 */
#include "service/storage/SqlitePushStore.h"

#include "service/base/ServiceError.h"
#include "service/storage/SchemaMigrations.h"
#include "service/storage/SqliteFailures.h"
#include "common/Database.h"

namespace svc {

namespace {

// Each entry brings the schema from its index to the next version; released entries never change.
const char *const migrations[] = {
    // 1: targets and the pushes waiting for them.
    "CREATE TABLE targets ("
    " id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL, token_hash TEXT NOT NULL, environment TEXT NOT NULL,"
    " created INTEGER NOT NULL, updated INTEGER NOT NULL);"
    "CREATE TABLE pushes ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT, target TEXT NOT NULL, sealed TEXT NOT NULL,"
    " created INTEGER NOT NULL, expires INTEGER NOT NULL);"
    "CREATE INDEX pushes_target ON pushes(target, seq);"
    "CREATE INDEX pushes_expires ON pushes(expires);",
};

// Reads by position, so the SELECT behind `s` must list its columns in the order used here.
PushTargetRecord readTarget(Statement &s)
{
    PushTargetRecord t;
    t.id = s.text(0);
    t.secretHash = s.text(1);
    t.tokenHash = s.text(2);
    t.environment = s.text(3);
    t.created = s.integer(4);
    t.updated = s.integer(5);
    return t;
}

} // namespace

SqlitePushStore::SqlitePushStore(std::unique_ptr<Database> db) : m_db(std::move(db)) {}
SqlitePushStore::~SqlitePushStore() = default;

std::unique_ptr<SqlitePushStore> SqlitePushStore::open(const std::string &path, std::string *error)
{
    auto db = Database::open(path, error);
    if (!db)
        return nullptr;
    std::unique_ptr<SqlitePushStore> store(new SqlitePushStore(std::move(db)));
    // Comes before migrate(), so that a write refused there is thrown as a ServiceError, which the
    // catch below turns into a null result with the reason in `error`. Other kinds of exception
    // pass through to the caller.
    failRequestsOnDatabaseErrors(*store->m_db, "push");
    try {
        store->migrate();
    } catch (const ServiceError &e) {
        *error = e.what();
        return nullptr;
    }
    return store;
}

void SqlitePushStore::migrate()
{
    runMigrations(*m_db, migrations, int(sizeof migrations / sizeof *migrations));
}

void SqlitePushStore::commit()
{
    m_db->commit();
}

std::optional<PushTargetRecord> SqlitePushStore::target(const std::string &id)
{
    auto s = m_db->prepare("SELECT id, secret_hash, token_hash, environment, created, updated FROM targets WHERE id = ?");
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return readTarget(s);
}

void SqlitePushStore::insertTarget(const PushTargetRecord &t)
{
    m_db->write();
    m_db->prepare("INSERT INTO targets (id, secret_hash, token_hash, environment, created, updated) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, t.id)
        .bind(2, t.secretHash)
        .bind(3, t.tokenHash)
        .bind(4, t.environment)
        .bind(5, t.created)
        .bind(6, t.updated)
        .run();
}

// Leaves `created` as it was inserted. An id that is not in the table matches no row, and nothing
// reports that.
void SqlitePushStore::updateTarget(const PushTargetRecord &t)
{
    m_db->write();
    m_db->prepare("UPDATE targets SET secret_hash = ?, token_hash = ?, environment = ?, updated = ? WHERE id = ?")
        .bind(1, t.secretHash)
        .bind(2, t.tokenHash)
        .bind(3, t.environment)
        .bind(4, t.updated)
        .bind(5, t.id)
        .run();
}

int64_t SqlitePushStore::insertPush(const PushRecord &p)
{
    m_db->write();
    // AUTOINCREMENT never gives out a seq again, even after its row is deleted, so a cursor held
    // by a reader cannot skip a later push.
    auto s = m_db->prepare("INSERT INTO pushes (target, sealed, created, expires) VALUES (?, ?, ?, ?) RETURNING seq");
    s.bind(1, p.target).bind(2, p.sealed).bind(3, p.created).bind(4, p.expires);
    s.step();
    const int64_t seq = s.integer(0);
    // Steps the RETURNING statement to its end so that SQLite counts the insert as finished; seq
    // is read before, while its row is current.
    while (s.step()) {
    }
    return seq;
}

// Both bounds are exclusive: with since = 7 and now = 100, a push with seq 8 and expires 101 is
// returned, while seq 7 or expires 100 is not. A limit of 0 gives an empty list.
std::vector<PushRecord> SqlitePushStore::pushes(const std::string &target, int64_t since, int64_t now, size_t limit)
{
    auto s = m_db->prepare("SELECT seq, target, sealed, created, expires FROM pushes"
                           " WHERE target = ? AND seq > ? AND expires > ? ORDER BY seq LIMIT ?");
    s.bind(1, target).bind(2, since).bind(3, now).bind(4, int64_t(limit));
    std::vector<PushRecord> out;
    while (s.step())
        out.push_back({s.integer(0), s.text(1), s.text(2), s.integer(3), s.integer(4)});
    return out;
}

// Includes `seq` itself, so a reader passes the last one it has, not the next.
void SqlitePushStore::deletePushesUpTo(const std::string &target, int64_t seq)
{
    m_db->write();
    m_db->prepare("DELETE FROM pushes WHERE target = ? AND seq <= ?").bind(1, target).bind(2, seq).run();
}

// Expired pushes count too until deleteExpiredPushes removes them.
size_t SqlitePushStore::pushCount(const std::string &target)
{
    auto s = m_db->prepare("SELECT count(*) FROM pushes WHERE target = ?");
    s.bind(1, target);
    return s.step() ? size_t(s.integer(0)) : 0;
}

// Keeps the newest `keep` pushes by seq, expired or not. With seqs 3, 5, 8 and 9 and keep = 2, the
// subquery picks 9 and 8, so 3 and 5 go. With keep = 0 it picks nothing and all the target's
// pushes go.
void SqlitePushStore::trimPushes(const std::string &target, size_t keep)
{
    m_db->write();
    m_db->prepare("DELETE FROM pushes WHERE target = ? AND seq NOT IN"
                  " (SELECT seq FROM pushes WHERE target = ? ORDER BY seq DESC LIMIT ?)")
        .bind(1, target)
        .bind(2, target)
        .bind(3, int64_t(keep))
        .run();
}

// The exact complement of the test in pushes(): what this deletes at `now` was already hidden from
// readers at `now`.
void SqlitePushStore::deleteExpiredPushes(int64_t now)
{
    m_db->write();
    m_db->prepare("DELETE FROM pushes WHERE expires <= ?").bind(1, now).run();
}

} // namespace svc
