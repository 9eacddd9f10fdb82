/*
 * Keeps relay messages, the times of collecting requests and the mailboxes' peer lists in
 * PostgreSQL. Each method leases a connection for its own duration and runs inside guarded(),
 * which turns a database failure into a 503 answer. A message is inserted under its mailbox's
 * lock, read by messages() in seq order, emptied by markDelivered() and removed by
 * deleteExpired(). The two methods that take a request's time accept only one newer than the
 * stored time. The pool must outlive the store.
 */
#include "service/storage/PgRelayStore.h"

#include "common/Log.h"
#include "service/base/ServiceError.h"
#include "service/storage/PgMigrations.h"
#include "service/storage/PgPool.h"

#include <algorithm>

namespace svc {

namespace {

// Each entry brings the schema from its index to the next version; released entries never change.
const std::vector<const char *> relayMigrations = {
    // 1: the messages, a delivered one kept without its body until it expires.
    "CREATE TABLE relay_messages ("
    " seq BIGSERIAL PRIMARY KEY, mailbox TEXT NOT NULL, id TEXT NOT NULL, sender TEXT NOT NULL,"
    " sealed TEXT NOT NULL, signature TEXT NOT NULL, created BIGINT NOT NULL, expires BIGINT NOT NULL,"
    " size BIGINT NOT NULL, delivered BOOLEAN NOT NULL DEFAULT false, UNIQUE (mailbox, id));"
    "CREATE INDEX relay_messages_mailbox ON relay_messages(mailbox, seq);"
    "CREATE INDEX relay_messages_expires ON relay_messages(expires);",
    // 2: the time of each mailbox's last collecting request.
    "CREATE TABLE relay_collections (mailbox TEXT PRIMARY KEY, at BIGINT NOT NULL);",
    // 3: the mailboxes their owners opened, with the senders each takes (one key a line).
    "CREATE TABLE relay_mailboxes (owner TEXT PRIMARY KEY, peers TEXT NOT NULL, at BIGINT NOT NULL);",
};

// relayRecord() reads by position, so a change in this order has to be made there too.
constexpr const char *relayColumns = "seq, mailbox, id, sender, sealed, signature, created, expires";

RelayMessageRecord relayRecord(const PgResult &r, int row)
{
    return {r.integer(row, 0), r.text(row, 1), r.text(row, 2),    r.text(row, 3),
            r.text(row, 4),    r.text(row, 5), r.integer(row, 6), r.integer(row, 7)};
}

// One peer a line, read back by relaySplitPeers(): {"a", "b"} is stored as "a\nb", and an empty
// list as an empty text. A list comes back as it was only if its peers are non-empty and hold no
// newline.
std::string relayJoinedPeers(const std::vector<std::string> &peers)
{
    std::string text;
    for (const std::string &peer : peers)
        text += (text.empty() ? "" : "\n") + peer;
    return text;
}

std::vector<std::string> relaySplitPeers(const std::string &text)
{
    std::vector<std::string> peers;
    size_t from = 0;
    while (from < text.size()) {
        // The last peer has no newline after it, so a failed find is cut to the text's end; `from`
        // then lies past the end and the loop stops.
        const size_t end = std::min(text.find('\n', from), text.size());
        peers.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return peers;
}

// Runs `work`; a database that fails it makes the request answer "unavailable".
template <class Work>
auto guarded(Work &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const PgError &e) {
        // PostgreSQL's message goes to the log only; the answer carries a fixed text. Exceptions
        // other than PgError pass through unchanged.
        VLOG_ERROR("the relay database failed: %s", e.what());
        throw ServiceError(503, "unavailable", "The service cannot reach its database; try again shortly.");
    }
}

} // namespace

std::unique_ptr<PgRelayStore> PgRelayStore::open(PgPool &pool, std::string *error)
{
    try {
        PgPool::Lease lease = pool.acquire();
        // runPgMigrations() reports its own failures in `error`; the catch below is for a pool
        // that cannot reach the database.
        if (!runPgMigrations(*lease, "relay", relayMigrations, error))
            return nullptr;
    } catch (const PgError &e) {
        if (error)
            *error = e.what();
        return nullptr;
    }
    return std::unique_ptr<PgRelayStore>(new PgRelayStore(pool));
}

// Finds delivered and expired messages as well, as long as the row is there; a delivered one comes
// with empty `sealed` and `signature`.
std::optional<RelayMessageRecord> PgRelayStore::message(const std::string &mailbox, const std::string &id)
{
    return guarded([&]() -> std::optional<RelayMessageRecord> {
        PgPool::Lease lease = m_pool.acquire();
        const PgResult r = lease->exec(
            std::string("SELECT ") + relayColumns + " FROM relay_messages WHERE mailbox = $1 AND id = $2", {mailbox, id});
        if (r.rows() == 0)
            return std::nullopt;
        return relayRecord(r, 0);
    });
}

int64_t PgRelayStore::insertMessage(const RelayMessageRecord &m)
{
    return guarded([&]() -> int64_t {
        PgPool::Lease lease = m_pool.acquire();
        // A mailbox's messages are numbered and kept one at a time, under a lock of the mailbox held
        // to the commit: a collection (which acknowledges up to the last seq it saw) never sees a later
        // message before an earlier one another instance has still to commit.
        lease->exec("BEGIN");
        // Must come before the INSERT, which draws seq at once, not at the commit. Without it one
        // instance could draw 7 and another 8 and commit first: a collector that saw 8 would go on
        // from there and pass over 7. Mailboxes with the same hash merely wait for each other. If
        // a statement throws, the lease's return rolls back and frees the lock.
        lease->exec("SELECT pg_advisory_xact_lock(7301, hashtext($1))", {m.mailbox});
        const PgResult r = lease->exec(
            "INSERT INTO relay_messages (mailbox, id, sender, sealed, signature, created, expires, size)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (mailbox, id) DO NOTHING RETURNING seq",
            {m.mailbox, m.id, m.sender, m.sealed, m.signature, m.created, m.expires, int64_t(m.sealed.size())});
        // No row means the mailbox already holds this id. The kept message's seq is then looked
        // up, so sending again gives the same number and changes nothing. BIGSERIAL starts at 1,
        // which leaves 0 free to mean none.
        int64_t seq = r.rows() > 0 ? r.integer(0, 0) : 0;
        if (!seq) {
            const PgResult kept = lease->exec("SELECT seq FROM relay_messages WHERE mailbox = $1 AND id = $2", {m.mailbox, m.id});
            seq = kept.rows() > 0 ? kept.integer(0, 0) : 0;
        }
        lease->exec("COMMIT");
        return seq;
    });
}

std::vector<RelayMessageRecord> PgRelayStore::messages(const std::string &mailbox, int64_t since, int64_t now, size_t limit,
                                                       size_t bytes)
{
    return guarded([&]() -> std::vector<RelayMessageRecord> {
        PgPool::Lease lease = m_pool.acquire();
        // The sizes first, to find the last message within the budget; then only those bodies.
        const PgResult sizes = lease->exec("SELECT seq, size FROM relay_messages WHERE mailbox = $1 AND seq > $2 AND expires > $3"
                                           " AND NOT delivered ORDER BY seq LIMIT $4",
                                           {mailbox, since, now, int64_t(limit)});
        if (sizes.rows() == 0)
            return {};
        // The first message is taken whatever its size, or one larger than the budget would block
        // the mailbox. With sizes 400, 500, 300 and a budget of 1000, the total goes 400, 900,
        // 1200, so `last` stays at the second.
        int64_t last = sizes.integer(0, 0);
        size_t total = size_t(sizes.integer(0, 1));
        for (int row = 1; row < sizes.rows(); ++row) {
            total += size_t(sizes.integer(row, 1));
            if (total > bytes)
                break;
            last = sizes.integer(row, 0);
        }
        // Repeats the conditions, since a message may have been delivered or deleted between the
        // two queries; it is then simply left out.
        const PgResult r = lease->exec(std::string("SELECT ") + relayColumns
                                           + " FROM relay_messages WHERE mailbox = $1 AND seq > $2 AND seq <= $3 AND expires > $4"
                                             " AND NOT delivered ORDER BY seq",
                                       {mailbox, since, last, now});
        std::vector<RelayMessageRecord> out;
        for (int row = 0; row < r.rows(); ++row)
            out.push_back(relayRecord(r, row));
        return out;
    });
}

void PgRelayStore::markDelivered(const std::string &mailbox, int64_t seq)
{
    guarded([&] {
        PgPool::Lease lease = m_pool.acquire();
        // Covers everything up to `seq`, and a second call finds nothing left to change. The row
        // stays so that its id still conflicts in insertMessage(): a message sent again after
        // delivery is not stored anew before the old row is deleted.
        lease->exec("UPDATE relay_messages SET delivered = true, sealed = '', signature = '', size = 0"
                    " WHERE mailbox = $1 AND seq <= $2 AND NOT delivered",
                    {mailbox, seq});
    });
}

std::pair<size_t, size_t> PgRelayStore::waiting(const std::string &mailbox)
{
    return guarded([&]() -> std::pair<size_t, size_t> {
        PgPool::Lease lease = m_pool.acquire();
        // The sum over no rows is NULL, hence the coalesce. Expired messages count until
        // deleteExpired() has removed them.
        const PgResult r = lease->exec(
            "SELECT count(*), coalesce(sum(size), 0) FROM relay_messages WHERE mailbox = $1 AND NOT delivered", {mailbox});
        if (r.rows() == 0)
            return {0, 0};
        return {size_t(r.integer(0, 0)), size_t(r.integer(0, 1))};
    });
}

void PgRelayStore::deleteExpired(int64_t now)
{
    guarded([&] {
        PgPool::Lease lease = m_pool.acquire();
        // The counterpart of `expires > now` in messages(): a message whose time equals `now` is
        // no longer given out and may go.
        lease->exec("DELETE FROM relay_messages WHERE expires <= $1", {now});
    });
}

bool PgRelayStore::takeCollection(const std::string &mailbox, int64_t at)
{
    return guarded([&] {
        PgPool::Lease lease = m_pool.acquire();
        // One statement: of two instances given the same request, one takes it.
        const PgResult r = lease->exec("INSERT INTO relay_collections (mailbox, at) VALUES ($1, $2)"
                                       " ON CONFLICT (mailbox) DO UPDATE SET at = excluded.at"
                                       " WHERE excluded.at > relay_collections.at RETURNING at",
                                       {mailbox, at});
        // A row comes back only when one was inserted or moved forward: with 100 stored, a request
        // at 100 gives false and one at 101 gives true.
        return r.rows() == 1;
    });
}

void PgRelayStore::forgetCollectionsBefore(int64_t at)
{
    guarded([&] {
        PgPool::Lease lease = m_pool.acquire();
        // With its row gone, a mailbox takes any time again in takeCollection(), so requests older
        // than `at` must no longer be accepted by then.
        lease->exec("DELETE FROM relay_collections WHERE at < $1", {at});
    });
}

std::optional<RelayMailboxRecord> PgRelayStore::mailbox(const std::string &owner)
{
    return guarded([&]() -> std::optional<RelayMailboxRecord> {
        PgPool::Lease lease = m_pool.acquire();
        const PgResult r = lease->exec("SELECT peers, at FROM relay_mailboxes WHERE owner = $1", {owner});
        // None means the owner never opened a mailbox, which differs from one opened with an empty
        // list of peers.
        if (r.rows() == 0)
            return std::nullopt;
        return RelayMailboxRecord{owner, relaySplitPeers(r.text(0, 0)), r.integer(0, 1)};
    });
}

bool PgRelayStore::putMailbox(const RelayMailboxRecord &mailbox)
{
    return guarded([&] {
        PgPool::Lease lease = m_pool.acquire();
        // One statement: of two instances given the same request, one takes it.
        const PgResult r = lease->exec("INSERT INTO relay_mailboxes (owner, peers, at) VALUES ($1, $2, $3)"
                                       " ON CONFLICT (owner) DO UPDATE SET peers = excluded.peers, at = excluded.at"
                                       " WHERE excluded.at > relay_mailboxes.at RETURNING at",
                                       {mailbox.owner, relayJoinedPeers(mailbox.peers), mailbox.at});
        // False means the stored time is the same or newer, and the list is then left as it was. A
        // newer request replaces the whole list, so it has to name every peer that is to stay.
        return r.rows() == 1;
    });
}

} // namespace svc
