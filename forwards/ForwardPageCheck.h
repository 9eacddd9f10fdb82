#pragma once

// Whether a web page answers at a running forward's address before the browser is sent there:
// a browser sent to a forward whose far end has no web server shows only that the connection
// closed, which says nothing of why. One HEAD request goes through the forward; any HTTP answer
// (an error status, a certificate of the server's own) is a page that answers.

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct SavedForward;

namespace ForwardPageCheck {

// The sentence that says no page answers at `url` (the forward's local address), naming the
// forward's far end on `serverName`; none when a page answers within `limit`.
QCoro::Task<std::optional<QString>> unanswered(QUrl url, SavedForward forward, QString serverName,
                                               std::chrono::milliseconds limit = std::chrono::seconds(5));

// That sentence: the far end's port on the server (or the host it reaches through it) sent no
// web page.
QString unansweredText(const SavedForward &forward, const QString &serverName);

} // namespace ForwardPageCheck
