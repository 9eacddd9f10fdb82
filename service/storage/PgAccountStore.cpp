#include "service/storage/PgAccountStore.h"

#include "common/Log.h"
#include "common/Random.h"
#include "service/base/Scheduler.h"
#include "service/base/ServiceError.h"
#include "service/storage/PgAccountRows.h"
#include "service/storage/PgCommitter.h"
#include "service/storage/PgListener.h"
#include "service/storage/PgMigrations.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

namespace svc {

namespace {

constexpr const char *channel = "vantle_account_changes";

// Each entry brings the schema from its index to the next version. Entries are never changed
// once released: a new version adds an entry.
const std::vector<const char *> migrations = {
    // 1: accounts, devices, items, pairing offers, key requests.
    "CREATE TABLE accounts ("
    " id BIGSERIAL PRIMARY KEY, email TEXT UNIQUE, salt TEXT NOT NULL, ops_limit BIGINT NOT NULL,"
    " mem_limit BIGINT NOT NULL, auth_hash TEXT NOT NULL, wrapped_key TEXT NOT NULL, epoch BIGINT NOT NULL,"
    " cursor BIGINT NOT NULL, confirmed BOOLEAN NOT NULL, confirm_token TEXT NOT NULL,"
    " recovery_auth_hash TEXT NOT NULL, recovery_public TEXT NOT NULL, recovery_sealed TEXT NOT NULL,"
    " recovery_used BOOLEAN NOT NULL, created BIGINT NOT NULL, deleted BOOLEAN NOT NULL);"
    "CREATE TABLE devices ("
    " id TEXT PRIMARY KEY, account BIGINT NOT NULL REFERENCES accounts(id), name TEXT NOT NULL,"
    " platform TEXT NOT NULL, public_key TEXT NOT NULL, added BIGINT NOT NULL, last_seen BIGINT NOT NULL,"
    " counter BIGINT NOT NULL, seen_window BIGINT NOT NULL, status TEXT NOT NULL, push_gateway TEXT NOT NULL,"
    " push_target TEXT NOT NULL, push_secret TEXT NOT NULL, push_key TEXT NOT NULL);"
    "CREATE INDEX devices_account ON devices(account);"
    "CREATE TABLE items ("
    " account BIGINT NOT NULL REFERENCES accounts(id), kind TEXT NOT NULL, id TEXT NOT NULL, body TEXT,"
    " seq BIGINT NOT NULL, PRIMARY KEY (account, kind, id));"
    "CREATE INDEX items_changes ON items(account, seq);"
    "CREATE TABLE offers ("
    " id TEXT PRIMARY KEY, box_key TEXT NOT NULL, device_key TEXT NOT NULL, name TEXT NOT NULL,"
    " platform TEXT NOT NULL, expires BIGINT NOT NULL, account BIGINT NOT NULL, device TEXT NOT NULL,"
    " sealed TEXT NOT NULL, status TEXT NOT NULL);"
    "CREATE INDEX offers_expires ON offers(expires);"
    "CREATE TABLE key_requests ("
    " id TEXT PRIMARY KEY, account BIGINT NOT NULL REFERENCES accounts(id), device TEXT NOT NULL,"
    " fingerprint TEXT NOT NULL, signature TEXT NOT NULL, created BIGINT NOT NULL, status TEXT NOT NULL,"
    " answer TEXT NOT NULL, answered_by TEXT NOT NULL);"
    "CREATE INDEX key_requests_account ON key_requests(account);",
};

ServiceError unavailable()
{
    return ServiceError(503, "unavailable", "The service cannot reach its database; try again shortly.");
}

// Turns out at once: each holds a connection until it commits, and the open turn needs one more.
size_t mostTurnsOut(const PgPool &pool)
{
    return std::clamp<size_t>(pool.largest() > 1 ? pool.largest() - 1 : 1, 1, 4);
}

} // namespace

PgAccountStore::PgAccountStore(PgPool &pool)
    : m_pool(pool),
      m_mostOut(mostTurnsOut(pool)),
      m_instance(randomHex(8)),
      m_reader(std::make_unique<PgCommitter>(1)),
      m_committer(std::make_unique<PgCommitter>(1))
{}

// The committer goes first: a commit it still holds is finished, not dropped.
PgAccountStore::~PgAccountStore()
{
    m_committer.reset();
    m_reader.reset();
    m_listener.reset();
}

std::unique_ptr<PgAccountStore> PgAccountStore::open(PgPool &pool, std::string *error)
{
    try {
        PgPool::Lease lease = pool.acquire();
        if (!runPgMigrations(*lease, "accounts", migrations, error))
            return nullptr;
    } catch (const PgError &e) {
        if (error)
            *error = e.what();
        return nullptr;
    }
    return std::unique_ptr<PgAccountStore>(new PgAccountStore(pool));
}

int PgAccountStore::schemaVersion()
{
    PgPool::Lease lease = m_pool.acquire();
    return pgSchemaVersion(*lease, "accounts");
}

PgResult PgAccountStore::run(bool write, const std::string &sql, const std::vector<PgParam> &params, bool readsPuts, bool overlap)
{
    awaitPrefetch();
    // A turn whose transaction failed answers nothing more from it: commit() rolls it back and its
    // answers become errors.
    if (m_failed)
        throw unavailable();
    if (!overlap && !m_alone)
        settle();
    if (write)
        noteWrite(sql);
    try {
        if (!m_lease)
            m_lease = m_pool.acquire();
        if (write && !m_writing) {
            m_writing = true;
            m_needsBegin = true;
        }
        std::vector<PgStatement> statements;
        if (readsPuts && !m_puts.empty())
            statements.push_back(keptPuts());
        if (statements.empty() && !m_needsBegin)
            return m_lease->exec(sql, params);
        // The transaction begins in the statement's round trip.
        statements.push_back({sql, params});
        beginWith(statements);
        auto results = m_lease->pipeline(statements);
        return std::move(results.back());
    } catch (const PgError &e) {
        statementFailed(e);
    }
}

void PgAccountStore::noteWrite(const std::string &sql)
{
    // A SELECT of a write only locks what it reads (or opens the transaction).
    if (sql.compare(0, 7, "SELECT ") != 0)
        m_keepsRows = true;
}

void PgAccountStore::statementFailed(const PgError &e)
{
    VLOG_ERROR("the account database failed: %s", e.what());
    if (m_writing)
        m_failed = true;
    else
        m_lease = {};
    throw unavailable();
}

std::vector<PgResult> PgAccountStore::runTogether(bool write, std::vector<PgStatement> statements)
{
    awaitPrefetch();
    if (m_failed)
        throw unavailable();
    if (write)
        for (const PgStatement &statement : statements)
            noteWrite(statement.sql);
    try {
        if (!m_lease)
            m_lease = m_pool.acquire();
        if (write && !m_writing) {
            m_writing = true;
            m_needsBegin = true;
        }
        beginWith(statements);
        return m_lease->pipeline(statements);
    } catch (const PgError &e) {
        statementFailed(e);
    }
}

void PgAccountStore::settle()
{
    m_alone = true;
    bool all = false, failed = false;
    {
        // Bounded: a turn out may wait for another instance that waits for a row this turn holds.
        std::unique_lock lock(m_jobsMutex);
        all = m_jobsDone.wait_for(lock, std::chrono::seconds(10), [this] { return m_jobsOut == 0; });
        failed = !all || m_jobFailed;
    }
    // Every turn out has committed (or failed): the rows it held are free or this turn's.
    if (all)
        m_held.clear();
    if (failed) {
        // This turn may have built on what one of them wrote.
        if (m_writing)
            m_failed = true;
        throw unavailable();
    }
    if (m_carried.empty() && m_guessed.empty() && m_knownDevices.empty())
        return;
    // The rows the turn built on are locked as they are now, and must still be as it knew them:
    // the devices it served as known at their versions, the accounts it numbers on from a turn
    // out or from what it knew at their cursors (and versions).
    std::vector<PgStatement> statements;
    std::vector<std::string> ids, versions;
    for (const auto &[id, version] : m_knownDevices) {
        ids.push_back(id);
        versions.push_back(version);
    }
    if (!ids.empty())
        statements.push_back({"SELECT d.id FROM devices d JOIN unnest($1::text[], $2::text[]) AS v(id, version)"
                              " ON d.id = v.id AND d.xmin::text = v.version ORDER BY d.id FOR UPDATE OF d",
                              {textArray(ids), textArray(versions)}});
    std::map<int64_t, int64_t> expected = m_carried;
    for (const auto &[account, cursor] : m_guessed)
        expected.emplace(account, cursor);
    std::vector<int64_t> accounts, cursors;
    std::vector<std::optional<std::string>> accountVersions;
    for (const auto &[account, cursor] : expected) {
        accounts.push_back(account);
        cursors.push_back(cursor);
        const auto known = m_knownAccounts.find(account);
        accountVersions.push_back(known == m_knownAccounts.end() ? std::nullopt : std::optional(known->second));
    }
    std::vector<const std::optional<std::string> *> versionRefs;
    for (const auto &v : accountVersions)
        versionRefs.push_back(&v);
    if (!accounts.empty())
        statements.push_back({"SELECT a.id FROM accounts a JOIN unnest($1::bigint[], $2::bigint[], $3::text[])"
                              " AS v(id, cursor, version) ON a.id = v.id AND a.cursor = v.cursor"
                              " AND (v.version IS NULL OR a.xmin::text = v.version) ORDER BY a.id FOR UPDATE OF a",
                              {numberArray(accounts), numberArray(cursors), textArray(versionRefs)}});
    const size_t checks = statements.size();
    try {
        if (!m_lease)
            m_lease = m_pool.acquire();
        beginWith(statements);
        const std::vector<PgResult> results = m_lease->pipeline(statements);
        const size_t first = results.size() - checks;
        if (!ids.empty() && size_t(results[first].rows()) != ids.size())
            throw PgError("another instance changed a device meanwhile");
        if (!accounts.empty() && size_t(results.back().rows()) != accounts.size())
            throw PgError("another instance changed an account meanwhile");
    } catch (const PgError &e) {
        VLOG_ERROR("the account database failed: %s", e.what());
        m_failed = true;
        throw unavailable();
    }
    for (const auto &[account, cursor] : m_guessed)
        if (!m_cursors.count(account))
            m_locked.emplace(account, cursor);
    m_guessed.clear();
    m_carried.clear();
    m_knownDevices.clear();
    m_knownAccounts.clear();
}

void PgAccountStore::beginWith(std::vector<PgStatement> &statements)
{
    if (std::exchange(m_needsBegin, false))
        statements.insert(statements.begin(), PgStatement{"BEGIN", {}, false});
}

void PgAccountStore::finished(uint64_t turn, bool alone, bool kept)
{
    // A later turn that numbered on from a failed one fails too (its cursor check), so its rows
    // stay held: the next turns never wait for a lock it has while it may wait for theirs.
    for (auto held = m_held.begin(); held != m_held.end();) {
        if (held->second.turn == turn)
            held = m_held.erase(held);
        else
            ++held;
    }
    --m_out;
    if (alone)
        --m_aloneOut;
    if (!kept)
        m_outFailed = true;
    if (m_out == 0) {
        m_outFailed = false;
        std::lock_guard lock(m_jobsMutex);
        m_jobFailed = false;
    }
}

bool PgAccountStore::mayOverlap(size_t out) const
{
    return out == 0 || (out < m_mostOut && m_aloneOut == 0 && !m_outFailed);
}

int64_t PgAccountStore::overlaidCursor(int64_t account, int64_t read) const
{
    if (auto cursor = m_cursors.find(account); cursor != m_cursors.end())
        return cursor->second;
    if (auto locked = m_locked.find(account); locked != m_locked.end())
        return std::max(read, locked->second);
    if (auto held = m_held.find(account); held != m_held.end())
        return std::max(read, held->second.cursor);
    return read;
}

std::vector<PgStatement> PgAccountStore::commitStatements(const std::vector<Put> &puts, const std::map<int64_t, int64_t> &carried,
                                                          Written *written)
{
    // The turn's puts, its devices' counters and its change notices (each account once) go with
    // its commit, in one round trip.
    std::vector<PgStatement> out;
    beginWith(out);
    // A turn that only moved its devices' counters (reads, waits) is answered without waiting for
    // the disk: a crash may take back the last of those counters, as on SQLite, where no commit
    // waits for it. Every other write is kept before it is answered.
    if (!m_keepsRows && puts.empty() && m_cursors.empty() && m_announced.empty())
        out.push_back({"SET LOCAL synchronous_commit TO off", {}, false});
    if (!m_counters.empty()) {
        std::vector<std::optional<std::string>> ids, versions;
        std::vector<int64_t> counters, windows, seen;
        int64_t checked = 0;
        for (const auto &[id, c] : m_counters) {
            ids.emplace_back(id);
            counters.push_back(c.counter);
            windows.push_back(c.window);
            seen.push_back(c.lastSeen);
            const auto known = m_knownDevices.find(id);
            versions.push_back(known == m_knownDevices.end() ? std::nullopt : std::optional(known->second));
            checked += versions.back() ? 1 : 0;
            written->counters.emplace_back(id, c);
        }
        std::vector<const std::optional<std::string> *> refs, versionRefs;
        for (const auto &id : ids)
            refs.push_back(&id);
        for (const auto &v : versions)
            versionRefs.push_back(&v);
        // Devices before accounts, in the order of their ids, as every turn locks them. A device
        // served as known moves only from the version it was known at; if one moved
        // meanwhile, the statement fails (a text that is no number), and so does the turn.
        written->countersAt = out.size();
        out.push_back(
            {"WITH u AS (UPDATE devices d SET counter = v.counter, seen_window = v.seen, last_seen = v.last"
             " FROM unnest($1::text[], $2::bigint[], $3::bigint[], $4::bigint[], $5::text[])"
             " AS v(id, counter, seen, last, version)"
             " WHERE d.id = v.id AND (v.version IS NULL OR d.xmin::text = v.version)"
             " RETURNING d.id, d.xmin::text AS version, v.version IS NOT NULL AS checked)"
             " SELECT id, version FROM u UNION ALL"
             " SELECT NULL, ('a device changed meanwhile: ' || c.n)::int::text"
             " FROM (SELECT count(*) FILTER (WHERE checked) AS n FROM u) c WHERE c.n <> $6",
             {textArray(refs), numberArray(counters), numberArray(windows), numberArray(seen), textArray(versionRefs), checked}});
    }
    if (!puts.empty()) {
        written->putsAt = out.size();
        written->cursors = m_cursors;
        out.push_back(putsStatement(puts, m_cursors, carried, m_knownAccounts));
    }
    m_counters.clear();
    if (!m_announced.empty()) {
        std::vector<std::optional<std::string>> payloads;
        for (int64_t account : m_announced)
            payloads.emplace_back(m_instance + ":" + std::to_string(account));
        std::vector<const std::optional<std::string> *> refs;
        for (const auto &p : payloads)
            refs.push_back(&p);
        out.push_back({"SELECT pg_notify($1, p) FROM unnest($2::text[]) AS p", {channel, textArray(refs)}});
    }
    m_announced.clear();
    out.push_back({"COMMIT", {}, false});
    return out;
}

bool PgAccountStore::commit()
{
    awaitPrefetch();
    bool kept = true;
    if (m_writing) {
        try {
            if (m_failed) {
                // Not begun on the server, or the connection broke and the transaction with it.
                if (!m_needsBegin && m_lease->usable())
                    m_lease->script("ROLLBACK");
            } else {
                Written written;
                const std::vector<PgResult> results = m_lease->pipeline(commitStatements(m_puts, m_carried, &written));
                learn(written, versionsOf(results, written));
            }
            kept = !m_failed;
        } catch (const PgError &e) {
            VLOG_ERROR("the account database did not keep a turn's writes: %s", failureText(e).c_str());
            kept = false;
        }
    }
    m_writing = false;
    m_failed = false;
    m_announced.clear();
    forgetTurn();
    m_lease = {};
    if (!kept)
        m_known.clear(); // what the turn built on may be why
    return kept;
}

void PgAccountStore::forgetTurn()
{
    m_needsBegin = false;
    m_knownDevices.clear();
    m_knownAccounts.clear();
    m_guessed.clear();
    m_keepsRows = false;
    m_carried.clear();
    m_alone = false;
    m_counters.clear();
    m_prefetched.clear();
    m_cursors.clear();
    m_locked.clear();
    m_puts.clear();
}

PgStatement PgAccountStore::putsStatement(const std::vector<Put> &puts, const std::map<int64_t, int64_t> &cursors,
                                          const std::map<int64_t, int64_t> &carried,
                                          const std::map<int64_t, std::string> &versions)
{
    // One statement takes one put of an item: a later put of it in the turn replaces an earlier.
    std::set<std::tuple<int64_t, std::string_view, std::string_view>> seen;
    std::vector<int64_t> accounts, seqs, moved, movedTo;
    std::vector<std::optional<int64_t>> movedFrom;
    std::vector<std::optional<std::string>> movedVersions;
    std::vector<const std::optional<std::string> *> kinds, ids, bodies;
    std::vector<std::optional<std::string>> names;
    names.reserve(puts.size() * 2);
    for (auto put = puts.rbegin(); put != puts.rend(); ++put) {
        if (!seen.emplace(put->account, put->kind, put->id).second)
            continue;
        accounts.push_back(put->account);
        seqs.push_back(put->seq);
        names.emplace_back(put->kind);
        kinds.push_back(&names.back());
        names.emplace_back(put->id);
        ids.push_back(&names.back());
        bodies.push_back(&put->body);
    }
    for (const auto &[account, cursor] : cursors) {
        moved.push_back(account);
        movedTo.push_back(cursor);
        const auto from = carried.find(account);
        movedFrom.push_back(from == carried.end() ? std::nullopt : std::optional<int64_t>(from->second));
        const auto version = versions.find(account);
        movedVersions.push_back(version == versions.end() ? std::nullopt : std::optional(version->second));
    }
    std::vector<const std::optional<std::string> *> versionRefs;
    for (const auto &v : movedVersions)
        versionRefs.push_back(&v);
    // An account numbered on from another turn moves only from the cursor that turn left (waiting
    // for its lock until it commits), and one known from an earlier turn only from the version it
    // was known at. If one does not, the items are given no kind, which the table refuses: the
    // statement fails, and so does the turn (with a COMMIT sent after it too). It gives the moved
    // accounts' versions.
    return {"WITH moved AS (UPDATE accounts a SET cursor = v.cursor"
            " FROM unnest($6::bigint[], $7::bigint[], $8::bigint[], $10::text[]) AS v(id, cursor, expected, version)"
            " WHERE a.id = v.id AND (v.expected IS NULL OR a.cursor = v.expected)"
            " AND (v.version IS NULL OR a.xmin::text = v.version) RETURNING a.id, a.xmin::text AS version),"
            " put AS (INSERT INTO items (account, kind, id, body, seq)"
            " SELECT u.account, CASE WHEN (SELECT count(*) FROM moved) = $9 THEN u.kind END, u.id, u.body, u.seq"
            " FROM unnest($1::bigint[], $2::text[], $3::text[], $4::text[], $5::bigint[]) AS u(account, kind, id, body, seq)"
            " ON CONFLICT (account, kind, id) DO UPDATE SET body = excluded.body, seq = excluded.seq)"
            " SELECT id, version FROM moved",
            {numberArray(accounts), textArray(kinds), textArray(ids), textArray(bodies), numberArray(seqs), numberArray(moved),
             numberArray(movedTo), numberArray(movedFrom), int64_t(moved.size()), textArray(versionRefs)}};
}

std::string PgAccountStore::failureText(const PgError &e)
{
    // The refused kind of putsStatement().
    if (std::string_view(e.what()).find("\"kind\"") != std::string_view::npos)
        return "another instance changed an account meanwhile";
    // The refused counters of commitStatements().
    if (std::string_view(e.what()).find("changed meanwhile") != std::string_view::npos)
        return "another instance changed a device meanwhile";
    return e.what();
}

PgStatement PgAccountStore::keptPuts()
{
    // The accounts' rows move before the commit: what is known of them is read again next time.
    for (const Put &put : m_puts)
        m_known.forgetAccount(put.account);
    return putsStatement(std::exchange(m_puts, {}), m_cursors, m_carried, m_knownAccounts);
}

PgAccountStore::Versions PgAccountStore::versionsOf(const std::vector<PgResult> &results, const Written &written)
{
    Versions out;
    if (written.countersAt < results.size()) {
        const PgResult &r = results[written.countersAt];
        for (int i = 0; i < r.rows(); ++i)
            if (!r.isNull(i, 0))
                out.devices.emplace_back(r.text(i, 0), r.text(i, 1));
    }
    if (written.putsAt < results.size()) {
        const PgResult &r = results[written.putsAt];
        for (int i = 0; i < r.rows(); ++i)
            out.accounts.emplace_back(r.integer(i, 0), r.text(i, 1));
    }
    return out;
}

void PgAccountStore::learn(const Written &written, const Versions &versions)
{
    std::map<std::string_view, const Counter *> counters;
    for (const auto &[id, c] : written.counters)
        counters.emplace(id, &c);
    for (const auto &[id, version] : versions.devices)
        if (const auto c = counters.find(id); c != counters.end())
            m_known.learnDevice(id, c->second->counter, c->second->window, c->second->lastSeen, version);
    for (const auto &[account, version] : versions.accounts)
        if (const auto cursor = written.cursors.find(account); cursor != written.cursors.end())
            m_known.learnAccount(account, cursor->second, version);
}

void PgAccountStore::commitThen(Scheduler &loop, std::function<void(bool kept)> done)
{
    awaitPrefetch();
    if (!m_writing || m_failed) {
        done(commit());
        return;
    }
    // The connection goes with its transaction; the next turn leases another.
    auto lease = std::make_shared<PgPool::Lease>(std::move(m_lease));
    m_lease = {};
    m_writing = false;
    Written written;
    auto statements = commitStatements(m_puts, m_carried, &written);
    // The accounts' rows stay locked until the commit: later turns number on from here.
    const uint64_t turn = ++m_turns;
    for (const auto &[account, cursor] : m_cursors)
        m_held[account] = {cursor, turn};
    for (const auto &[account, cursor] : m_locked)
        m_held[account] = {cursor, turn};
    const bool alone = m_alone;
    ++m_out;
    if (alone)
        ++m_aloneOut;
    {
        std::lock_guard lock(m_jobsMutex);
        ++m_jobsOut;
    }
    forgetTurn();
    m_committer->add([this, &loop, lease, statements = std::move(statements), written = std::move(written), turn, alone,
                      done = std::move(done)]() mutable {
        bool kept = true;
        Versions versions;
        try {
            versions = versionsOf((*lease)->pipeline(statements), written);
        } catch (const PgError &e) {
            VLOG_ERROR("the account database did not keep a turn's writes: %s", failureText(e).c_str());
            kept = false;
        }
        lease->release();
        {
            std::lock_guard lock(m_jobsMutex);
            --m_jobsOut;
            m_jobFailed = m_jobFailed || !kept;
        }
        m_jobsDone.notify_all();
        loop.post([this, done, turn, alone, kept, written = std::move(written), versions = std::move(versions)] {
            // What the next turns know of the rows is as this commit left them, before they commit.
            if (kept)
                learn(written, versions);
            else
                m_known.clear();
            finished(turn, alone, kept);
            done(kept);
        });
    });
}

void PgAccountStore::announceChange(int64_t account)
{
    awaitPrefetch();
    // Sent with the turn's commit, and only then.
    if (!m_writing)
        run(true, "SELECT 1", {}, false, true);
    m_announced.insert(account);
}

void PgAccountStore::watchChanges(Scheduler &loop, std::function<void(int64_t account)> changed)
{
    m_listener.reset();
    // Rows are known only while the others' changes are heard: one heard makes its account's
    // rows read again (and a lost connection all of them).
    m_known.enable(false);
    if (!changed)
        return;
    auto heard = [this, &loop, changed, self = m_instance](const std::optional<std::string> &payload) {
        // After a lost connection any account may have changed.
        int64_t account = 0;
        if (payload) {
            const size_t colon = payload->find(':');
            if (colon == std::string::npos || payload->compare(0, colon, self) == 0)
                return;
            account = std::strtoll(payload->c_str() + colon + 1, nullptr, 10);
            if (account <= 0)
                return;
        }
        loop.post([this, &loop, changed, account] {
            m_known.changedElsewhere(account, loop.nowMillis());
            changed(account);
        });
    };
    std::string error;
    m_listener = PgListener::start(m_pool, channel, std::move(heard), &error);
    m_known.enable(m_listener != nullptr);
    if (!m_listener)
        VLOG_WARN("cannot listen for other instances' changes (%s); devices waiting here hear of them only when"
                  " their wait ends",
                  error.c_str());
}

std::optional<AccountRecord> PgAccountStore::accountByEmail(const std::string &email)
{
    static const std::string sql = "SELECT " + accountColumns + " FROM accounts WHERE email = $1";
    PgResult r = run(false, sql, {email}, false, true);
    if (!r.rows())
        return std::nullopt;
    AccountRecord a = readAccount(r, 0);
    a.cursor = overlaidCursor(a.id, a.cursor);
    return a;
}

std::optional<AccountRecord> PgAccountStore::account(int64_t id)
{
    static const std::string sql = "SELECT " + accountColumns + " FROM accounts WHERE id = $1";
    PgResult r = run(false, sql, {id}, false, true);
    if (!r.rows())
        return std::nullopt;
    AccountRecord a = readAccount(r, 0);
    a.cursor = overlaidCursor(a.id, a.cursor);
    return a;
}

int64_t PgAccountStore::insertAccount(const AccountRecord &account)
{
    static const std::string sql =
        "INSERT INTO accounts (email, salt, ops_limit, mem_limit, auth_hash, wrapped_key, epoch, confirmed,"
        " confirm_token, recovery_auth_hash, recovery_public, recovery_sealed, recovery_used, created, deleted,"
        " cursor) VALUES ("
        + placeholders(16) + ") RETURNING id";
    auto params = accountParams(account);
    params.emplace_back(account.cursor);
    return run(true, sql, params).integer(0, 0);
}

void PgAccountStore::updateAccount(const AccountRecord &account)
{
    awaitPrefetch();
    m_prefetched.clear(); // the rows read for the turn are no longer current
    m_known.forgetAccount(account.id);
    static const std::string sql =
        "UPDATE accounts SET email = $1, salt = $2, ops_limit = $3, mem_limit = $4, auth_hash = $5, wrapped_key = $6,"
        " epoch = $7, confirmed = $8, confirm_token = $9, recovery_auth_hash = $10, recovery_public = $11,"
        " recovery_sealed = $12, recovery_used = $13, created = $14, deleted = $15 WHERE id = $16";
    auto params = accountParams(account);
    params.emplace_back(account.id);
    run(true, sql, params);
}

void PgAccountStore::deleteAccount(int64_t id)
{
    awaitPrefetch();
    m_prefetched.clear(); // the rows read for the turn are no longer current
    m_known.forgetAccount(id);
    run(true, "DELETE FROM items WHERE account = $1", {id});
    run(true, "DELETE FROM key_requests WHERE account = $1", {id});
    run(true, "DELETE FROM offers WHERE account = $1", {id});
    run(true,
        "UPDATE accounts SET email = NULL, salt = '', auth_hash = '', wrapped_key = '', confirm_token = '',"
        " recovery_auth_hash = '', recovery_public = '', recovery_sealed = '', deleted = true WHERE id = $1",
        {id});
    run(true,
        "UPDATE devices SET status = 'account_deleted', push_gateway = '', push_target = '', push_secret = '',"
        " push_key = '' WHERE account = $1",
        {id});
}

std::optional<DeviceRecord> PgAccountStore::device(const std::string &id)
{
    static const std::string sql = "SELECT " + deviceColumns + " FROM devices WHERE id = $1";
    PgResult r = run(false, sql, {id}, false, true);
    if (!r.rows())
        return std::nullopt;
    return withCounter(readDevice(r, 0));
}

std::vector<PgStatement> PgAccountStore::prefetchStatements(const std::vector<std::string> &ids,
                                                            const std::vector<std::string> &changing) const
{
    // Locked in the order of their ids, as another instance locks them too. The ids are a set to
    // join, not a list each row is held against: "id = ANY($1)" in the generic plan of a prepared
    // statement read every device and compared it with each id (on 500 devices, 64 ids: 1 ms).
    static const std::string sql = "SELECT " + prefixed("d", deviceColumns) + ", " + prefixed("a", accountColumns)
        + ", d.xmin::text, a.xmin::text FROM devices d JOIN accounts a ON a.id = d.account"
          " WHERE d.id IN (SELECT unnest($1::text[])) ORDER BY d.id FOR UPDATE OF d";
    std::vector<PgStatement> statements{{sql, {textArray(ids)}}};
    if (!changing.empty()) {
        // The accounts the turn's puts will number, in the same round trip, but for those a turn
        // out holds (numbered on from it without waiting for its commit) and those the turn has.
        // The lock keeps out other numberers only: a turn that adds a device or a key request to
        // the account (its key share) does not hold this one up.
        std::vector<int64_t> taken;
        for (const auto &[account, held] : m_held)
            taken.push_back(account);
        for (const auto &[account, cursor] : m_cursors)
            taken.push_back(account);
        for (const auto &[account, cursor] : m_locked)
            taken.push_back(account);
        statements.push_back({"SELECT id, cursor FROM accounts WHERE id IN (SELECT account FROM devices WHERE id IN"
                              " (SELECT unnest($1::text[]))) AND id <> ALL($2::bigint[]) ORDER BY id"
                              " FOR NO KEY UPDATE",
                              {textArray(changing), numberArray(taken)}});
    }
    return statements;
}

void PgAccountStore::tookPrefetch(const std::vector<PgResult> &results, bool changing)
{
    const PgResult &r = results[results.size() - (changing ? 2 : 1)];
    for (int i = 0; i < r.rows(); ++i) {
        DeviceRecord d = readDevice(r, i);
        AccountRecord a = readAccount(r, i, 14);
        // Known from now on, but for an account a turn out holds: it is about to move.
        if (plainId(d.id)) {
            m_known.noteDevice(d, r.text(i, 31));
            if (!m_held.count(a.id) && !m_cursors.count(a.id))
                m_known.noteAccount(a, r.text(i, 32));
        }
        std::string id = d.id; // apart: the record is moved from before the key is read
        m_prefetched[std::move(id)] = {std::move(d), std::move(a)};
    }
    if (changing) {
        const PgResult &locked = results.back();
        for (int i = 0; i < locked.rows(); ++i)
            m_locked[locked.integer(i, 0)] = locked.integer(i, 1);
    }
}

void PgAccountStore::prefetchDevices(const std::vector<std::string> &ids, const std::vector<std::string> &changing)
{
    awaitPrefetch();
    if ((ids.size() < 2 && changing.empty()) || m_failed)
        return; // one request that reads gains nothing
    tookPrefetch(runTogether(true, prefetchStatements(ids, changing)), !changing.empty());
}

struct PgAccountStore::Prefetch {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool changing = false;
    std::vector<PgResult> results;
    std::optional<PgError> error;
};

void PgAccountStore::prefetchDevicesThen(Scheduler &loop, const std::vector<std::string> &ids,
                                         const std::vector<std::string> &changing, std::function<void()> done)
{
    awaitPrefetch();
    // Off the loop even one device is worth reading ahead: the loop then never waits for it.
    if (ids.empty() || m_failed || servedFromKnown(loop, ids, changing)) {
        done();
        return;
    }
    std::vector<PgStatement> statements = prefetchStatements(ids, changing);
    try {
        if (!m_lease)
            m_lease = m_pool.acquire();
    } catch (const PgError &e) {
        try {
            statementFailed(e);
        } catch (const ServiceError &) {
            // The turn's requests hear of it from their own statements.
        }
        done();
        return;
    }
    if (!m_writing) {
        m_writing = true;
        m_needsBegin = true;
    }
    beginWith(statements);
    auto prefetch = std::make_shared<Prefetch>();
    prefetch->changing = !changing.empty();
    m_prefetch = prefetch;
    // The connection is the turn's until it commits, which waits for this read.
    PgConnection *connection = &*m_lease;
    m_reader->add([this, &loop, connection, prefetch, statements = std::move(statements), done = std::move(done)] {
        std::vector<PgResult> results;
        std::optional<PgError> error;
        try {
            results = connection->pipeline(statements);
        } catch (const PgError &e) {
            error = e;
        }
        {
            std::lock_guard lock(prefetch->mutex);
            prefetch->results = std::move(results);
            prefetch->error = std::move(error);
            prefetch->done = true;
        }
        prefetch->finished.notify_all();
        loop.post([this, prefetch, done] {
            endPrefetch(prefetch);
            done();
        });
    });
}

bool PgAccountStore::servedFromKnown(const Scheduler &loop, const std::vector<std::string> &ids,
                                     const std::vector<std::string> &changing)
{
    // A turn that stands alone has locked what it reads: it goes on reading so.
    if (!m_known.enabled() || m_alone)
        return false;
    const int64_t now = loop.nowMillis();
    std::vector<std::pair<const PgKnownRows::Device *, const PgKnownRows::Account *>> known;
    for (const std::string &id : ids) {
        const PgKnownRows::Device *device = nullptr;
        const PgKnownRows::Account *account = nullptr;
        if (!plainId(id) || !m_known.find(id, now, &device, &account))
            return false;
        known.emplace_back(device, account);
    }
    try {
        if (!m_lease)
            m_lease = m_pool.acquire();
    } catch (const PgError &) {
        return false; // the read says why
    }
    if (!m_writing) {
        m_writing = true;
        m_needsBegin = true;
    }
    for (const auto &[device, account] : known) {
        m_prefetched[device->record.id] = {device->record, account->record};
        m_knownDevices.emplace(device->record.id, device->version);
        // An account a turn out holds or this turn locked is numbered as such, not as known.
        const int64_t id = account->record.id;
        if (!m_held.count(id) && !m_cursors.count(id) && !m_locked.count(id))
            m_knownAccounts.emplace(id, account->version);
    }
    for (const std::string &id : changing) {
        const PgKnownRows::Device *device = nullptr;
        const PgKnownRows::Account *account = nullptr;
        if (!m_known.find(id, now, &device, &account))
            continue;
        const int64_t a = account->record.id;
        if (m_knownAccounts.count(a) && !m_cursors.count(a) && !m_locked.count(a))
            m_guessed.emplace(a, account->record.cursor);
    }
    return true;
}

void PgAccountStore::awaitPrefetch()
{
    if (!m_prefetch)
        return;
    auto prefetch = m_prefetch;
    {
        std::unique_lock lock(prefetch->mutex);
        prefetch->finished.wait(lock, [&] { return prefetch->done; });
    }
    endPrefetch(prefetch);
}

void PgAccountStore::endPrefetch(const std::shared_ptr<Prefetch> &prefetch)
{
    if (m_prefetch != prefetch)
        return; // taken already, by a call that waited for it
    m_prefetch.reset();
    if (prefetch->error) {
        // The transaction failed with it: the turn's requests hear so.
        VLOG_ERROR("the account database failed: %s", prefetch->error->what());
        m_failed = true;
        return;
    }
    if (!m_failed)
        tookPrefetch(prefetch->results, prefetch->changing);
}

std::optional<DeviceRecord> PgAccountStore::deviceForRequest(const std::string &id, std::optional<AccountRecord> *account)
{
    awaitPrefetch();
    if (m_failed)
        throw unavailable();
    if (auto found = m_prefetched.find(id); found != m_prefetched.end()) {
        *account = found->second.second;
        (*account)->cursor = overlaidCursor((*account)->id, (*account)->cursor);
        return withCounter(found->second.first);
    }
    // The device's row is locked; its account comes in the same round trip.
    static const std::string sql = "SELECT " + prefixed("d", deviceColumns) + ", " + prefixed("a", accountColumns)
        + " FROM devices d JOIN accounts a ON a.id = d.account WHERE d.id = $1 FOR UPDATE OF d";
    // The account's cursor as the turn's puts moved it.
    PgResult r = run(true, sql, {id}, false, true);
    if (!r.rows())
        return std::nullopt;
    DeviceRecord d = withCounter(readDevice(r, 0));
    *account = readAccount(r, 0, 14);
    (*account)->cursor = overlaidCursor((*account)->id, (*account)->cursor);
    return d;
}

std::vector<DeviceRecord> PgAccountStore::devices(int64_t account)
{
    static const std::string sql = "SELECT " + deviceColumns + " FROM devices WHERE account = $1 ORDER BY added, id";
    PgResult r = run(false, sql, {account});
    std::vector<DeviceRecord> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back(withCounter(readDevice(r, i)));
    return out;
}

std::optional<AccountRecord> PgAccountStore::accountWithDevices(int64_t id, std::vector<DeviceRecord> *devicesOut)
{
    // One round trip, which need not wait for the turns out: a wake answers after their commits
    // anyway, and a device whose removal one of them keeps hears of it with its next request.
    static const std::string sql = "SELECT " + prefixed("a", accountColumns) + ", " + prefixed("d", deviceColumns)
        + " FROM accounts a LEFT JOIN devices d ON d.account = a.id WHERE a.id = $1 ORDER BY d.added, d.id";
    PgResult r = run(false, sql, {id}, false, true);
    if (!r.rows())
        return std::nullopt;
    AccountRecord a = readAccount(r, 0);
    a.cursor = overlaidCursor(a.id, a.cursor);
    devicesOut->clear();
    for (int i = 0; i < r.rows(); ++i)
        if (!r.isNull(i, 17))
            devicesOut->push_back(withCounter(readDevice(r, i, 17)));
    return a;
}

DeviceRecord PgAccountStore::withCounter(DeviceRecord device) const
{
    if (auto pending = m_counters.find(device.id); pending != m_counters.end()) {
        device.counter = pending->second.counter;
        device.window = pending->second.window;
        device.lastSeen = pending->second.lastSeen;
    }
    return device;
}

void PgAccountStore::insertDevice(const DeviceRecord &device)
{
    updateDevice(device);
}

void PgAccountStore::updateDevice(const DeviceRecord &device)
{
    awaitPrefetch();
    m_prefetched.clear(); // the rows read for the turn are no longer current
    m_known.forgetDevice(device.id);
    static const std::string sql = "INSERT INTO devices (" + deviceColumns + ") VALUES (" + placeholders(14)
        + ") ON CONFLICT (id) DO UPDATE SET " + excludedAfterFirst(deviceColumns);
    run(true, sql, deviceParams(device));
}

void PgAccountStore::updateDeviceCounter(const DeviceRecord &device)
{
    awaitPrefetch();
    // Written with the turn's commit, in its round trip; the device's row is locked meanwhile
    // (deviceForRequest), so no other instance reads the counter before it is kept.
    if (m_writing && !m_failed && plainId(device.id)) {
        m_counters[device.id] = {device.counter, device.window, device.lastSeen};
        return;
    }
    m_known.forgetDevice(device.id);
    run(true, "UPDATE devices SET counter = $1, seen_window = $2, last_seen = $3 WHERE id = $4",
        {device.counter, device.window, device.lastSeen, device.id});
}

int64_t PgAccountStore::putItem(int64_t account, const std::string &kind, const std::string &id,
                                const std::optional<std::string> &body)
{
    awaitPrefetch();
    // The account's row stays locked until the turn commits, so its changes get their numbers
    // here, in the order they are kept; the puts are written together, before the turn's next
    // statement or with its commit.
    if (m_failed)
        throw unavailable();
    auto cursor = m_cursors.find(account);
    if (cursor == m_cursors.end()) {
        if (auto locked = m_locked.find(account); locked != m_locked.end()) {
            // Locked ahead with the turn's devices.
            cursor = m_cursors.emplace(account, locked->second).first;
            m_locked.erase(locked);
        } else if (auto held = m_held.find(account); held != m_held.end()) {
            // A turn out holds the row: number on from it, without waiting for its commit.
            if (!m_writing)
                run(true, "SELECT 1", {}, false, true);
            m_carried[account] = held->second.cursor;
            cursor = m_cursors.emplace(account, held->second.cursor).first;
        } else if (auto guessed = m_guessed.find(account); guessed != m_guessed.end()) {
            // Known from an earlier turn: numbered on from there, which the commit checks.
            m_carried[account] = guessed->second;
            cursor = m_cursors.emplace(account, guessed->second).first;
            m_guessed.erase(guessed);
        } else {
            PgResult r = run(true, "SELECT cursor FROM accounts WHERE id = $1 FOR UPDATE", {account}, false, true);
            if (!r.rows())
                return 0;
            cursor = m_cursors.emplace(account, r.integer(0, 0)).first;
        }
    }
    m_keepsRows = true;
    m_puts.push_back({account, kind, id, body, ++cursor->second});
    return cursor->second;
}

std::vector<ItemRecord> PgAccountStore::itemsSince(int64_t account, int64_t since, size_t limit)
{
    PgResult r = run(false, "SELECT kind, id, body, seq FROM items WHERE account = $1 AND seq > $2 ORDER BY seq LIMIT $3",
                     {account, since, int64_t(limit)});
    std::vector<ItemRecord> out;
    out.reserve(size_t(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        out.push_back(readItem(r, i));
    return out;
}

std::optional<ItemRecord> PgAccountStore::item(int64_t account, const std::string &kind, const std::string &id)
{
    PgResult r = run(false, "SELECT kind, id, body, seq FROM items WHERE account = $1 AND kind = $2 AND id = $3",
                     {account, kind, id});
    if (!r.rows())
        return std::nullopt;
    return readItem(r, 0);
}

std::optional<OfferRecord> PgAccountStore::offer(const std::string &id)
{
    // Offers and key requests are used once: the row stays locked until the turn commits, so two
    // instances cannot both take one.
    static const std::string sql = "SELECT " + offerColumns + " FROM offers WHERE id = $1 FOR UPDATE";
    PgResult r = run(true, sql, {id});
    if (!r.rows())
        return std::nullopt;
    return readOffer(r, 0);
}

void PgAccountStore::insertOffer(const OfferRecord &offer)
{
    updateOffer(offer);
}

void PgAccountStore::updateOffer(const OfferRecord &o)
{
    static const std::string sql = "INSERT INTO offers (" + offerColumns + ") VALUES (" + placeholders(10)
        + ") ON CONFLICT (id) DO UPDATE SET " + excludedAfterFirst(offerColumns);
    run(true, sql, {o.id, o.boxKey, o.deviceKey, o.name, o.platform, o.expires, o.account, o.device, o.sealed, o.status});
}

void PgAccountStore::deleteOffer(const std::string &id)
{
    run(true, "DELETE FROM offers WHERE id = $1", {id});
}

void PgAccountStore::deleteExpiredOffers(int64_t now)
{
    run(true, "DELETE FROM offers WHERE expires < $1", {now});
}

std::optional<KeyRequestRecord> PgAccountStore::keyRequest(const std::string &id)
{
    static const std::string sql = "SELECT " + keyRequestColumns + " FROM key_requests WHERE id = $1 FOR UPDATE";
    PgResult r = run(true, sql, {id});
    if (!r.rows())
        return std::nullopt;
    return readKeyRequest(r, 0);
}

std::vector<KeyRequestRecord> PgAccountStore::keyRequests(int64_t account)
{
    static const std::string sql = "SELECT " + keyRequestColumns + " FROM key_requests WHERE account = $1 ORDER BY created, id";
    PgResult r = run(false, sql, {account});
    std::vector<KeyRequestRecord> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back(readKeyRequest(r, i));
    return out;
}

void PgAccountStore::insertKeyRequest(const KeyRequestRecord &request)
{
    updateKeyRequest(request);
}

void PgAccountStore::updateKeyRequest(const KeyRequestRecord &r)
{
    static const std::string sql = "INSERT INTO key_requests (" + keyRequestColumns + ") VALUES (" + placeholders(9)
        + ") ON CONFLICT (id) DO UPDATE SET " + excludedAfterFirst(keyRequestColumns);
    run(true, sql, {r.id, r.account, r.device, r.fingerprint, r.signature, r.created, r.status, r.answer, r.answeredBy});
}

} // namespace svc
