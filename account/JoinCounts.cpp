#include "account/JoinCounts.h"

#include "account/ServerMergePlan.h"

#include "core/Json.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

JoinCounts localDataCounts(const LocalSyncData &local, const AccountSyncIDs &account)
{
    JoinCounts out;
    const ServerMergePlan plan = serverMergePlan(local.servers, account.servers, {}, {}, {});
    for (const Server &s : plan.sendToAccount)
        if (!account.servers.contains(s.id) && !out.servers.contains(s.id))
            out.servers << s.id;
    QHash<QUuid, QUuid> matched;
    for (const auto &[here, there] : plan.replaceHere)
        matched.insert(here.id, there.id);
    for (const QString &f : local.apiKeys)
        if (!account.apiKeys.contains(f) && !out.apiKeys.contains(f))
            out.apiKeys << f;
    QSet<QUuid> passwords;
    for (const QUuid &id : local.passwords)
        passwords.insert(matched.value(id, id));
    for (const QUuid &id : passwords)
        if (!account.passwords.contains(id))
            out.passwords << id;
    std::sort(out.passwords.begin(), out.passwords.end(),
              [](const QUuid &a, const QUuid &b) { return uuidText(a) < uuidText(b); });
    for (const QUuid &id : local.snippets)
        if (!account.snippets.contains(id) && !out.snippets.contains(id))
            out.snippets << id;
    for (const QUuid &id : local.forwards)
        if (!account.forwards.contains(id) && !out.forwards.contains(id))
            out.forwards << id;
    for (const QString &f : local.sshKeys)
        if (!account.sshKeys.contains(f) && !out.sshKeys.contains(f))
            out.sshKeys << f;
    return out;
}

QString thisDeviceWord()
{
    return QStringLiteral("computer");
}

QString thisMacSummary(const JoinCounts &counts)
{
    QStringList phrases;
    const auto phrase = [&](qsizetype n, const char *one, const char *many) {
        if (n > 0)
            phrases << QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
    };
    phrase(counts.servers.size(), "server", "servers");
    phrase(counts.apiKeys.size(), "API key", "API keys");
    phrase(counts.passwords.size(), "saved password", "saved passwords");
    phrase(counts.sshKeys.size(), "SSH key", "SSH keys");
    phrase(counts.snippets.size(), "snippet", "snippets");
    phrase(counts.forwards.size(), "port forward", "port forwards");
    if (phrases.size() <= 1)
        return phrases.value(0);
    const QString last = phrases.takeLast();
    return phrases.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString joinQuestionText(const QString &deviceWord, const std::optional<QString> &email, const JoinCounts &counts)
{
    return QStringLiteral("Add this ") + deviceWord + QStringLiteral("'s ") + thisMacSummary(counts)
           + QStringLiteral(" to ") + email.value_or(QStringLiteral("your new account")) + QLatin1Char('?');
}

QString signOutSummary(const QString &deviceWord, int sshKeys)
{
    QString text = QStringLiteral("Its servers, API keys and passwords are removed from this ") + deviceWord
                   + QStringLiteral(". They stay safe in your account, and come back when you sign in.");
    if (sshKeys == 1)
        text += QStringLiteral(" 1 SSH key made on this ") + deviceWord + QStringLiteral(" stays on it.");
    else if (sshKeys > 1)
        text += QLatin1Char(' ') + QString::number(sshKeys) + QStringLiteral(" SSH keys made on this ") + deviceWord
                + QStringLiteral(" stay on it.");
    return text;
}

QString deviceSeenText(const Date &seen, const Date &now, const QTimeZone &zone)
{
    const QDate seenDay = seen.toQDateTime().toTimeZone(zone).date();
    const QDate today = now.toQDateTime().toTimeZone(zone).date();
    const qint64 days = seenDay.daysTo(today);
    if (days < 1)
        return QCoreApplication::translate("SyncService", "Seen today");
    if (days * 86400 > 2592000)
        return QCoreApplication::translate("SyncService", "Not seen since %1").arg(QLocale().toString(seenDay, QStringLiteral("d MMM yyyy")));
    if (days == 1)
        return QCoreApplication::translate("SyncService", "Seen yesterday");
    return QCoreApplication::translate("SyncService", "Seen %1 days ago").arg(days);
}

QString removedNoticeText(const QString &deviceWord, const QString &accountName, bool deleted)
{
    if (deleted)
        return accountName + QStringLiteral("'s account was deleted on another device, so its servers and keys were cleared from this ")
               + deviceWord + QLatin1Char('.');
    return QStringLiteral("This ") + deviceWord + QStringLiteral(" was removed from ") + accountName
           + QStringLiteral(" on another device, so its servers and keys were cleared from it.");
}
