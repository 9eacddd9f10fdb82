/*
 * Turns a notification's user info into what it opens, trying a key request first and then a chat.
 */
#include "app/model/NotificationOpening.h"

#include "core/push/PushKinds.h"

std::optional<NotificationOpening> NotificationOpening::from(const QHash<QString, QString> &userInfo)
{
    const auto kind = userInfo.constFind(QStringLiteral("kind"));
    const auto request = userInfo.constFind(QStringLiteral("request_id"));
    // A key request without its id falls through to the chat id.
    if (kind != userInfo.constEnd() && *kind == PushKinds::keyRequest() && request != userInfo.constEnd())
        return keyRequest(*request);
    if (const auto chat = userInfo.constFind(QStringLiteral("session_id")); chat != userInfo.constEnd())
        return session(*chat);
    return std::nullopt;
}
