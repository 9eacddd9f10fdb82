/*
 * Keeps accounts, devices, items, pairing offers and key requests in one SQLite database. open()
 * installs the error handler and migrates the schema before it hands the store out. Methods that
 * change data call write() on the database first, so their changes gather in a transaction that
 * lasts until commit(), which tells whether they were kept. Accounts and devices are also kept in
 * m_rows by id: a method that changes one must bring m_rows along, and a failed commit empties it.
 */
#include "service/storage/SqliteAccountStore.h"

#include "service/base/ServiceError.h"
#include "service/storage/SqliteFailures.h"
#include "service/storage/WalCheckpointer.h"
#include "common/Database.h"

namespace svc {

namespace {

// Each entry brings the schema from its index to the next version. Entries are never changed
// once released: a new version adds an entry.
const char *const migrations[] = {
    // 1: accounts, devices, items, pairing offers, key requests.
    "CREATE TABLE accounts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT UNIQUE, salt TEXT NOT NULL, ops_limit INTEGER NOT NULL,"
    " mem_limit INTEGER NOT NULL, auth_hash TEXT NOT NULL, wrapped_key TEXT NOT NULL, epoch INTEGER NOT NULL,"
    " cursor INTEGER NOT NULL, confirmed INTEGER NOT NULL, confirm_token TEXT NOT NULL,"
    " recovery_auth_hash TEXT NOT NULL, recovery_public TEXT NOT NULL, recovery_sealed TEXT NOT NULL,"
    " recovery_used INTEGER NOT NULL, created INTEGER NOT NULL, deleted INTEGER NOT NULL);"
    "CREATE TABLE devices ("
    " id TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id), name TEXT NOT NULL,"
    " platform TEXT NOT NULL, public_key TEXT NOT NULL, added INTEGER NOT NULL, last_seen INTEGER NOT NULL,"
    " counter INTEGER NOT NULL, seen_window INTEGER NOT NULL, status TEXT NOT NULL, push_gateway TEXT NOT NULL,"
    " push_target TEXT NOT NULL, push_secret TEXT NOT NULL, push_key TEXT NOT NULL);"
    "CREATE INDEX devices_account ON devices(account);"
    "CREATE TABLE items ("
    " account INTEGER NOT NULL REFERENCES accounts(id), kind TEXT NOT NULL, id TEXT NOT NULL, body TEXT,"
    " seq INTEGER NOT NULL, PRIMARY KEY (account, kind, id));"
    "CREATE INDEX items_changes ON items(account, seq);"
    "CREATE TABLE offers ("
    " id TEXT PRIMARY KEY, box_key TEXT NOT NULL, device_key TEXT NOT NULL, name TEXT NOT NULL,"
    " platform TEXT NOT NULL, expires INTEGER NOT NULL, account INTEGER NOT NULL, device TEXT NOT NULL,"
    " sealed TEXT NOT NULL, status TEXT NOT NULL);"
    "CREATE TABLE key_requests ("
    " id TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id), device TEXT NOT NULL,"
    " fingerprint TEXT NOT NULL, signature TEXT NOT NULL, created INTEGER NOT NULL, status TEXT NOT NULL,"
    " answer TEXT NOT NULL, answered_by TEXT NOT NULL);"
    "CREATE INDEX key_requests_account ON key_requests(account);",
};

// readAccount() reads by position, so the order matters: 17 columns, from id at 0 to deleted at
// 16. deviceForRequest() also needs plain names parted by commas.
constexpr const char *accountColumns =
    "id, email, salt, ops_limit, mem_limit, auth_hash, wrapped_key, epoch, cursor, confirmed, confirm_token,"
    " recovery_auth_hash, recovery_public, recovery_sealed, recovery_used, created, deleted";

// Reads the account whose id stands in column `at` of the current row. With at = 14, as in
// deviceForRequest(), the email is column 15 and deleted is column 30.
AccountRecord readAccount(Statement &s, int at = 0)
{
    AccountRecord a;
    a.id = s.integer(at + 0);
    a.email = s.text(at + 1);
    a.salt = s.text(at + 2);
    a.opsLimit = s.integer(at + 3);
    a.memLimit = s.integer(at + 4);
    a.authHash = s.text(at + 5);
    a.wrappedKey = s.text(at + 6);
    a.epoch = s.integer(at + 7);
    a.cursor = s.integer(at + 8);
    a.confirmed = s.integer(at + 9) != 0;
    a.confirmToken = s.text(at + 10);
    a.recoveryAuthHash = s.text(at + 11);
    a.recoveryPublic = s.text(at + 12);
    a.recoverySealed = s.text(at + 13);
    a.recoveryUsed = s.integer(at + 14) != 0;
    a.created = s.integer(at + 15);
    a.deleted = s.integer(at + 16) != 0;
    return a;
}

// Binds the account's fields after the id, from parameter 1.
void bindAccount(Statement &s, const AccountRecord &a)
{
    // The id is left out so that two statements can share this: insertAccount() lets the database
    // assign it, updateAccount() binds it as parameter 17. Both must list their columns in this
    // order.
    s.bind(1, a.email)
        .bind(2, a.salt)
        .bind(3, a.opsLimit)
        .bind(4, a.memLimit)
        .bind(5, a.authHash)
        .bind(6, a.wrappedKey)
        .bind(7, a.epoch)
        .bind(8, a.cursor)
        .bind(9, int64_t(a.confirmed))
        .bind(10, a.confirmToken)
        .bind(11, a.recoveryAuthHash)
        .bind(12, a.recoveryPublic)
        .bind(13, a.recoverySealed)
        .bind(14, int64_t(a.recoveryUsed))
        .bind(15, a.created)
        .bind(16, int64_t(a.deleted));
}

DeviceRecord readDevice(Statement &s, int at = 0)
{
    DeviceRecord d;
    d.id = s.text(at + 0);
    d.account = s.integer(at + 1);
    d.name = s.text(at + 2);
    d.platform = s.text(at + 3);
    d.publicKey = s.text(at + 4);
    d.added = s.integer(at + 5);
    d.lastSeen = s.integer(at + 6);
    d.counter = s.integer(at + 7);
    d.window = s.integer(at + 8);
    d.status = s.text(at + 9);
    d.pushGateway = s.text(at + 10);
    d.pushTarget = s.text(at + 11);
    d.pushSecret = s.text(at + 12);
    d.pushKey = s.text(at + 13);
    return d;
}

void bindDevice(Statement &s, const DeviceRecord &d)
{
    // Parameters count from 1, columns from 0: status is parameter 10 here and column 9 in
    // readDevice(). Both follow the order of deviceColumns.
    s.bind(1, d.id)
        .bind(2, d.account)
        .bind(3, d.name)
        .bind(4, d.platform)
        .bind(5, d.publicKey)
        .bind(6, d.added)
        .bind(7, d.lastSeen)
        .bind(8, d.counter)
        .bind(9, d.window)
        .bind(10, d.status)
        .bind(11, d.pushGateway)
        .bind(12, d.pushTarget)
        .bind(13, d.pushSecret)
        .bind(14, d.pushKey);
}

constexpr const char *deviceColumns = "id, account, name, platform, public_key, added, last_seen, counter, seen_window,"
                                      " status, push_gateway, push_target, push_secret, push_key";

OfferRecord readOffer(Statement &s)
{
    OfferRecord o;
    o.id = s.text(0);
    o.boxKey = s.text(1);
    o.deviceKey = s.text(2);
    o.name = s.text(3);
    o.platform = s.text(4);
    o.expires = s.integer(5);
    o.account = s.integer(6);
    o.device = s.text(7);
    o.sealed = s.text(8);
    o.status = s.text(9);
    return o;
}

void bindOffer(Statement &s, const OfferRecord &o)
{
    s.bind(1, o.id)
        .bind(2, o.boxKey)
        .bind(3, o.deviceKey)
        .bind(4, o.name)
        .bind(5, o.platform)
        .bind(6, o.expires)
        .bind(7, o.account)
        .bind(8, o.device)
        .bind(9, o.sealed)
        .bind(10, o.status);
}

// Positions follow the column lists in keyRequest() and keyRequests(), which must stay alike.
KeyRequestRecord readKeyRequest(Statement &s)
{
    KeyRequestRecord r;
    r.id = s.text(0);
    r.account = s.integer(1);
    r.device = s.text(2);
    r.fingerprint = s.text(3);
    r.signature = s.text(4);
    r.created = s.integer(5);
    r.status = s.text(6);
    r.answer = s.text(7);
    r.answeredBy = s.text(8);
    return r;
}

void bindKeyRequest(Statement &s, const KeyRequestRecord &r)
{
    s.bind(1, r.id)
        .bind(2, r.account)
        .bind(3, r.device)
        .bind(4, r.fingerprint)
        .bind(5, r.signature)
        .bind(6, r.created)
        .bind(7, r.status)
        .bind(8, r.answer)
        .bind(9, r.answeredBy);
}

} // namespace

SqliteAccountStore::SqliteAccountStore(std::unique_ptr<Database> db) : m_db(std::move(db)) {}
SqliteAccountStore::~SqliteAccountStore() = default;

// Gives null on failure. `error` must not be null, since a failed migration writes its reason
// there.
std::unique_ptr<SqliteAccountStore> SqliteAccountStore::open(const std::string &path, std::string *error)
{
    auto db = Database::open(path, error);
    if (!db)
        return nullptr;
    std::unique_ptr<SqliteAccountStore> store(new SqliteAccountStore(std::move(db)));
    SqliteAccountStore *self = store.get();
    // Installed before migrate(), so that a refused migration arrives as the ServiceError caught
    // below. The handler's bare pointer stays good when the unique_ptr is moved, because the store
    // itself does not move.
    failRequestsOnDatabaseErrors(*store->m_db, "account", [self] { self->m_turnFailed = true; });
    try {
        store->migrate();
    } catch (const ServiceError &e) {
        *error = e.what();
        return nullptr;
    }
    // Checkpoints happen off the loop.
    store->m_checkpointer = WalCheckpointer::start(path);
    // SQLite's own checkpoints are switched off only if the checkpointer started; with neither,
    // the write-ahead log would keep growing.
    if (store->m_checkpointer)
        store->m_db->exec("PRAGMA wal_autocheckpoint=0");
    return store;
}

// A new database starts at 0, runs migrations[0] and records version 1; one already at the latest
// version skips the loop.
void SqliteAccountStore::migrate()
{
    m_db->exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int version = schemaVersion();
    const int latest = int(sizeof migrations / sizeof *migrations);
    for (; version < latest; ++version) {
        m_db->write();
        m_db->exec(migrations[version]);
        // The version changes in the same transaction as the schema, so an interrupted step leaves
        // both as they were and the next open repeats it.
        m_db->exec("DELETE FROM schema_version");
        m_db->prepare("INSERT INTO schema_version (version) VALUES (?)").bind(1, int64_t(version + 1)).run();
        m_db->commit();
    }
}

int SqliteAccountStore::schemaVersion()
{
    auto s = m_db->prepare("SELECT version FROM schema_version");
    return s.step() ? int(s.integer(0)) : 0;
}

bool SqliteAccountStore::commit()
{
    // A turn in which the database refused something keeps none of its writes: every answer of
    // the turn then says so (a request served after the failure may have built on what went).
    if (m_turnFailed) {
        m_turnFailed = false;
        m_db->rollback();
        // m_rows may hold records whose writes the rollback has just undone, so later lookups must
        // read the database again.
        m_rows.clear();
        return false;
    }
    try {
        m_db->commit();
    } catch (const ServiceError &) {
        // The failed commit may itself have set the flag through the error handler; left set, it
        // would make the next turn roll back too.
        m_turnFailed = false;
        m_rows.clear();
        return false;
    }
    return true;
}

// Asks the database each time and does not fill m_rows. The match is exact, so the address must be
// in its stored form, lower case. A deleted account's email is NULL and matches nothing.
std::optional<AccountRecord> SqliteAccountStore::accountByEmail(const std::string &email)
{
    static const std::string sql = std::string("SELECT ") + accountColumns + " FROM accounts WHERE email = ?";
    auto s = m_db->prepare(sql.c_str());
    s.bind(1, email);
    if (!s.step())
        return std::nullopt;
    return readAccount(s);
}

// Returns a copy, so a change to it reaches the store only through updateAccount(). An id that is
// not found is not remembered, and the next call asks again.
std::optional<AccountRecord> SqliteAccountStore::account(int64_t id)
{
    if (const AccountRecord *kept = m_rows.account(id))
        return *kept;
    static const std::string sql = std::string("SELECT ") + accountColumns + " FROM accounts WHERE id = ?";
    auto s = m_db->prepare(sql.c_str());
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    AccountRecord found = readAccount(s);
    m_rows.keepAccount(found);
    return found;
}

// Ignores account.id: the database assigns the number, which is returned. The row is not put in
// m_rows, because the record passed in lacks that number; the first account() call reads it.
int64_t SqliteAccountStore::insertAccount(const AccountRecord &account)
{
    m_db->write();
    auto s = m_db->prepare(
        "INSERT INTO accounts (email, salt, ops_limit, mem_limit, auth_hash, wrapped_key, epoch, cursor, confirmed,"
        " confirm_token, recovery_auth_hash, recovery_public, recovery_sealed, recovery_used, created, deleted)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
    bindAccount(s, account);
    s.step();
    const int64_t id = s.integer(0);
    // Stepping until no row is left finishes the statement, so that it is not still active when
    // the transaction is committed.
    while (s.step()) {
    }
    return id;
}

// Writes every column, so the record must be current. A record read at cursor 7 and written after
// putItem() moved it to 8 would put 7 back, and the next item would get 8 again.
void SqliteAccountStore::updateAccount(const AccountRecord &account)
{
    m_db->write();
    auto s = m_db->prepare(
        "UPDATE accounts SET email = ?, salt = ?, ops_limit = ?, mem_limit = ?, auth_hash = ?, wrapped_key = ?,"
        " epoch = ?, cursor = ?, confirmed = ?, confirm_token = ?, recovery_auth_hash = ?, recovery_public = ?,"
        " recovery_sealed = ?, recovery_used = ?, created = ?, deleted = ? WHERE id = ?");
    bindAccount(s, account);
    s.bind(17, account.id).run();
    m_rows.keepAccount(account);
}

// Deletes the account's items and requests but only blanks its own row and those of its devices:
// the devices refer to the account, and their status goes on saying what became of it.
void SqliteAccountStore::deleteAccount(int64_t id)
{
    m_db->write();
    m_db->prepare("DELETE FROM items WHERE account = ?").bind(1, id).run();
    m_db->prepare("DELETE FROM key_requests WHERE account = ?").bind(1, id).run();
    m_db->prepare("DELETE FROM offers WHERE account = ?").bind(1, id).run();
    // The email becomes NULL and not an empty text, because UNIQUE allows many NULLs but one empty
    // text: a second deletion would be refused. It also frees the address for a new account.
    m_db->prepare("UPDATE accounts SET email = NULL, salt = '', auth_hash = '', wrapped_key = '', confirm_token = '',"
                  " recovery_auth_hash = '', recovery_public = '', recovery_sealed = '', deleted = 1 WHERE id = ?")
        .bind(1, id)
        .run();
    m_db->prepare("UPDATE devices SET status = 'account_deleted', push_gateway = '', push_target = '',"
                  " push_secret = '', push_key = '' WHERE account = ?")
        .bind(1, id)
        .run();
    m_rows.forgetAccount(id);
}

std::optional<DeviceRecord> SqliteAccountStore::device(const std::string &id)
{
    if (const DeviceRecord *kept = m_rows.device(id))
        return *kept;
    static const std::string sql = std::string("SELECT ") + deviceColumns + " FROM devices WHERE id = ?";
    auto s = m_db->prepare(sql.c_str());
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    DeviceRecord found = readDevice(s);
    m_rows.keepDevice(found);
    return found;
}

// Gives the device and, through `account`, which must not be null, its account. For an unknown
// device `account` is left as it was, so look at the return value first.
std::optional<DeviceRecord> SqliteAccountStore::deviceForRequest(const std::string &id, std::optional<AccountRecord> *account)
{
    // Both kept: no statement at all.
    if (const DeviceRecord *kept = m_rows.device(id))
        if (const AccountRecord *keptAccount = m_rows.account(kept->account)) {
            *account = *keptAccount;
            return *kept;
        }
    // Every signed request reads both: one statement.
    static const std::string sql = [] {
        // Both tables have an id column, so bare names would be ambiguous: id, account becomes
        // d.id, d.account. The closing NUL ends a name as a comma does; otherwise the last column
        // would be lost.
        auto prefixed = [](const char *table, const char *columns) {
            std::string out, name;
            for (const char *c = columns;; ++c) {
                if (*c == ',' || *c == '\0') {
                    out += (out.empty() ? "" : ", ") + std::string(table) + "." + name;
                    name.clear();
                    if (*c == '\0')
                        break;
                } else if (*c != ' ') {
                    name += *c;
                }
            }
            return out;
        };
        // The LEFT JOIN still gives the device when no account matches; an inner join would make
        // it look unknown.
        return "SELECT " + prefixed("d", deviceColumns) + ", " + prefixed("a", accountColumns)
            + " FROM devices d LEFT JOIN accounts a ON a.id = d.account WHERE d.id = ?";
    }();
    auto s = m_db->prepare(sql.c_str());
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    // The device fills columns 0 to 13, so the account's id is column 14; a column added to
    // deviceColumns moves it. As a primary key it is NULL only when the join found no account.
    constexpr int accountAt = 14;
    *account = s.isNull(accountAt) ? std::nullopt : std::optional<AccountRecord>(readAccount(s, accountAt));
    DeviceRecord found = readDevice(s);
    m_rows.keepDevice(found);
    if (*account)
        m_rows.keepAccount(**account);
    return found;
}

// Lists devices of every status, signed out and removed ones included. The id settles the order of
// devices added in the same millisecond.
std::vector<DeviceRecord> SqliteAccountStore::devices(int64_t account)
{
    static const std::string sql = std::string("SELECT ") + deviceColumns + " FROM devices WHERE account = ? ORDER BY added, id";
    auto s = m_db->prepare(sql.c_str());
    s.bind(1, account);
    std::vector<DeviceRecord> out;
    while (s.step())
        out.push_back(readDevice(s));
    return out;
}

// A plain INSERT: an id already present is refused, where updateDevice() would overwrite it.
void SqliteAccountStore::insertDevice(const DeviceRecord &device)
{
    m_db->write();
    static const std::string sql = std::string("INSERT INTO devices (") + deviceColumns
        + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    auto s = m_db->prepare(sql.c_str());
    bindDevice(s, device);
    s.run();
    m_rows.keepDevice(device);
}

// Replaces the whole row, or adds it when the id is new. The record must be current in all its
// fields, or an old counter would overwrite a newer one.
void SqliteAccountStore::updateDevice(const DeviceRecord &device)
{
    m_db->write();
    static const std::string sql = std::string("INSERT OR REPLACE INTO devices (") + deviceColumns
        + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    auto s = m_db->prepare(sql.c_str());
    bindDevice(s, device);
    s.run();
    m_rows.keepDevice(device);
}

// Writes only the counter, its window and the time last seen, so the record's other fields cannot
// overwrite the row. For the same reason m_rows is told through noteCounter() and not
// keepDevice().
void SqliteAccountStore::updateDeviceCounter(const DeviceRecord &device)
{
    m_db->write();
    m_db->prepare("UPDATE devices SET counter = ?, seen_window = ?, last_seen = ? WHERE id = ?")
        .bind(1, device.counter)
        .bind(2, device.window)
        .bind(3, device.lastSeen)
        .bind(4, device.id)
        .run();
    m_rows.noteCounter(device);
}

// Numbers each change with the account's next cursor: at 41, the account moves to 42 and the item
// gets seq 42. Changing that item again gives it 43 in the same row, so only its latest state is
// listed. Without a body the row stays as the mark of a deletion. Returns 0, with nothing stored,
// when there is no such account.
int64_t SqliteAccountStore::putItem(int64_t account, const std::string &kind, const std::string &id,
                                    const std::optional<std::string> &body)
{
    m_db->write();
    auto next = m_db->prepare("UPDATE accounts SET cursor = cursor + 1 WHERE id = ? RETURNING cursor");
    next.bind(1, account);
    if (!next.step())
        return 0;
    const int64_t seq = next.integer(0);
    while (next.step()) {
    }
    // Otherwise a kept account would carry the old cursor, and passing it back through
    // updateAccount() would undo the step.
    m_rows.noteCursor(account, seq);
    m_db->prepare("INSERT INTO items (account, kind, id, body, seq) VALUES (?, ?, ?, ?, ?)"
                  " ON CONFLICT (account, kind, id) DO UPDATE SET body = excluded.body, seq = excluded.seq")
        .bind(1, account)
        .bind(2, kind)
        .bind(3, id)
        .bind(4, body)
        .bind(5, seq)
        .run();
    return seq;
}

// One page of changes, deletions included, lowest number first. The last seq received is the next
// `since`: with changes 5, 6 and 7, since 5 and limit 1 gives 6, then since 6 gives 7. An item
// changed between pages comes again under a higher number, so it is not missed.
std::vector<ItemRecord> SqliteAccountStore::itemsSince(int64_t account, int64_t since, size_t limit)
{
    auto s = m_db->prepare("SELECT kind, id, body, seq FROM items WHERE account = ? AND seq > ? ORDER BY seq LIMIT ?");
    s.bind(1, account).bind(2, since).bind(3, int64_t(limit));
    std::vector<ItemRecord> out;
    while (s.step()) {
        ItemRecord item{s.text(0), s.text(1), std::nullopt, s.integer(3)};
        // NULL has to stay an absent body, since that means deleted; an empty text would pass for
        // a body.
        if (!s.isNull(2))
            item.body = s.text(2);
        out.push_back(std::move(item));
    }
    return out;
}

// A deleted item is still found, with no body; nullopt means that there is no row at all.
std::optional<ItemRecord> SqliteAccountStore::item(int64_t account, const std::string &kind, const std::string &id)
{
    auto s = m_db->prepare("SELECT kind, id, body, seq FROM items WHERE account = ? AND kind = ? AND id = ?");
    s.bind(1, account).bind(2, kind).bind(3, id);
    if (!s.step())
        return std::nullopt;
    ItemRecord item{s.text(0), s.text(1), std::nullopt, s.integer(3)};
    if (!s.isNull(2))
        item.body = s.text(2);
    return item;
}

// Does not look at the expiry: an offer past its time is returned until deleteExpiredOffers()
// sweeps it, so the caller has to compare `expires`.
std::optional<OfferRecord> SqliteAccountStore::offer(const std::string &id)
{
    auto s = m_db->prepare("SELECT id, box_key, device_key, name, platform, expires, account, device, sealed, status"
                           " FROM offers WHERE id = ?");
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return readOffer(s);
}

// An id already present is replaced, not refused as in insertDevice().
void SqliteAccountStore::insertOffer(const OfferRecord &offer)
{
    updateOffer(offer);
}

void SqliteAccountStore::updateOffer(const OfferRecord &offer)
{
    m_db->write();
    auto s = m_db->prepare("INSERT OR REPLACE INTO offers (id, box_key, device_key, name, platform, expires, account,"
                           " device, sealed, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindOffer(s, offer);
    s.run();
}

void SqliteAccountStore::deleteOffer(const std::string &id)
{
    m_db->write();
    m_db->prepare("DELETE FROM offers WHERE id = ?").bind(1, id).run();
}

void SqliteAccountStore::deleteExpiredOffers(int64_t now)
{
    m_db->write();
    // Strictly less: an offer with expires 1000 stays while now is 1000 and goes at 1001.
    m_db->prepare("DELETE FROM offers WHERE expires < ?").bind(1, now).run();
}

std::optional<KeyRequestRecord> SqliteAccountStore::keyRequest(const std::string &id)
{
    auto s = m_db->prepare("SELECT id, account, device, fingerprint, signature, created, status, answer, answered_by"
                           " FROM key_requests WHERE id = ?");
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return readKeyRequest(s);
}

// Gives requests of every status, oldest first, with the id settling ties.
std::vector<KeyRequestRecord> SqliteAccountStore::keyRequests(int64_t account)
{
    auto s = m_db->prepare("SELECT id, account, device, fingerprint, signature, created, status, answer, answered_by"
                           " FROM key_requests WHERE account = ? ORDER BY created, id");
    s.bind(1, account);
    std::vector<KeyRequestRecord> out;
    while (s.step())
        out.push_back(readKeyRequest(s));
    return out;
}

void SqliteAccountStore::insertKeyRequest(const KeyRequestRecord &request)
{
    updateKeyRequest(request);
}

// Rewrites all nine columns, so the record must carry the unchanged ones too. Requests are not
// kept in m_rows, so there is no copy to bring along.
void SqliteAccountStore::updateKeyRequest(const KeyRequestRecord &request)
{
    m_db->write();
    auto s = m_db->prepare("INSERT OR REPLACE INTO key_requests (id, account, device, fingerprint, signature, created,"
                           " status, answer, answered_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindKeyRequest(s, request);
    s.run();
}

} // namespace svc
