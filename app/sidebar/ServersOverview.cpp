/*
 * Filters the app's server groups and turns them into plain maps for the page's tiles. Nothing is
 * cached: groups() runs the filter afresh for each read, and both groupsVariant() and empty()
 * start from it. Since changed() is what tells readers to read again, whatever the result depends
 * on has to end in that signal: the store's servers, the tag filter, the search text and the app
 * itself. The static functions hold the filter rules and need no app.
 */
#include "app/sidebar/ServersOverview.h"

#include "app/model/AppModel.h"
#include "app/model/InboxBookkeeping.h"
#include "app/sidebar/ServerTileContent.h"
#include "core/Json.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>

ServersOverview::ServersOverview(QObject *parent) : QObject(parent) {}

AppModel *ServersOverview::app() const
{
    return m_app;
}

void ServersOverview::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    // An earlier app that lives on would otherwise keep making the page read its groups again.
    for (const auto &link : std::as_const(m_watch))
        disconnect(link);
    m_watch.clear();
    m_app = app;
    if (app) {
        m_watch << connect(&app->store(), &ServerStore::serversChanged, this, &ServersOverview::changed);
        m_watch << connect(app, &AppModel::tagFilterChanged, this, &ServersOverview::changed);
    }
    Q_EMIT appChanged();
    Q_EMIT changed();
}

// The comparison is exact, so a change of letter case alone still emits both signals, though the
// same servers match.
void ServersOverview::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
    Q_EMIT changed();
}

// The text has to occur whole within one field: "WEB" passes a server named "web-1", but "web
// prod" does not pass one named "web" with the tag "prod".
bool ServersOverview::matchesSearch(const Server &server, const QString &search)
{
    if (search.isEmpty())
        return true;
    if (server.name.contains(search, Qt::CaseInsensitive) || server.host.contains(search, Qt::CaseInsensitive))
        return true;
    for (const QString &tag : server.tags())
        if (tag.contains(search, Qt::CaseInsensitive))
            return true;
    return false;
}

// Both filters must pass, and no tag filter lets every server through to the search. With the
// filter "x" and no search, a group of a1 (tagged x) and a2 keeps a1, and a group without that tag
// goes.
QList<ServerGroup> ServersOverview::visibleGroups(const QList<ServerGroup> &groups, const std::optional<QString> &tagFilter,
                                                  const QString &search)
{
    QList<ServerGroup> out;
    for (const ServerGroup &group : groups) {
        ServerGroup kept{group.name, {}};
        for (const Server &server : group.servers)
            if ((!tagFilter || server.hasTag(*tagFilter)) && matchesSearch(server, search))
                kept.servers << server;
        if (!kept.servers.isEmpty())
            out << kept;
    }
    return out;
}

QString ServersOverview::groupTitle(const QString &name)
{
    return name.isEmpty() ? QCoreApplication::translate("ServersOverview", "Servers") : name;
}

QList<ServerGroup> ServersOverview::groups() const
{
    if (!m_app)
        return {};
    return visibleGroups(m_app->serverGroups(), m_app->tagFilter(), m_search);
}

QVariantList ServersOverview::groupsVariant() const
{
    QVariantList out;
    for (const ServerGroup &group : groups()) {
        QVariantList tiles;
        for (const Server &server : group.servers)
            tiles << QVariantMap{{QStringLiteral("id"), uuidText(server.id)},
                                 {QStringLiteral("name"), server.name},
                                 {QStringLiteral("address"), ServerTileContent::addressLine(server)},
                                 {QStringLiteral("system"), ServerTileContent::systemLine(server).value_or(QString())},
                                 {QStringLiteral("label"), ServerTileContent::accessibilityLabel(server)},
                                 {QStringLiteral("infoLabel"), ServerTileContent::infoLabel(server)}};
        out << QVariantMap{{QStringLiteral("name"), group.name},
                           {QStringLiteral("title"), groupTitle(group.name)},
                           {QStringLiteral("servers"), tiles}};
    }
    return out;
}

QStringList ServersOverview::tags() const
{
    return m_app ? allServerTags(m_app->store().servers()) : QStringList{};
}
