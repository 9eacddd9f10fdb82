/*
 * Keeps three maps of account item ids and stores them together as one JSON object under a single
 * settings key. An id is put in `puts` or `deletes` by `note` before a change is sent, and
 * `settle` moves it on once the account has confirmed. Both change only memory, so the caller must
 * call `save` afterwards. Reading back is all or nothing: one malformed part yields an empty
 * ledger.
 */
#include "account/Ledger.h"

#include "core/Defaults.h"
#include "core/Json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString key = QStringLiteral("sync.ledger");

// An empty object is a valid, empty map; nullopt means a wrong shape. One value that is not an
// array, or one id that is not a string, rejects the whole map.
std::optional<Ledger::Ids> readIds(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    Ledger::Ids out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QSet<QString> set;
        for (const QJsonValue &id : it.value().toArray()) {
            if (!id.isString())
                return std::nullopt;
            set.insert(id.toString());
        }
        out.insert(it.key(), set);
    }
    return out;
}

QJsonObject writeIds(const Ledger::Ids &ids)
{
    QJsonObject out;
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        // A set has no fixed order, so sorting makes equal ledgers store equal lists.
        QStringList list(it.value().begin(), it.value().end());
        list.sort();
        out.insert(it.key(), QJsonArray::fromStringList(list));
    }
    return out;
}

void remove(Ledger::Ids &ids, const QString &kind, const QString &id)
{
    // `find` instead of `operator[]`, which would insert an empty entry for a kind that has none
    // and make two equal-looking ledgers compare unequal.
    auto it = ids.find(kind);
    if (it != ids.end())
        it->remove(id);
}

} // namespace

Ledger Ledger::load(const Defaults &defaults)
{
    const QJsonValue stored = defaults.value(key);
    if (!stored.isObject())
        return {};
    const QJsonObject o = stored.toObject();
    auto seen = readIds(o.value(QLatin1String("seen")));
    auto puts = readIds(o.value(QLatin1String("puts")));
    auto deletes = readIds(o.value(QLatin1String("deletes")));
    if (!seen || !puts || !deletes)
        return {};
    return {*seen, *puts, *deletes};
}

void Ledger::save(Defaults &defaults) const
{
    defaults.setValue(key,
                      QJsonObject{{QStringLiteral("seen"), writeIds(seen)},
                                  {QStringLiteral("puts"), writeIds(puts)},
                                  {QStringLiteral("deletes"), writeIds(deletes)}});
}

// Keeps an id in at most one of `puts` and `deletes`, the latest change winning: a put followed by
// a delete before sending leaves only the delete. `seen` stays as it is until `settle`.
void Ledger::note(SyncKind kind, const QString &id, bool deleted)
{
    const QString k = kindText(kind);
    if (deleted) {
        deletes[k].insert(id);
        remove(puts, k, id);
    } else {
        puts[k].insert(id);
        remove(deletes, k, id);
    }
}

void Ledger::settle(SyncKind kind, const QString &id, bool deleted)
{
    const QString k = kindText(kind);
    if (deleted) {
        remove(deletes, k, id);
        remove(seen, k, id);
    } else {
        remove(puts, k, id);
        seen[k].insert(id);
    }
}

Ledger::Pending Ledger::pending(SyncKind kind) const
{
    return {ids(kind, puts), ids(kind, deletes)};
}

QSet<QUuid> uuidSet(const QSet<QString> &ids)
{
    QSet<QUuid> out;
    for (const QString &id : ids)
        if (const auto uuid = parseUuid(id))
            out.insert(*uuid);
    return out;
}
