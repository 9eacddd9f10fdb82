/*
 * Works out, without touching either side, how this device's servers and the account's become one
 * list. The `account` parameter is a working copy: deletes are taken out of it, changed and new
 * servers are written into it, and what remains becomes `accountAfter`. Matching of new servers is
 * finished before any record is written, so new servers are compared only with what the account
 * already held.
 */
#include "account/ServerMergePlan.h"

#include "account/SyncedBodies.h"
#include "core/Json.h"
#include "core/sync/SyncAccount.h"

#include <algorithm>

namespace {

bool sortsBefore(const QUuid &a, const QUuid &b)
{
    return uuidText(a) < uuidText(b);
}

} // namespace

ServerMergePlan serverMergePlan(const QList<Server> &local, QHash<QUuid, Server> account, const QSet<QUuid> &seen,
                                const QSet<QUuid> &puts, const QSet<QUuid> &deletes)
{
    ServerMergePlan plan;
    QList<QUuid> deleted(deletes.begin(), deletes.end());
    std::sort(deleted.begin(), deleted.end(), sortsBefore);
    for (const QUuid &id : deleted)
        if (account.remove(id) > 0)
            plan.deleteFromAccount << id;

    QList<Server> newHere;
    QList<Server> changedHere;
    // A server on both sides without an owed put appears in no list here; the account's record
    // stands for it through `accountAfter`.
    for (const Server &s : local) {
        if (!account.contains(s.id)) {
            if (seen.contains(s.id))
                plan.removeHere << s;
            else
                newHere << s;
        } else if (puts.contains(s.id)) {
            changedHere << s;
        }
    }

    // Filled for all new servers before any is handled, so a relay id can be translated even when
    // the relay comes later in the list.
    QHash<QUuid, QUuid> renamed;
    for (const Server &s : newHere) {
        std::optional<QUuid> best;
        for (auto it = account.cbegin(); it != account.cend(); ++it) {
            const Server &a = it.value();
            if (a.host.compare(s.host, Qt::CaseInsensitive) != 0 || a.port != s.port || a.user != s.user)
                continue;
            if (!best) {
                best = it.key();
                continue;
            }
            // The earliest added record wins, then the lower UUID text. With records added at 100
            // and 200, the one from 100 is chosen whatever order the hash yields them in.
            const Server &b = account.value(*best);
            if (a.addedAt.secondsSinceReferenceDate < b.addedAt.secondsSinceReferenceDate
                || (a.addedAt == b.addedAt && sortsBefore(it.key(), *best)))
                best = it.key();
        }
        if (best)
            renamed.insert(s.id, *best);
    }

    const QList<Server> toHandle = changedHere + newHere;
    for (const Server &x : toHandle) {
        Server copy = x;
        if (copy.viaID && renamed.contains(*copy.viaID))
            copy.viaID = renamed.value(*copy.viaID);
        const auto target = renamed.find(x.id);
        if (target != renamed.end() && account.contains(*target)) {
            // Read from the working copy, so a second local server matching the same record builds
            // on the first one's merge. The account's values win; the local ones only fill gaps,
            // and tags are joined.
            const Server before = account.value(*target);
            Server merged = before;
            if (merged.group.isEmpty())
                merged.group = copy.group;
            // After translation the relay may be the target itself, when both local servers match
            // one record; a server must not become its own relay.
            if (!merged.viaID && copy.viaID && *copy.viaID != *target)
                merged.viaID = copy.viaID;
            const QStringList tags = normalizedTags(merged.tags() + copy.tags());
            merged.storedTags = tags.isEmpty() ? std::nullopt : std::optional<QStringList>(tags);
            if (!merged.storedKeyChoices)
                merged.storedKeyChoices = copy.storedKeyChoices;
            if (!(merged == before)) {
                plan.sendToAccount << merged;
                account.insert(*target, merged);
            }
            // Paired even when the merge changed nothing, because the local server still has to
            // take over the account's id.
            plan.replaceHere << std::make_pair(copy, merged);
        } else {
            plan.sendToAccount << copy;
            account.insert(copy.id, copy);
        }
    }
    plan.accountAfter = std::move(account);
    return plan;
}

QHash<QUuid, Server> accountServers(const SyncAccount &account)
{
    QHash<QUuid, Server> out;
    for (const SyncItem &item : account.items(kindText(SyncKind::server))) {
        const auto id = parseUuid(item.id);
        if (!id)
            continue;
        // A skipped item is simply absent from the result, so a caller has to tell it apart from a
        // deleted server itself, as the servers step does.
        const auto body = SyncedServer::fromBody(item.body);
        if (!body)
            continue;
        if (out.contains(*id) && item.id != uuidText(*id))
            continue; // the upper-case item already stands
        out.insert(*id, body->server(*id));
    }
    return out;
}

QStringList uuidTexts(const QHash<QUuid, Server> &table)
{
    QStringList out;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        out << uuidText(it.key());
    return out;
}
