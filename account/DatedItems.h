#pragma once

// The step shape shared by the kinds whose records carry the time of their last edit (snippets,
// forwards, chat connections): pending deletes first; then each local record — sent when it is
// new here, when its change is still owed to the account and is not older than the account's
// copy (this device wins a tie), or when the account lost it while a change is owed; removed here
// when the account lost it otherwise; then every account record this device lacks or holds
// differently is applied here. Ids are the records' UUIDs as upper-case text, matched as text.
// Included by those steps only.

#include "account/SendWindow.h"
#include "account/SyncSteps.h"

#include "core/Json.h"
#include "core/sync/SyncAccount.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

namespace sync_steps {

template <typename Record>
struct DatedKind {
    SyncKind kind;
    // The record an item carries, under the item's id; none when it does not read.
    std::function<std::optional<Record>(const QByteArray &body, const QUuid &id)> decode;
    std::function<QJsonObject(const Record &)> body;
    std::function<QList<Record>()> local;
    std::function<std::optional<Record>(const QUuid &id)> find;
    // Seconds of the record's last edit.
    std::function<double(const Record &)> editedAt;
    // Removed on another device.
    std::function<void(const Record &)> removeHere;
    // The account's records this device lacks (`before` none) or holds differently, all at once.
    struct Applied {
        Record record;
        std::optional<Record> before;
    };
    std::function<void(const QList<Applied> &)> applyHere;
};

template <typename Record>
QCoro::Task<void> mirrorDated(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, DatedKind<Record> kind)
{
    Unreadable unreadable(kind.kind);
    QHash<QString, Record> inAccount;
    for (const SyncItem &item : account->items(kindText(kind.kind))) {
        const auto id = parseUuid(item.id);
        if (!id)
            continue;
        if (const auto record = kind.decode(item.body, *id))
            inAccount.insert(item.id, *record);
        else
            unreadable.skip(item.id);
    }
    const Snapshot before = snapshot(sync->ledger(), kind.kind);

    SendWindow sends(sync, account);
    for (const QString &id : sorted(before.deletes)) {
        if (!inAccount.contains(id))
            continue;
        co_await sends.add(SyncChange::remove(), kind.kind, id);
        inAccount.remove(id);
    }
    const QList<Record> local = kind.local();
    for (const Record &record : local) {
        const QString id = uuidText(record.id);
        const bool pending = before.puts.contains(id);
        if (unreadable.contains(id) && !inAccount.contains(id) && !pending)
            continue; // left as it is while the account's copy does not read
        if (const auto theirs = inAccount.constFind(id); theirs != inAccount.cend()) {
            if (!pending || record == *theirs || kind.editedAt(record) < kind.editedAt(*theirs))
                continue;
        } else if (before.seen.contains(id) && !pending) {
            kind.removeHere(record);
            continue;
        }
        co_await sends.add(SyncChange::put(kind.body(record)), kind.kind, id);
        inAccount.insert(id, record);
    }
    co_await sends.finish();
    QList<typename DatedKind<Record>::Applied> applied;
    for (const Record &record : std::as_const(inAccount)) {
        const std::optional<Record> here = kind.find(record.id);
        if (!here || !(*here == record))
            applied.append({record, here});
    }
    if (!applied.isEmpty())
        kind.applyHere(applied);
    finish(*sync, kind.kind, QSet<QString>(inAccount.keyBegin(), inAccount.keyEnd()), before, unreadable);
}

} // namespace sync_steps
