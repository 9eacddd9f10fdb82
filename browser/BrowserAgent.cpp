#include "browser/BrowserAgent.h"

#include "core/Log.h"

#include <QCoreApplication>

BrowserAgent::Refusal BrowserAgent::answer(const QString &chatID, const QString &op) const
{
    qCInfo(lcBrowser, "a browser tool call (%s) of chat %s was refused: no browser here", qUtf8Printable(op),
           qUtf8Printable(chatID));
    return {QStringLiteral("unavailable"),
            QCoreApplication::translate("BrowserAgent", "The browser isn't available on this device.")};
}

void BrowserAgent::noteSessions(const QList<QString> &chatIDs, const QUuid &serverID, bool complete)
{
    if (complete)
        m_chats.removeIf([&](const auto &entry) { return entry.value() == serverID && !chatIDs.contains(entry.key()); });
    for (const auto &id : chatIDs)
        m_chats.insert(id, serverID);
}

void BrowserAgent::forgetChat(const QString &chatID)
{
    m_chats.remove(chatID);
}

void BrowserAgent::forgetServer(const QUuid &serverID)
{
    m_chats.removeIf([&](const auto &entry) { return entry.value() == serverID; });
}

void BrowserAgent::moveServer(const QUuid &from, const QUuid &to)
{
    for (auto it = m_chats.begin(); it != m_chats.end(); ++it)
        if (it.value() == from)
            it.value() = to;
}

void BrowserAgent::openFromNotification(const QString &chatID)
{
    qCDebug(lcBrowser, "chat %s opened from a notification", qUtf8Printable(chatID));
}

void BrowserAgent::moved(const QString &chatID, const std::optional<QString> &requestID)
{
    qCDebug(lcBrowser, "chat %s moved its browser request %s", qUtf8Printable(chatID),
            qUtf8Printable(requestID.value_or(QStringLiteral("-"))));
}

void BrowserAgent::cancel(const QString &requestID)
{
    qCDebug(lcBrowser, "browser request %s cancelled", qUtf8Printable(requestID));
}

bool BrowserAgent::isAsking(const QUuid &itemID) const
{
    return m_approvals.contains(itemID) || m_accessAsks.contains(itemID);
}

std::optional<BrowserAgent::Ask> BrowserAgent::waitingAsk(const QUuid &itemID) const
{
    if (const auto it = m_approvals.find(itemID); it != m_approvals.end())
        return Ask(*it);
    if (const auto it = m_accessAsks.find(itemID); it != m_accessAsks.end())
        return Ask(*it);
    return std::nullopt;
}

void BrowserAgent::putAsk(const Ask &ask)
{
    if (const auto *access = std::get_if<AccessAsk>(&ask))
        m_accessAsks.insert(access->itemID, *access);
    else
        m_approvals.insert(std::get<Approval>(ask).itemID, std::get<Approval>(ask));
    Q_EMIT asksChanged();
}

void BrowserAgent::endAsk(const QUuid &askID)
{
    const qsizetype gone = m_accessAsks.removeIf([&](const auto &entry) { return entry.value().id == askID; })
                           + m_approvals.removeIf([&](const auto &entry) { return entry.value().id == askID; });
    if (gone > 0)
        Q_EMIT asksChanged();
}
