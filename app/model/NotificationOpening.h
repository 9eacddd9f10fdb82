#pragma once

// What a clicked notification opens: another device's request for an SSH key, or a chat. Built
// from the notification's user info ("kind", "request_id", "session_id"); nothing without them.

#include <QHash>
#include <QString>

#include <optional>

struct NotificationOpening {
    enum class Kind { keyRequest, session };
    Kind kind = Kind::session;
    QString id; // the request id, or the chat id

    static NotificationOpening keyRequest(QString requestID) { return {Kind::keyRequest, std::move(requestID)}; }
    static NotificationOpening session(QString chatID) { return {Kind::session, std::move(chatID)}; }
    // A key request when "kind" is the key-request kind and "request_id" is given; else the chat
    // of "session_id"; else none.
    static std::optional<NotificationOpening> from(const QHash<QString, QString> &userInfo);

    bool operator==(const NotificationOpening &) const = default;
};
