/*
 * Builds the desktop notification for a push in one of three ways: fixed text when it could not be
 * opened, the message as it stands for a key request, and otherwise a message whose title goes
 * through rename. The names table is just read, and the server id that rename finds also picks the
 * thread.
 */
#include "core/push/PushRewrite.h"

#include "core/Json.h"

#include <QCoreApplication>

namespace PushRewrite {

QString unopenedTitle()
{
    return QCoreApplication::translate("PushRewrite", "Vantle");
}

QString unopenedBody()
{
    return QCoreApplication::translate("PushRewrite", "Something on one of your servers needs you.");
}

std::pair<QString, std::optional<QUuid>> rename(const QString &title, const std::optional<QString> &server,
                                                const QJsonObject &names)
{
    if (!server || server->isEmpty())
        return {title, std::nullopt};
    // With hostname "box1" and name "Home", the title "box1: Build done" becomes "Home: Build
    // done". A title without that start is kept, but the id is still returned.
    const auto renamed = [&title](const QJsonObject &entry, const QUuid &id) -> std::pair<QString, std::optional<QUuid>> {
        const QString name = entry.value(QStringLiteral("name")).toString();
        const QString prefix = entry.value(QStringLiteral("hostname")).toString() + QStringLiteral(": ");
        return {title.startsWith(prefix) ? name + QStringLiteral(": ") + title.mid(prefix.size()) : title, id};
    };
    // A daemon that knows this device's id of the server names the server by it; an older one
    // only by its host name, which two servers on one host share (the first in the table wins).
    const QUuid named = QUuid::fromString(*server);
    if (!named.isNull()) {
        for (auto it = names.begin(); it != names.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            // Keys are compared as parsed ids, so letter case in the text makes no difference.
            if (QUuid::fromString(it.key()) == named && entry.value(QStringLiteral("name")).isString())
                return renamed(entry, named);
        }
        // An unknown id does not fall back to the host name search.
        return {title, std::nullopt};
    }
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QUuid id = QUuid::fromString(it.key());
        if (id.isNull() || entry.value(QStringLiteral("hostname")).toString() != *server
            || !entry.value(QStringLiteral("name")).isString())
            continue;
        return renamed(entry, id);
    }
    return {title, std::nullopt};
}

DesktopNotification notification(const std::optional<PushCrypto::Message> &opened, const QJsonObject &names, bool quiet)
{
    DesktopNotification out;
    // Set before the branches, so muting applies to all three kinds of notification.
    out.quiet = quiet;
    if (!opened) {
        out.title = unopenedTitle();
        out.body = unopenedBody();
        return out;
    }
    const PushCrypto::Message &m = *opened;
    // A key request without a request id falls through and is shown like a chat push.
    if (m.kind && *m.kind == PushCrypto::Message::keyRequest() && m.requestID) {
        out.title = m.title;
        out.body = m.body;
        out.userInfo.insert(QStringLiteral("kind"), *m.kind);
        out.userInfo.insert(QStringLiteral("request_id"), *m.requestID);
        out.thread = QStringLiteral("key-requests");
        return out;
    }
    const auto [title, serverID] = rename(m.title, m.server, names);
    out.title = title;
    out.body = m.body;
    if (m.sessionID)
        out.userInfo.insert(QStringLiteral("session_id"), *m.sessionID);
    // The id is preferred, so pushes that name one server by id and by host name share a thread.
    // An unknown server is grouped under the text the push gave.
    if (serverID)
        out.thread = uuidText(*serverID);
    else if (m.server)
        out.thread = *m.server;
    return out;
}

} // namespace PushRewrite
