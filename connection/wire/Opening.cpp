/*
 * Reads openings from the daemon's JSON and builds the parameter objects of the requests about
 * them. Reading one opening is strict and throws on an unknown kind, while reading the list
 * catches that error for each entry, so a bad entry costs only itself. The words for the kinds
 * stand in two places, kindText for writing and the comparisons in Opening::fromJson for reading,
 * and a new kind needs both.
 */
#include "connection/wire/Opening.h"

Q_LOGGING_CATEGORY(lcOpenings, "openings")

QString Opening::kindText(Kind kind)
{
    switch (kind) {
    case Kind::web:
        return QStringLiteral("web");
    case Kind::document:
        return QStringLiteral("document");
    case Kind::files:
        return QStringLiteral("files");
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return QStringLiteral("web");
}

Opening Opening::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    Opening opening;
    opening.id = o.required<QString>("id");
    opening.sessionId = o.optional<QString>("sessionId");
    const QString kind = o.required<QString>("kind");
    // The match is exact and case-sensitive: "web" reads, "Web" fails.
    if (kind == QLatin1String("web"))
        opening.kind = Kind::web;
    else if (kind == QLatin1String("document"))
        opening.kind = Kind::document;
    else if (kind == QLatin1String("files"))
        opening.kind = Kind::files;
    else
        path.member("kind").fail(QStringLiteral("an opening kind other than web, document or files"));
    opening.url = o.optional<QString>("url");
    opening.path = o.optional<QString>("path");
    opening.title = o.optional<QString>("title");
    opening.position = o.required<qint64>("position");
    return opening;
}

OpeningList OpeningList::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    const QJsonValue member = o.member(QLatin1StringView("openings"));
    // Checked outside the loop's try, so a missing or null list fails the whole reply. An empty
    // array is a valid list with nothing skipped.
    if (member.isUndefined() || member.isNull())
        path.member("openings").fail(QStringLiteral("missing"));
    const DaemonPath listPath = path.member("openings");
    const QJsonArray items = daemonjson::array(member, listPath);
    OpeningList list;
    for (qsizetype i = 0; i < items.size(); ++i) {
        try {
            // The append happens only after the entry has been read, so a failure leaves no
            // half-filled opening behind. Three entries whose second has an unknown kind give two
            // openings and `skipped` 1.
            list.openings.append(Opening::fromJson(items.at(i), listPath.element(i)));
        } catch (const DecodeError &) {
            // One unreadable opening (a newer kind, say) does not hide the others.
            ++list.skipped;
        }
    }
    // Logged once after the loop with the total, not once for each entry.
    if (list.skipped > 0)
        qCCritical(lcOpenings, "openings: passed over %ld this app can't read", long(list.skipped));
    return list;
}

QJsonObject OpeningParams::All::toJson() const
{
    return DaemonObjectWriter().put("all", all).object();
}

QJsonObject OpeningParams::Add::toJson() const
{
    // The kind crosses as its word, one of those Opening::fromJson accepts.
    return DaemonObjectWriter()
        .put("sessionId", sessionId)
        .put("kind", Opening::kindText(kind))
        .put("url", url)
        .put("path", path)
        .put("title", title)
        .object();
}

QJsonObject OpeningParams::Update::toJson() const
{
    return DaemonObjectWriter()
        .put("sessionId", sessionId)
        .put("id", id)
        .put("url", url)
        .put("path", path)
        .put("title", title)
        .object();
}

QJsonObject OpeningParams::ID::toJson() const
{
    return DaemonObjectWriter().put("sessionId", sessionId).put("id", id).object();
}

QJsonObject OpeningParams::Reorder::toJson() const
{
    return DaemonObjectWriter().put("sessionId", sessionId).put("ids", ids).object();
}

OpeningReply OpeningReply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return OpeningReply{o.required<Opening>("opening")};
}
