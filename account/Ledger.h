#pragma once

// The device's bookkeeping of account item ids per kind: which ids it knows to be in the account
// (`seen`), and which local puts and deletes the account has not confirmed yet. Kept in the app's
// settings under "sync.ledger" and saved after every change, so a change survives a quit before it
// is sent. A kind without an entry counts as empty.

#include "account/SyncedBodies.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

class Defaults;

class Ledger {
public:
    using Ids = QHash<QString, QSet<QString>>; // kind text -> ids

    Ids seen;
    Ids puts;
    Ids deletes;

    // The stored ledger; an absent or unreadable one (any of its three maps missing or of the wrong
    // shape) gives the empty ledger.
    static Ledger load(const Defaults &defaults);
    void save(Defaults &defaults) const;

    // Before sending: a put moves the id into `puts`, a delete into `deletes`.
    void note(SyncKind kind, const QString &id, bool deleted);
    // After the account confirmed: a put leaves `puts` for `seen`; a delete leaves `deletes` and
    // `seen`.
    void settle(SyncKind kind, const QString &id, bool deleted);

    struct Pending {
        QSet<QString> puts;
        QSet<QString> deletes;
    };
    Pending pending(SyncKind kind) const;
    static QSet<QString> ids(SyncKind kind, const Ids &in) { return in.value(kindText(kind)); }

    bool operator==(const Ledger &) const = default;
};

// Every text that reads as a UUID, in either letter case.
QSet<QUuid> uuidSet(const QSet<QString> &ids);
