/*
 * Works out what joining an account would add to it and words the result, along with the sign-out,
 * last-seen and removal texts. JoinAccount supplies the account's side, the missing-from functions
 * compare it with what is local, and JoinCounts::add keeps the counts in order for thisMacSummary,
 * whose phrase joinQuestionText embeds. Servers and passwords go through serverMergePlan, so a
 * local server paired with an account server under another id is taken into account.
 */
#include "account/JoinCounts.h"

#include "account/ServerMergePlan.h"

#include "core/Json.h"
#include "core/sync/SyncAccount.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

QSet<QString> JoinAccount::ids(SyncKind kind) const
{
    QSet<QString> out;
    // Without an account the set is empty, so everything local counts as missing from it.
    if (account)
        for (const SyncItem &item : account->items(kindText(kind)))
            out.insert(item.id);
    return out;
}

QHash<QUuid, Server> JoinAccount::servers() const
{
    return account ? accountServers(*account) : QHash<QUuid, Server>{};
}

void JoinCounts::add(const JoinCount &count)
{
    // Finds the spot after any equal place, so kinds of the same place keep the order they were
    // added in. The search needs kinds sorted already, which holds as long as entries come in
    // through here.
    const auto at = std::upper_bound(kinds.begin(), kinds.end(), count.place,
                                     [](int place, const JoinCount &c) { return place < c.place; });
    kinds.insert(at, count);
}

QList<QUuid> serversMissingFrom(const QList<Server> &local, const QHash<QUuid, Server> &account)
{
    QList<QUuid> out;
    const ServerMergePlan plan = serverMergePlan(local, account, {}, {}, {});
    // The plan may also send servers the account already has, and those are not missing. A
    // repeated id is listed once.
    for (const Server &s : plan.sendToAccount)
        if (!account.contains(s.id) && !out.contains(s.id))
            out << s.id;
    return out;
}

QList<QUuid> passwordsMissingFrom(const QList<Server> &local, const QSet<QUuid> &saved,
                                  const QHash<QUuid, Server> &accountServers, const QSet<QUuid> &accountPasswords)
{
    const ServerMergePlan plan = serverMergePlan(local, accountServers, {}, {}, {});
    QHash<QUuid, QUuid> matched;
    // Maps a local server's id to that of the account server replacing it, since the account would
    // keep its password under the latter.
    for (const auto &[here, there] : plan.replaceHere)
        matched.insert(here.id, there.id);
    QSet<QUuid> passwords;
    // An unmatched id stands for itself. With a and b saved, a matched to x, and x already in the
    // account's passwords, the set is {x, b} and only b is missing.
    for (const QUuid &id : saved)
        passwords.insert(matched.value(id, id));
    QList<QUuid> out;
    for (const QUuid &id : passwords)
        if (!accountPasswords.contains(id))
            out << id;
    // A QSet has no fixed order, so sorting by text makes the result repeatable.
    std::sort(out.begin(), out.end(), [](const QUuid &a, const QUuid &b) { return uuidText(a) < uuidText(b); });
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
        // Kinds with a count of zero are left out of the sentence.
        if (n > 0)
            phrases << QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
    };
    for (const JoinCount &kind : counts.kinds)
        phrase(kind.count, kind.one, kind.many);
    // value(0) gives an empty string when nothing was counted, where first() would need an entry.
    if (phrases.size() <= 1)
        return phrases.value(0);
    // The last phrase is taken off to follow "and": "2 API keys and 1 port forward", with commas
    // between any earlier ones.
    const QString last = phrases.takeLast();
    return phrases.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Reads as a sentence only when at least one count is above zero, as the summary is empty
// otherwise.
QString joinQuestionText(const QString &deviceWord, const std::optional<QString> &email, const JoinCounts &counts)
{
    return QStringLiteral("Add this ") + deviceWord + QStringLiteral("'s ") + thisMacSummary(counts) + QStringLiteral(" to ")
        + email.value_or(QStringLiteral("your new account")) + QLatin1Char('?');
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
    // Counts calendar days in the zone, not spans of 24 hours: seen at 23:50 and checked at 00:10
    // is one day. A date in the future gives a negative number and reads as today.
    const qint64 days = seenDay.daysTo(today);
    if (days < 1)
        return QCoreApplication::translate("SyncService", "Seen today");
    // 2,592,000 seconds are 30 days, so day 30 still reads "Seen 30 days ago" and day 31 shows the
    // date.
    if (days * 86400 > 2592000)
        return QCoreApplication::translate("SyncService", "Not seen since %1")
            .arg(QLocale().toString(seenDay, QStringLiteral("d MMM yyyy")));
    if (days == 1)
        return QCoreApplication::translate("SyncService", "Seen yesterday");
    return QCoreApplication::translate("SyncService", "Seen %1 days ago").arg(days);
}

QString removedNoticeText(const QString &deviceWord, const QString &accountName, bool deleted)
{
    if (deleted)
        return accountName
            + QStringLiteral("'s account was deleted on another device, so its servers and keys were cleared from this ")
            + deviceWord + QLatin1Char('.');
    return QStringLiteral("This ") + deviceWord + QStringLiteral(" was removed from ") + accountName
        + QStringLiteral(" on another device, so its servers and keys were cleared from it.");
}
