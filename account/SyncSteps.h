#pragma once

// The steps of a sync run, one per synced kind, over the stores the app hands in, and the frame
// they share: each reads the account's items of its kind and a snapshot of the ledger, sends the
// deletes and puts still owed to the account, applies what other devices changed, removes what
// they removed, and rewrites the kind's ledger entries. Items whose id or body does not read are
// passed over as if the account did not hold them.

#include "account/SyncService.h"
#include "account/SyncStores.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// Installs every synced kind (account/SyncKinds.cpp) whose stores are given: its step, the
// reports of its store's changes to the outbox, and its count for the join question.
void installSyncSteps(SyncService &sync, const SyncStores &stores);
// Only the join question's counts, over the given stores.
void installJoinCounts(SyncService &sync, const SyncStores &stores);

namespace sync_steps {

// The kind's ledger sets when the step began.
struct Snapshot {
    QSet<QString> seen;
    QSet<QString> puts;
    QSet<QString> deletes;
};
Snapshot snapshot(const Ledger &ledger, SyncKind kind);

// The ids of the account's items of a kind that did not read (a broken body, or one a newer
// version wrote). Such an item is skipped with a log line, and this device's record of the same
// id is left as it is: neither removed as if deleted elsewhere nor sent over the item, unless a
// change of it made here is still owed to the account.
class Unreadable {
public:
    explicit Unreadable(SyncKind kind) : m_kind(kind) {}
    void skip(const QString &id);
    bool contains(const QString &id) const { return m_ids.contains(id); }
    const QSet<QString> &ids() const { return m_ids; }

private:
    SyncKind m_kind;
    QSet<QString> m_ids;
};

// The step's last act: `seen` becomes the account's ids (with the unreadable ones that were seen
// before, so a later delete elsewhere still reads as one), and the pending sets lose what was
// pending when the step began (what the outbox noted meanwhile stays pending); then saved.
void finish(SyncService &sync, SyncKind kind, const QSet<QString> &accountIds, const Snapshot &snapshot,
            const Unreadable &unreadable);

// Sends one change; throws SignedOutHere when the engine went while it waited.
QCoro::Task<void> send(QPointer<SyncService> sync, SyncChange change, SyncKind kind, QString id,
                       std::shared_ptr<SyncAccount> account);

// The texts in ascending order.
QStringList sorted(const QSet<QString> &ids);

// The setting's body, the first of the account's "setting" items with that id; none without one.
std::optional<QByteArray> settingBody(const SyncAccount &account, const QString &id);

} // namespace sync_steps
