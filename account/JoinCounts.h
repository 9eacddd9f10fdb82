#pragma once

// What this device holds that an account lacks, and the question asked before joining it.

#include "account/SyncedBodies.h"
#include "servers/Server.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <optional>

class SyncAccount;

// What the join question reads of the account being joined: nothing before the account exists.
struct JoinAccount {
    const SyncAccount *account = nullptr;
    // Whether saved passwords travel (the account's setting; on for a new account).
    bool includePasswords = true;
    // The ids of the account's items of a kind.
    QSet<QString> ids(SyncKind kind) const;
    // Its servers, as the servers step reads them.
    QHash<QUuid, Server> servers() const;
};

// One kind's part of the question: how many of this device's items the account lacks, the words
// for one and for many, and the kind's place in the sentence.
struct JoinCount {
    int place = 0;
    qsizetype count = 0;
    const char *one = "";
    const char *many = "";
};

// Every counted kind's part, in their places.
struct JoinCounts {
    QList<JoinCount> kinds;
    void add(const JoinCount &count);
    bool isEmpty() const
    {
        return std::none_of(kinds.cbegin(), kinds.cend(), [](const JoinCount &c) { return c.count > 0; });
    }
};

// This device's items the account lacks: each once, in this device's order.
template <typename Id>
QList<Id> missingFrom(const QList<Id> &local, const QSet<Id> &account)
{
    QList<Id> out;
    for (const Id &id : local)
        if (!account.contains(id) && !out.contains(id))
            out << id;
    return out;
}
// The local servers the account lacks. A local server the account holds under another id (same
// host, port and user) counts as the account's.
QList<QUuid> serversMissingFrom(const QList<Server> &local, const QHash<QUuid, Server> &account);
// The servers whose saved password the account lacks, each under the id it will have in the
// account (a matched server's password counts under the account's server), ordered by id text.
QList<QUuid> passwordsMissingFrom(const QList<Server> &local, const QSet<QUuid> &saved,
                                  const QHash<QUuid, Server> &accountServers, const QSet<QUuid> &accountPasswords);

// The word the account's sentences use for this device.
QString thisDeviceWord();
// "2 servers, 1 API key and 3 snippets", the kinds in their places; empty when nothing is counted.
QString thisMacSummary(const JoinCounts &counts);
// "Add this computer's 2 servers to me@example.org?"; "your new account" without an email.
QString joinQuestionText(const QString &deviceWord, const std::optional<QString> &email, const JoinCounts &counts);
// The sign-out question's message, with the number of SSH keys made on this device.
QString signOutSummary(const QString &deviceWord, int sshKeys);
// How long ago a device was last seen, by calendar day in `zone`: "Seen today", "Seen yesterday",
// "Seen 3 days ago", and after 30 days "Not seen since " and the date.
QString deviceSeenText(const Date &seen, const Date &now, const QTimeZone &zone);

// The notice after this device was cleared because of a change made on another device.
QString removedNoticeText(const QString &deviceWord, const QString &accountName, bool deleted);
