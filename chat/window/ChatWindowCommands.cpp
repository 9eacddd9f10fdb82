/*
 * Plain functions that work out from their arguments alone which commands and menu entries a chat
 * window offers and which title it shows or sends; they keep no state, and an optional result
 * without a value means there is nothing to offer or send.
 */
#include "chat/window/ChatWindowCommands.h"

#include "connection/wire/Versions.h"

#include <QObject>

std::optional<bool> forkChatEnabled(bool isDraft, const std::optional<DaemonHello> &hello, bool aiOff, SessionStatus status)
{
    // These tests come before the one for AI, so a daemon that is too old gives no value even with
    // AI off.
    if (isDraft || !hello || !versionAtLeast(hello->daemon.version, QStringLiteral("0.5.8")))
        return std::nullopt;
    if (aiOff)
        return false;
    return status != SessionStatus::working && status != SessionStatus::needsApproval;
}

std::optional<bool> readChatUnread(bool isDraft, const QList<SessionInfo> &sessions, const QString &chatID)
{
    if (isDraft)
        return std::nullopt;
    for (const SessionInfo &info : sessions)
        if (info.id == chatID)
            return info.unread;
    return std::nullopt;
}

QString chatTitle(const std::optional<QString> &title)
{
    return title ? *title : QObject::tr("New chat");
}

std::optional<QString> renamedTitle(const QString &draft, const QString &title)
{
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty() || trimmed == title)
        return std::nullopt;
    return trimmed;
}

QList<ChatMenuEntry> chatMenuEntries(bool isDraft, bool anchorFolded)
{
    QList<ChatMenuEntry> entries{ChatMenuEntry::rename};
    if (offersNewBrowserTab(isDraft))
        entries << ChatMenuEntry::newBrowserTab;
    if (anchorFolded)
        entries << ChatMenuEntry::chatSettings;
    return entries;
}
