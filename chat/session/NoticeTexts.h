#pragma once

#include "chat/session/TranscriptItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The sentence(s) describing how a chat's links changed, or none when nothing worth saying did.
std::optional<QString> connectionsSummary(const QList<ChatLink> &oldLinks, const QList<ChatLink> &newLinks);
// The ids of the links the notice lists as gained: those that may send, then those that may only
// receive.
QStringList gainedLinks(const QList<ChatLink> &oldLinks, const QList<ChatLink> &newLinks);
// "A on s1", "A on s1 and B on s2", "A on s1, B on s2 and C on s3".
QString peerList(const QList<ChatLink> &links);
// The symbol shown beside a daemon's status line of the given kind.
QString noticeSymbol(const std::optional<QString> &kind);
// An agent warning cleaned for display.
QString warningText(const QString &text);
// The notice a daemon "notice" event becomes: a status line when it is informational or has a
// kind, otherwise an agent warning.
NoticeItem::Kind noticeKind(const QString &level, const QString &text, const std::optional<QString> &kind);
