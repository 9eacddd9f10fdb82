/*
 * Converts connections and their ends to and from JSON, works out expiry dates, and answers which
 * end of a connection a given chat is. Reading and writing are paired by key name, so a renamed or
 * added field has to change in both fromJson() and toJson(). Ends are returned as copies, so
 * changing a result leaves the connection as it was.
 */
#include "chat/connections/ChatConnection.h"

#include "core/Json.h"

namespace {

// The relay keys of an end: {"seal", "sign"}, both texts.
RelayKeys keysFrom(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "relay keys");
    return RelayKeys{json::required<QString>(o, "seal"), json::required<QString>(o, "sign")};
}

} // namespace

QString ChatConnection::linkIdOf(const QString &id)
{
    // QUuid reads a UUID in either letter case, with or without braces, so those forms all come
    // out as one text. A text it can't parse gives a null UUID and is returned unchanged.
    const QUuid uuid(id);
    return uuid.isNull() ? id : uuidText(uuid);
}

ChatConnection::End ChatConnection::End::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "connection end");
    End end;
    end.serverID = json::required<QUuid>(o, "serverId");
    end.sessionID = json::required<QString>(o, "sessionId");
    end.title = json::required<QString>(o, "title");
    // An absent key and an explicit null both mean no relay keys; any other value goes through
    // keysFrom(), which requires both texts. toJson() leaves the key out when there are none.
    if (const QJsonValue keys = o.value(QLatin1String("relayKeys")); !keys.isUndefined() && !keys.isNull())
        end.relayKeys = keysFrom(keys);
    return end;
}

QJsonObject ChatConnection::End::toJson() const
{
    QJsonObject o;
    json::put(o, "serverId", serverID);
    json::put(o, "sessionId", sessionID);
    json::put(o, "title", title);
    if (relayKeys)
        o.insert(QStringLiteral("relayKeys"),
                 QJsonObject{{QStringLiteral("seal"), relayKeys->seal}, {QStringLiteral("sign"), relayKeys->sign}});
    return o;
}

QString ChatConnection::durationText(Duration duration)
{
    switch (duration) {
    case Duration::hour:
        return QStringLiteral("hour");
    case Duration::day:
        return QStringLiteral("day");
    case Duration::untilRemoved:
        break;
    }
    return QStringLiteral("untilRemoved");
}

std::optional<ChatConnection::Duration> ChatConnection::durationFromText(const QString &text)
{
    // Searches by way of durationText(), so the two directions can't disagree on a name. The match
    // is exact: "day" is found, "Day" is not. A new enumerator has to be added to this list as
    // well, or its text won't be read back.
    for (Duration d : {Duration::untilRemoved, Duration::hour, Duration::day})
        if (durationText(d) == text)
            return d;
    return std::nullopt;
}

std::optional<Date> ChatConnection::expiry(Duration duration, const Date &now)
{
    switch (duration) {
    case Duration::hour:
        return now.addingSeconds(3600);
    case Duration::day:
        // A day is a flat 24 hours, not a calendar day, so the local hour of expiry can differ
        // across a clock change.
        return now.addingSeconds(86400);
    case Duration::untilRemoved:
        break;
    }
    // No date means no end: isLive() takes a missing expiry as not yet passed.
    return std::nullopt;
}

ChatConnection ChatConnection::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "chat connection");
    ChatConnection c;
    c.id = json::required<QString>(o, "id");
    c.a = End::fromJson(o.value(QLatin1String("a")));
    c.b = End::fromJson(o.value(QLatin1String("b")));
    c.aSends = json::required<bool>(o, "aSends");
    c.bSends = json::required<bool>(o, "bSends");
    c.images = json::required<bool>(o, "images");
    c.files = json::required<bool>(o, "files");
    c.ask = json::required<bool>(o, "ask");
    c.expiresAt = json::optional<Date>(o, "expiresAt");
    c.paused = json::required<bool>(o, "paused");
    // Three states are kept apart here: true, false and not given.
    c.relayOff = json::optional<bool>(o, "relayOff");
    c.createdAt = json::required<Date>(o, "createdAt");
    c.updatedAt = json::required<Date>(o, "updatedAt");
    return c;
}

QJsonObject ChatConnection::toJson() const
{
    QJsonObject o;
    json::put(o, "id", id);
    o.insert(QStringLiteral("a"), a.toJson());
    o.insert(QStringLiteral("b"), b.toJson());
    json::put(o, "aSends", aSends);
    json::put(o, "bSends", bSends);
    json::put(o, "images", images);
    json::put(o, "files", files);
    json::put(o, "ask", ask);
    json::put(o, "expiresAt", expiresAt);
    json::put(o, "paused", paused);
    json::put(o, "relayOff", relayOff);
    json::put(o, "createdAt", createdAt);
    json::put(o, "updatedAt", updatedAt);
    return o;
}

std::optional<std::pair<ChatConnection::End, ChatConnection::End>> ChatConnection::ends(const QUuid &serverID,
                                                                                        const QString &sessionID) const
{
    // When both ends are the same chat, the result is (a, b); farEnd() returns nothing for that
    // case.
    if (a.is(serverID, sessionID))
        return std::pair{a, b};
    if (b.is(serverID, sessionID))
        return std::pair{b, a};
    return std::nullopt;
}

std::optional<ChatConnection::End> ChatConnection::farEnd(const std::optional<QUuid> &serverID,
                                                          const std::optional<QString> &sessionID) const
{
    const auto isChat = [&](const End &end) {
        return serverID && sessionID && end.serverID == *serverID && end.sessionID == *sessionID;
    };
    const bool aIs = isChat(a);
    const bool bIs = isChat(b);
    // Equal answers mean that both ends or neither are the chat, so there is no single other end.
    // If just a matches, the result is b; if just b matches, it is a. A missing server or session
    // id makes both answers false and ends here too.
    if (aIs == bIs)
        return std::nullopt;
    return aIs ? b : a;
}
