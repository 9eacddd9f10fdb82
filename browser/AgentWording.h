#pragma once

// Everything the person reads about the agent's browsing, as plain text functions: the questions
// before it may drive a site or open a page, the line of a waiting approval, the words of its
// live activity and of its log, its reason for an access ask made one line, and a waiting ask's
// countdown. `chatName` is the caller's ("The agent" when the chat is not found).

#include "core/Date.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace agent_wording {

// The element's name in “ ” when it has one, else the "ref" argument, else empty.
QString targetName(const QJsonObject &args, const std::optional<QJsonObject> &element);
// "Let <chat> click and type on <host>?"
QString driveQuestion(const QString &chatName, const std::optional<QUrl> &url);
// "<chat> wants to open <site>", or "... wants to go back to <site>" for "back".
QString openQuestion(const QString &op, const QString &site, const QString &chatName);
// The line of an approval before an act: "<chat> wants to click “Save”".
QString approvalQuestion(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element,
                         const QString &chatName);
// The activity while the act runs: "Clicking “Save”".
QString doingWords(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element);
// The act's log line: "Click “Save”".
QString actionWords(const QString &op, const QJsonObject &args, const std::optional<QJsonObject> &element);
// The agent's reason on one line, at most 300 characters ("…" when cut).
QString cleanWhy(const std::optional<QString> &why);
// "4:59 left", counting down from 300 seconds after `asked`, rounded up to the second.
QString askTimeLeft(Date asked, Date now);

} // namespace agent_wording
