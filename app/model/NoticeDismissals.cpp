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
} // namespace

NoticeDismissals::NoticeDismissals(Defaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    if (const auto table = defaults.objectValue(dismissedKey)) {
        QHash<QString, QString> read;
        bool ok = true;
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
    shownAgain.remove(k);
    changedHere = true;
    save();
    if (onChange)
        onChange();
}

void NoticeDismissals::showAgain(Kind kind, const QUuid &serverID)
{
    const QString k = key(kind, serverID);
    if (!m_dismissed.contains(k))
        return;
    m_dismissed.remove(k);
    Q_EMIT dismissedChanged();
    shownAgain.insert(k);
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
            if (!m_dismissed.contains(k))
                moved.insert(k, it.value());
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
    auto again = shownAgain.values();
    std::sort(again.begin(), again.end());
    m_defaults.setValue(shownAgainKey, QJsonArray::fromStringList(again));
    m_defaults.setBool(changedHereKey, changedHere);
}
