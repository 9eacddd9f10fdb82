/*
 * Turns traffic-log entries into JSON and back, shortens a message to its preview, and works out
 * which end of a connection sent it. The sending server and chat are optional in both directions.
 * An entry lacking either can still be traced by its titles, though less surely.
 */
#include "chat/connections/RelayRecords.h"

#include "core/Json.h"

RelayTraffic RelayTraffic::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "traffic entry");
    RelayTraffic t;
    t.messageID = json::required<QString>(o, "messageID");
    t.at = json::required<Date>(o, "at");
    t.fromTitle = json::required<QString>(o, "fromTitle");
    t.toTitle = json::required<QString>(o, "toTitle");
    t.preview = json::required<QString>(o, "preview");
    t.status = json::required<QString>(o, "status");
    t.fromServerID = json::optional<QUuid>(o, "fromServerID");
    t.fromSessionID = json::optional<QString>(o, "fromSessionID");
    return t;
}

QJsonObject RelayTraffic::toJson() const
{
    QJsonObject o;
    json::put(o, "messageID", messageID);
    json::put(o, "at", at);
    json::put(o, "fromTitle", fromTitle);
    json::put(o, "toTitle", toTitle);
    json::put(o, "preview", preview);
    json::put(o, "status", status);
    json::put(o, "fromServerID", fromServerID);
    json::put(o, "fromSessionID", fromSessionID);
    return o;
}

QString RelayTraffic::previewOf(const QString &text, qsizetype attachments)
{
    // Empty lines are skipped, so "\n\nHello\nworld" gives "Hello", while a line of spaces counts
    // as text. With no text and no attachments the preview is empty.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString source;
    if (!lines.isEmpty())
        source = lines.first();
    else if (attachments > 0)
        source = QString::number(attachments) + (attachments == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    return source.left(140);
}

std::optional<ChatConnection::End> RelayTraffic::sender(const ChatConnection &connection) const
{
    if (fromServerID && fromSessionID) {
        if (const auto ends = connection.ends(*fromServerID, *fromSessionID))
            return ends->first;
        // IDs that fit neither end settle the matter; titles aren't tried, as they could name the
        // wrong chat.
        return std::nullopt;
    }
    const bool aFrom = connection.a.title == fromTitle, bFrom = connection.b.title == fromTitle;
    // Exactly one end bears the sender's title, so it is the sender.
    if (aFrom != bFrom)
        return aFrom ? connection.a : connection.b;
    if (aFrom && bFrom)
        return std::nullopt;
    const bool aTo = connection.a.title == toTitle, bTo = connection.b.title == toTitle;
    // Neither end bears the sender's title, perhaps after a rename, so the receiver's title
    // decides if it fits just one end. With ends "Plan" and "Build", an entry from "Old" to
    // "Build" came from "Plan".
    if (aTo == bTo)
        return std::nullopt;
    const ChatConnection::End &match = aTo ? connection.a : connection.b;
    if (!(connection.a == match))
        return connection.a;
    if (!(connection.b == match))
        return connection.b;
    return std::nullopt;
}
