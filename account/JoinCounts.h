#pragma once

// What this device holds that an account lacks, and the question asked before joining it.

#include "account/SyncHost.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>

// The ids the account already holds, per kind.
struct AccountSyncIDs {
    QHash<QUuid, Server> servers;
    QSet<QString> apiKeys;
    QSet<QUuid> passwords;
    QSet<QUuid> snippets;
    QSet<QUuid> forwards;
    QSet<QString> sshKeys;
};

struct JoinCounts {
    QList<QUuid> servers;
    QStringList apiKeys;
    QList<QUuid> passwords;
    QList<QUuid> snippets;
    QList<QUuid> forwards;
    QStringList sshKeys;
    bool isEmpty() const
    {
        return servers.isEmpty() && apiKeys.isEmpty() && passwords.isEmpty() && snippets.isEmpty() && forwards.isEmpty()
               && sshKeys.isEmpty();
    }
};

// A local server the account lacks but holds under another id (same host, port and user) counts
// as the account's, and so does its saved password.
JoinCounts localDataCounts(const LocalSyncData &local, const AccountSyncIDs &account);
// The word the account's sentences use for this device.
QString thisDeviceWord();
// "2 servers, 1 API key and 3 snippets"; empty when nothing is counted.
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
