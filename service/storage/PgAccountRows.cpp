/*
 * Converts between PostgreSQL rows and the service's records, and builds the pieces of SQL text
 * that statements are put together from. The column lists, the read functions and the parameter
 * lists depend on one another by position alone: a column added or moved in one has to be moved in
 * its partners, or values land in the wrong fields. The text helpers split those same lists at
 * their commas, so an entry must be a bare column name.
 */
#include "service/storage/PgAccountRows.h"

namespace svc {

// readAccount counts positions from 0 in this list: epoch is 7, cursor 8 and deleted 16.
const std::string accountColumns =
    "id, email, salt, ops_limit, mem_limit, auth_hash, wrapped_key, epoch, cursor, confirmed, confirm_token,"
    " recovery_auth_hash, recovery_public, recovery_sealed, recovery_used, created, deleted";
const std::string deviceColumns = "id, account, name, platform, public_key, added, last_seen, counter, seen_window,"
                                  " status, push_gateway, push_target, push_secret, push_key";
const std::string offerColumns = "id, box_key, device_key, name, platform, expires, account, device, sealed, status";
const std::string keyRequestColumns = "id, account, device, fingerprint, signature, created, status, answer, answered_by";

// `at` is where the account's columns begin in a wider row. Selected after the 14 device columns,
// the account starts at 14 and its epoch is read from 14 + 7 = 21.
AccountRecord readAccount(const PgResult &r, int row, int at)
{
    AccountRecord a;
    a.id = r.integer(row, at + 0);
    a.email = r.text(row, at + 1);
    a.salt = r.text(row, at + 2);
    a.opsLimit = r.integer(row, at + 3);
    a.memLimit = r.integer(row, at + 4);
    a.authHash = r.text(row, at + 5);
    a.wrappedKey = r.text(row, at + 6);
    a.epoch = r.integer(row, at + 7);
    a.cursor = r.integer(row, at + 8);
    a.confirmed = r.boolean(row, at + 9);
    a.confirmToken = r.text(row, at + 10);
    a.recoveryAuthHash = r.text(row, at + 11);
    a.recoveryPublic = r.text(row, at + 12);
    a.recoverySealed = r.text(row, at + 13);
    a.recoveryUsed = r.boolean(row, at + 14);
    a.created = r.integer(row, at + 15);
    a.deleted = r.boolean(row, at + 16);
    return a;
}

// The account's fields after the id (and its cursor, which only putItem moves: another instance
// may have moved it since this record was read).
std::vector<PgParam> accountParams(const AccountRecord &a)
{
    // An empty email goes as NULL rather than as empty text. With id and cursor left out there are
    // 15 values for the 17 names in accountColumns, so a statement using them cannot pair the two
    // lists one to one.
    return {a.email.empty() ? PgParam(std::nullopt) : PgParam(a.email),
            a.salt,
            a.opsLimit,
            a.memLimit,
            a.authHash,
            a.wrappedKey,
            a.epoch,
            a.confirmed,
            a.confirmToken,
            a.recoveryAuthHash,
            a.recoveryPublic,
            a.recoverySealed,
            a.recoveryUsed,
            a.created,
            a.deleted};
}

// `at` shifts the columns as in readAccount, for a device that does not start its row.
DeviceRecord readDevice(const PgResult &r, int row, int at)
{
    DeviceRecord d;
    d.id = r.text(row, at + 0);
    d.account = r.integer(row, at + 1);
    d.name = r.text(row, at + 2);
    d.platform = r.text(row, at + 3);
    d.publicKey = r.text(row, at + 4);
    d.added = r.integer(row, at + 5);
    d.lastSeen = r.integer(row, at + 6);
    d.counter = r.integer(row, at + 7);
    d.window = r.integer(row, at + 8);
    d.status = r.text(row, at + 9);
    d.pushGateway = r.text(row, at + 10);
    d.pushTarget = r.text(row, at + 11);
    d.pushSecret = r.text(row, at + 12);
    d.pushKey = r.text(row, at + 13);
    return d;
}

// One value for each name in deviceColumns, id included and in the same order, so the counter,
// eighth in the list, is $8.
std::vector<PgParam> deviceParams(const DeviceRecord &d)
{
    return {d.id,      d.account, d.name,   d.platform,    d.publicKey,  d.added,      d.lastSeen,
            d.counter, d.window,  d.status, d.pushGateway, d.pushTarget, d.pushSecret, d.pushKey};
}

// Reads from column 0, so the offer's columns must come first in the row, in the order of
// offerColumns.
OfferRecord readOffer(const PgResult &r, int row)
{
    OfferRecord o;
    o.id = r.text(row, 0);
    o.boxKey = r.text(row, 1);
    o.deviceKey = r.text(row, 2);
    o.name = r.text(row, 3);
    o.platform = r.text(row, 4);
    o.expires = r.integer(row, 5);
    o.account = r.integer(row, 6);
    o.device = r.text(row, 7);
    o.sealed = r.text(row, 8);
    o.status = r.text(row, 9);
    return o;
}

KeyRequestRecord readKeyRequest(const PgResult &r, int row)
{
    KeyRequestRecord k;
    k.id = r.text(row, 0);
    k.account = r.integer(row, 1);
    k.device = r.text(row, 2);
    k.fingerprint = r.text(row, 3);
    k.signature = r.text(row, 4);
    k.created = r.integer(row, 5);
    k.status = r.text(row, 6);
    k.answer = r.text(row, 7);
    k.answeredBy = r.text(row, 8);
    return k;
}

// No column list here names the order, so the statement must select two texts, a text that may be
// NULL and a number. optionalText keeps a missing body, which marks a deleted item, apart from an
// empty one.
ItemRecord readItem(const PgResult &r, int row)
{
    return {r.text(row, 0), r.text(row, 1), r.optionalText(row, 2), r.integer(row, 3)};
}

// "col = excluded.col" for each column after the first.
std::string excludedAfterFirst(const std::string &columns)
{
    // Builds the SET part of an upsert: "id, account, name" gives "account = excluded.account,
    // name = excluded.name".
    std::string out;
    // Without a comma, find gives npos and adding 1 wraps to 0, which the loop's test takes as
    // nothing to do. A single column so gives empty text.
    size_t start = columns.find(',') + 1;
    while (start != 0 && start < columns.size()) {
        const size_t end = columns.find(',', start);
        std::string name = columns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        name.erase(0, name.find_first_not_of(' '));
        out += (out.empty() ? "" : ", ") + name + " = excluded." + name;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// "t.col" for each column of `columns`.
std::string prefixed(const std::string &table, const std::string &columns)
{
    // "id, account" with table "d" gives "d.id, d.account". After the last name `start` is one
    // past the size, which ends the loop.
    std::string out;
    for (size_t start = 0; start < columns.size();) {
        size_t end = columns.find(',', start);
        if (end == std::string::npos)
            end = columns.size();
        std::string name = columns.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        out += (out.empty() ? "" : ", ") + table + "." + name;
        start = end + 1;
    }
    return out;
}

// Whether `id` can stand in a statement's text as it is (device ids are hex).
bool plainId(const std::string &id)
{
    // The allowed characters include no quote, backslash or space, so an accepted id cannot end a
    // quoted literal. Empty text, capitals and more than 64 characters are refused.
    return !id.empty() && id.size() <= 64 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A text[] parameter: each element quoted, its quotes and backslashes escaped; none is NULL.
std::string textArray(const std::vector<const std::optional<std::string> *> &values)
{
    // The values a"b and none give {"a\"b",NULL}. Only the bare word is a null to PostgreSQL; a
    // text that reads NULL is quoted and stays text. A length above 1 means an element is already
    // written, so a comma is due.
    std::string out = "{";
    for (const auto *value : values) {
        if (out.size() > 1)
            out += ',';
        if (!*value) {
            out += "NULL";
            continue;
        }
        out += '"';
        for (char c : **value) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

std::string textArray(const std::vector<std::string> &values)
{
    // `refs` points into `texts`, which must stay unchanged until the other overload has built its
    // string.
    std::vector<std::optional<std::string>> texts(values.begin(), values.end());
    std::vector<const std::optional<std::string> *> refs;
    refs.reserve(texts.size());
    for (const auto &t : texts)
        refs.push_back(&t);
    return textArray(refs);
}

// 3 and 14 give {3,14}, and no values give {}, an empty array.
std::string numberArray(const std::vector<int64_t> &values)
{
    std::string out = "{";
    for (int64_t v : values)
        out += (out.size() > 1 ? "," : "") + std::to_string(v);
    return out + "}";
}

// A missing number is written as NULL instead of being skipped, so each element keeps its position
// beside arrays sent with it.
std::string numberArray(const std::vector<std::optional<int64_t>> &values)
{
    std::string out = "{";
    for (const auto &v : values)
        out += (out.size() > 1 ? "," : "") + (v ? std::to_string(*v) : std::string("NULL"));
    return out + "}";
}

// PostgreSQL numbers parameters from 1, so 3 gives "$1, $2, $3"; zero or less gives empty text.
std::string placeholders(int n)
{
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += (i > 1 ? ", $" : "$") + std::to_string(i);
    return out;
}

} // namespace svc
