/*
 * Derives the text shown for a browser entry and turns the entry to and from JSON. The kind is
 * stored as an object holding either `web` with a `url` or `document` with a `path`, and fromJson
 * refuses neither or both before it reads the inner object. Elsewhere the optional url inside the
 * kind settles which case applies.
 */
#include "browser/BrowserItem.h"

#include "browser/BrowserAddress.h"
#include "core/Json.h"

#include <QCoreApplication>

#include <algorithm>

QString BrowserItem::title() const
{
    if (kind.isWeb()) {
        if (kind.url->toString() == QLatin1String("about:blank"))
            return QCoreApplication::translate("BrowserItem", "New Tab");
        // Blank titles do not count; a line break is not blank here.
        if (pageTitle && std::any_of(pageTitle->cbegin(), pageTitle->cend(), [](QChar c) {
                return !c.isSpace() || c == QLatin1Char('\n') || c == QLatin1Char('\r');
            }))
            return *pageTitle;
        return browser::hostAndPort(*kind.url);
    }
    // Empty parts are skipped so that a trailing slash does not hide the name: "/srv/docs/" gives
    // "docs". A path of "/" or an empty one has no parts left and is shown as it is.
    const auto parts = kind.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? kind.path : parts.last();
}

BrowserItem BrowserItem::fromJson(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "browser entry");
    BrowserItem item;
    item.id = json::required<QUuid>(o, "id");
    item.serverID = json::required<QUuid>(o, "serverID");
    const QJsonObject kind = json::required<QJsonObject>(o, "kind");
    const bool document = kind.contains(QStringLiteral("document"));
    const bool web = kind.contains(QStringLiteral("web"));
    // Equal flags mean both keys or neither. Further keys in the object are not counted.
    if (document == web)
        json::fail(QStringLiteral("Invalid number of keys found, expected one."));
    if (web) {
        const QUrl url(json::required<QString>(json::read<QJsonObject>(kind.value(QStringLiteral("web")), "web"), "url"));
        // An empty string is refused here too, as QUrl does not count an empty address as valid.
        if (!url.isValid())
            json::fail(QStringLiteral("an address that is not valid"));
        item.kind = Kind::web(url);
    } else {
        item.kind = Kind::document(
            json::required<QString>(json::read<QJsonObject>(kind.value(QStringLiteral("document")), "document"), "path"));
    }
    item.createdAt = json::required<Date>(o, "createdAt");
    item.fromChat = json::optional<QString>(o, "fromChat");
    item.pageTitle = json::optional<QString>(o, "pageTitle");
    item.openingID = json::optional<QString>(o, "openingID");
    return item;
}

QJsonObject BrowserItem::toJson() const
{
    QJsonObject o;
    json::put(o, "id", id);
    json::put(o, "serverID", serverID);
    if (kind.isWeb())
        o.insert(
            QStringLiteral("kind"),
            QJsonObject{{QStringLiteral("web"), QJsonObject{{QStringLiteral("url"), kind.url->toString(QUrl::FullyEncoded)}}}});
    else
        o.insert(QStringLiteral("kind"),
                 QJsonObject{{QStringLiteral("document"), QJsonObject{{QStringLiteral("path"), kind.path}}}});
    json::put(o, "createdAt", createdAt);
    json::put(o, "fromChat", fromChat);
    json::put(o, "pageTitle", pageTitle);
    json::put(o, "openingID", openingID);
    return o;
}

void BrowserItem::setAddress(const std::optional<QUrl> &url, const std::optional<QString> &title)
{
    if (url && kind.isWeb())
        kind.url = *url;
    // None leaves the old title in place, so this can replace a title but not clear it.
    if (title)
        pageTitle = *title;
}
