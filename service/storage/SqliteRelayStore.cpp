/*
 * Keeps sealed messages by mailbox, the time each mailbox was last collected from, and the senders
 * its owner takes. A message enters through insertMessage, is read in seq order by messages(),
 * loses its body in markDelivered and leaves the table in deleteExpired. Methods that change rows
 * call write() on the database first, and commit() passes on to the database's own commit.
 * takeCollection and putMailbox write only when the time they are given is newer than the stored
 * one, and their result says whether they wrote.
 */
#include "service/storage/SqliteRelayStore.h"

#include "service/base/ServiceError.h"
#include "service/storage/SchemaMigrations.h"
#include "service/storage/SqliteFailures.h"
#include "common/Database.h"

#include <algorithm>

namespace svc {

namespace {

// Each entry brings the schema from its index to the next version; released entries never change.
const char *const migrations[] = {
    // 1: the messages, a delivered one kept without its body until it expires.
    "CREATE TABLE messages ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT, mailbox TEXT NOT NULL, id TEXT NOT NULL, sender TEXT NOT NULL,"
    " sealed TEXT NOT NULL, signature TEXT NOT NULL, created INTEGER NOT NULL, expires INTEGER NOT NULL,"
    " size INTEGER NOT NULL, delivered INTEGER NOT NULL DEFAULT 0, UNIQUE (mailbox, id));"
    "CREATE INDEX messages_mailbox ON messages(mailbox, seq);"
    "CREATE INDEX messages_expires ON messages(expires);",
    // 2: the time of each mailbox's last collecting request.
    "CREATE TABLE collections (mailbox TEXT PRIMARY KEY, at INTEGER NOT NULL);",
    // 3: the mailboxes their owners opened, with the senders each takes (one key a line).
    "CREATE TABLE mailboxes (owner TEXT PRIMARY KEY, peers TEXT NOT NULL, at INTEGER NOT NULL);",
};

// readMessage() and messages() read these by position, so a change of order here needs the same
// change in both.
constexpr const char *columns = "seq, mailbox, id, sender, sealed, signature, created, expires";

RelayMessageRecord readMessage(Statement &s)
{
    return {s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.integer(6), s.integer(7)};
}

// splitPeers() gives the same list back as long as the peers are not empty and hold no newline.
std::string joinedPeers(const std::vector<std::string> &peers)
{
    std::string text;
    for (const std::string &peer : peers)
        text += (text.empty() ? "" : "\n") + peer;
    return text;
}

std::vector<std::string> splitPeers(const std::string &text)
{
    std::vector<std::string> peers;
    size_t from = 0;
    while (from < text.size()) {
        // The last line has no newline after it: find() then gives npos, the largest size_t, and
        // min() makes that the end of the text. For "a\nbc" the pieces are 0 to 1 and 2 to 4, then
        // `from` is 5 and the loop ends. An empty text gives no peers.
        const size_t end = std::min(text.find('\n', from), text.size());
        peers.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return peers;
}

} // namespace

SqliteRelayStore::SqliteRelayStore(std::unique_ptr<Database> db) : m_db(std::move(db)) {}
SqliteRelayStore::~SqliteRelayStore() = default;

std::unique_ptr<SqliteRelayStore> SqliteRelayStore::open(const std::string &path, std::string *error)
{
    auto db = Database::open(path, error);
    if (!db)
        return nullptr;
    std::unique_ptr<SqliteRelayStore> store(new SqliteRelayStore(std::move(db)));
    // Set before the migrations run, since the catch below takes only a ServiceError and this
    // handler is what throws one for a refused write.
    failRequestsOnDatabaseErrors(*store->m_db, "relay");
    try {
        store->migrate();
    } catch (const ServiceError &e) {
        *error = e.what();
        return nullptr;
    }
    return store;
}

void SqliteRelayStore::migrate()
{
    runMigrations(*m_db, migrations, int(sizeof migrations / sizeof *migrations));
}

void SqliteRelayStore::commit()
{
    m_db->commit();
}

// Filters on neither delivery nor expiry: a delivered message is found with its sealed body and
// signature empty, and an expired one until deleteExpired runs.
std::optional<RelayMessageRecord> SqliteRelayStore::message(const std::string &mailbox, const std::string &id)
{
    static const std::string sql = std::string("SELECT ") + columns + " FROM messages WHERE mailbox = ? AND id = ?";
    auto s = m_db->prepare(sql.c_str());
    s.bind(1, mailbox).bind(2, id);
    if (!s.step())
        return std::nullopt;
    return readMessage(s);
}

// A second message with the same mailbox and id breaks the UNIQUE rule and is refused, even when
// the first was already delivered, as its row is still there.
int64_t SqliteRelayStore::insertMessage(const RelayMessageRecord &m)
{
    m_db->write();
    auto s = m_db->prepare("INSERT INTO messages (mailbox, id, sender, sealed, signature, created, expires, size)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING seq");
    s.bind(1, m.mailbox)
        .bind(2, m.id)
        .bind(3, m.sender)
        .bind(4, m.sealed)
        .bind(5, m.signature)
        .bind(6, m.created)
        .bind(7, m.expires);
    // Counts the sealed body alone, without the signature; the budget in messages() and the sum in
    // waiting() rest on this number.
    s.bind(8, int64_t(m.sealed.size()));
    s.step();
    const int64_t seq = s.integer(0);
    // Runs the RETURNING statement to its end, so that the insert is finished before the caller
    // goes on.
    while (s.step()) {
    }
    return seq;
}

std::vector<RelayMessageRecord> SqliteRelayStore::messages(const std::string &mailbox, int64_t since, int64_t now, size_t limit,
                                                           size_t bytes)
{
    // The size comes first: a body that would pass the budget is never read.
    static const std::string sql = std::string("SELECT size, ") + columns
        + " FROM messages WHERE mailbox = ? AND seq > ? AND expires > ? AND delivered = 0 ORDER BY seq LIMIT ?";
    auto s = m_db->prepare(sql.c_str());
    s.bind(1, mailbox).bind(2, since).bind(3, now).bind(4, int64_t(limit));
    std::vector<RelayMessageRecord> out;
    size_t total = 0;
    while (s.step()) {
        const size_t size = size_t(s.integer(0));
        // The first message is taken whatever its size, or one larger than the budget would block
        // its mailbox until it expired. With bytes = 100 and sizes 60, 30 and 20, the totals are
        // 60 and 90, and the third would make 110, so two are returned.
        if (!out.empty() && total + size > bytes)
            break;
        total += size;
        // Each index is one higher than in readMessage(), because size stands before the shared
        // columns.
        out.push_back({s.integer(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6), s.integer(7), s.integer(8)});
    }
    return out;
}

// Takes in every undelivered message up to and including `seq`. The rows stay so that their ids
// remain taken until they expire, and size becomes 0 along with the body. Calling it again with
// the same seq changes nothing.
void SqliteRelayStore::markDelivered(const std::string &mailbox, int64_t seq)
{
    m_db->write();
    m_db->prepare(
            "UPDATE messages SET delivered = 1, sealed = '', signature = '', size = 0 WHERE mailbox = ? AND seq <= ? AND delivered = 0")
        .bind(1, mailbox)
        .bind(2, seq)
        .run();
}

std::pair<size_t, size_t> SqliteRelayStore::waiting(const std::string &mailbox)
{
    // sum() over no rows is NULL, which coalesce turns into 0 for an empty mailbox.
    auto s = m_db->prepare("SELECT count(*), coalesce(sum(size), 0) FROM messages WHERE mailbox = ? AND delivered = 0");
    s.bind(1, mailbox);
    if (!s.step())
        return {0, 0};
    return {size_t(s.integer(0)), size_t(s.integer(1))};
}

// Removes delivered and undelivered messages alike; from then on their ids can be inserted again.
void SqliteRelayStore::deleteExpired(int64_t now)
{
    m_db->write();
    m_db->prepare("DELETE FROM messages WHERE expires <= ?").bind(1, now).run();
}

bool SqliteRelayStore::takeCollection(const std::string &mailbox, int64_t at)
{
    m_db->write();
    m_db->prepare("INSERT INTO collections (mailbox, at) VALUES (?, ?)"
                  " ON CONFLICT (mailbox) DO UPDATE SET at = excluded.at WHERE excluded.at > collections.at")
        .bind(1, mailbox)
        .bind(2, at)
        .run();
    // One row changed means that the mailbox was new or `at` was later than the stored time. With
    // 100 stored, 101 gives true, while 100 or 99 leaves the row alone and gives false. The count
    // belongs to the latest write, so no other statement may come between.
    return m_db->changes() == 1;
}

// A forgotten mailbox has no time to compare with, so takeCollection then accepts whatever time
// comes next, even an earlier one.
void SqliteRelayStore::forgetCollectionsBefore(int64_t at)
{
    m_db->write();
    m_db->prepare("DELETE FROM collections WHERE at < ?").bind(1, at).run();
}

} // namespace svc

namespace svc {

std::optional<RelayMailboxRecord> SqliteRelayStore::mailbox(const std::string &owner)
{
    auto s = m_db->prepare("SELECT peers, at FROM mailboxes WHERE owner = ?");
    s.bind(1, owner);
    if (!s.step())
        return std::nullopt;
    return RelayMailboxRecord{owner, splitPeers(s.text(0)), s.integer(1)};
}

// Replaces the whole peer list, not single peers. A record whose time is equal to or older than
// the stored one changes nothing and gives false.
bool SqliteRelayStore::putMailbox(const RelayMailboxRecord &mailbox)
{
    m_db->write();
    m_db->prepare("INSERT INTO mailboxes (owner, peers, at) VALUES (?, ?, ?)"
                  " ON CONFLICT (owner) DO UPDATE SET peers = excluded.peers, at = excluded.at WHERE excluded.at > mailboxes.at")
        .bind(1, mailbox.owner)
        .bind(2, joinedPeers(mailbox.peers))
        .bind(3, mailbox.at)
        .run();
    return m_db->changes() == 1;
}

} // namespace svc
