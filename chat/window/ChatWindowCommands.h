#pragma once

// The rules of a chat window's own commands and title: when Fork Chat, Mark as Read / Unread and
// New Browser Tab are offered for the chat in front, the title its toolbar shows, what an inline
// rename sends, and the entries of the toolbar's "More for this chat" menu.

#include "connection/wire/DaemonHello.h"
#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>

#include <optional>

// Fork Chat: none (not offered) for a draft, before the daemon greeted, or below daemon 0.5.8;
// otherwise whether it is enabled (not while the chat works or waits for an approval, never with
// AI off for the server).
std::optional<bool> forkChatEnabled(bool isDraft, const std::optional<DaemonHello> &hello, bool aiOff, SessionStatus status);
// Mark as Read / Unread: none for a draft, a chat the connection does not list, or one listed
// without read state; otherwise whether it is unread.
std::optional<bool> readChatUnread(bool isDraft, const QList<SessionInfo> &sessions, const QString &chatID);
// New Browser Tab is offered for every chat that exists on its server.
inline bool offersNewBrowserTab(bool isDraft)
{
    return !isDraft;
}

// The chat's title: its daemon title, else "New chat" (an empty title stays empty).
QString chatTitle(const std::optional<QString> &title);
// What committing an inline edit sends: the draft trimmed of white space and line breaks, when
// not empty and different from the title; else nothing.
std::optional<QString> renamedTitle(const QString &draft, const QString &title);

// The "More for this chat" menu after its own "Rename": New Browser Tab (not for a draft), then
// Chat Settings while the anchor is folded (its own gear is hidden then), then the chat's menu.
enum class ChatMenuEntry { rename, newBrowserTab, chatSettings };
QList<ChatMenuEntry> chatMenuEntries(bool isDraft, bool anchorFolded);
