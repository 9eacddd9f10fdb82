/*
 * Keeps a table from notice key to digest, plus two key sets and a flag that record what changed
 * on this device since the last sync. User actions update the table and the sets together, save,
 * then call onChange. For a sync, applySynced computes the merged table without touching state,
 * and adoptSynced installs it and empties the sets. A key must not sit in both sets, or the merge
 * would add it and then remove it.
 */
#include "app/model/NoticeDismissals.h"

#include "core/Defaults.h"
#include "core/Json.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {
const QString dismissedKey = QStringLiteral("notices.dismissed");
const QString shownAgainKey = QStringLiteral("notices.shownAgain");
const QString changedHereKey = QStringLiteral("notices.changedHere");
const QString dismissedHereKey = QStringLiteral("notices.dismissedHere");

// A QSet has no stable iteration order, so sorting makes equal sets save as equal arrays.
QJsonArray sorted(const QSet<QString> &keys)
{
    auto list = keys.values();
    std::sort(list.begin(), list.end());
    return QJsonArray::fromStringList(list);
}
} // namespace

NoticeDismissals::NoticeDismissals(Defaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    if (const auto table = defaults.objectValue(dismissedKey)) {
        QHash<QString, QString> read;
        bool ok = true;
        // One value that is not a string rejects the whole table and leaves m_dismissed empty; the
        // key lists below only skip such entries one by one.
        for (auto it = table->begin(); it != table->end() && ok; ++it) {
            ok = it.value().isString();
            read.insert(it.key(), it.value().toString());
        }
        if (ok)
            m_dismissed = read;
    }
    if (const auto again = defaults.arrayValue(shownAgainKey))
        for (const auto &k : *again)
            if (k.isString())
                shownAgain.insert(k.toString());
    changedHere = defaults.boolValue(changedHereKey).value_or(false);
    if (const auto here = defaults.arrayValue(dismissedHereKey)) {
        for (const auto &k : *here)
            if (k.isString())
                dismissedHere.insert(k.toString());
    } else if (changedHere) {
        // Settings written before the dismissed keys were kept: every entry may be this device's.
        for (auto it = m_dismissed.cbegin(); it != m_dismissed.cend(); ++it)
            dismissedHere.insert(it.key());
    }
}

QString NoticeDismissals::key(Kind kind, const QUuid &serverID)
{
    return uuidText(serverID) + (kind == Kind::sandbox ? QStringLiteral("/sandbox") : QStringLiteral("/linger"));
}

QString NoticeDismissals::digest(const QString &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha256).left(8).toHex());
}

void NoticeDismissals::setDismissed(QHash<QString, QString> dismissed)
{
    if (dismissed == m_dismissed)
        return;
    m_dismissed = std::move(dismissed);
    Q_EMIT dismissedChanged();
}

// A dismissal holds only for the text it was made on: when the content changes, its digest no
// longer matches and the notice counts as not dismissed.
bool NoticeDismissals::isDismissed(Kind kind, const QUuid &serverID, const QString &content) const
{
    const auto it = m_dismissed.find(key(kind, serverID));
    return it != m_dismissed.end() && *it == digest(content);
}

void NoticeDismissals::dismiss(Kind kind, const QUuid &serverID, const QString &content)
{
    const QString k = key(kind, serverID);
    m_dismissed.insert(k, digest(content));
    Q_EMIT dismissedChanged();
    // The newest action wins: with the key out of the opposite set, the removals in applySynced
    // cannot undo this dismissal.
    shownAgain.remove(k);
    dismissedHere.insert(k);
    changedHere = true;
    save();
    if (onChange)
        onChange();
}

void NoticeDismissals::showAgain(Kind kind, const QUuid &serverID)
{
    const QString k = key(kind, serverID);
    // A notice that was not dismissed records no change, so nothing is saved or left to sync.
    if (!m_dismissed.contains(k))
        return;
    m_dismissed.remove(k);
    Q_EMIT dismissedChanged();
    shownAgain.insert(k);
    dismissedHere.remove(k);
    changedHere = true;
    save();
    if (onChange)
        onChange();
}

void NoticeDismissals::moveServer(const QUuid &from, const QUuid &to)
{
    const QString oldPrefix = uuidText(from) + QLatin1Char('/');
    const QString newPrefix = uuidText(to) + QLatin1Char('/');
    QHash<QString, QString> moved;
    bool any = false;
    for (auto it = m_dismissed.begin(); it != m_dismissed.end(); ++it) {
        if (it.key().startsWith(oldPrefix)) {
            any = true;
            const QString k = newPrefix + it.key().mid(oldPrefix.size());
            // The old key is recorded as shown again so that the merge also deletes it from the
            // account's table.
            shownAgain.insert(it.key());
            dismissedHere.remove(it.key());
            // An entry the target server already has wins: with old/linger and new/linger both
            // present, new/linger keeps its digest and old/linger is dropped.
            if (!m_dismissed.contains(k)) {
                moved.insert(k, it.value());
                dismissedHere.insert(k);
                shownAgain.remove(k);
            }
        } else {
            moved.insert(it.key(), it.value());
        }
    }
    if (!any)
        return;
    setDismissed(moved);
    changedHere = true;
    save();
    if (onChange)
        onChange();
}

void NoticeDismissals::save()
{
    QJsonObject table;
    for (auto it = m_dismissed.begin(); it != m_dismissed.end(); ++it)
        table.insert(it.key(), it.value());
    m_defaults.setValue(dismissedKey, table);
    m_defaults.setValue(shownAgainKey, sorted(shownAgain));
    m_defaults.setValue(dismissedHereKey, sorted(dismissedHere));
    m_defaults.setBool(changedHereKey, changedHere);
}

QHash<QString, QString> NoticeDismissals::applySynced(const QHash<QString, QString> &account) const
{
    if (!changedHere)
        return account;
    QHash<QString, QString> merged = account;
    // Only keys dismissed here override the account. With account {a:1, b:2}, local {a:3, c:4},
    // dismissedHere {a} and shownAgain {b}, the result is {a:3}; c stays out because the account
    // lacks it and it was not dismissed here.
    for (const auto &k : dismissedHere)
        if (const auto it = m_dismissed.constFind(k); it != m_dismissed.constEnd())
            merged.insert(k, *it);
    for (const auto &k : shownAgain)
        merged.remove(k);
    return merged;
}

void NoticeDismissals::adoptSynced(QHash<QString, QString> table)
{
    setDismissed(std::move(table));
    shownAgain.clear();
    dismissedHere.clear();
    changedHere = false;
    save();
}
