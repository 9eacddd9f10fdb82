#pragma once

// How often a text came to a chat as a message from its linked chat, read from the daemon's
// history over a test's control line.

#include "DaemonControlLine.h"

#include <QJsonArray>
#include <QJsonObject>

namespace testing_support {

inline int peerArrivals(ControlLine &line, const QString &chat, const QString &text)
{
    const QJsonObject history = line.call(QStringLiteral("session.history"), {{"session_id", chat}, {"limit", 500}});
    int n = 0;
    for (const QJsonValue &stored : history.value("events").toArray()) {
        const QJsonObject event = stored.toObject().value("event").toObject();
        if (event.value("type") == QLatin1String("user_message") && event.value("source") == QLatin1String("peer")
            && event.value("content").toArray().first().toObject().value("text").toString() == text)
            ++n;
    }
    return n;
}

} // namespace testing_support
