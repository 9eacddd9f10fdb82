/*
 * Works out which top bar buttons fit the current width, leaving the rest for the More button, and
 * passes the view's string commands on to the app model. The lists are not stored but computed at
 * each read from the width and the servers' tags, so a change of app, servers or width emits
 * changed() to have them read again. Without an app the commands do nothing.
 */
#include "app/sidebar/SidebarTopBar.h"

#include "app/model/AppModel.h"
#include "app/model/NotificationMute.h"
#include "servers/ServerStore.h"

SidebarTopBar::SidebarTopBar(QObject *parent) : QObject(parent) {}

AppModel *SidebarTopBar::app() const
{
    return m_app;
}

void SidebarTopBar::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    // Without this, server changes in the previous app would still emit changed() here.
    disconnect(m_watch);
    m_app = app;
    if (app)
        m_watch = connect(&app->store(), &ServerStore::serversChanged, this, &SidebarTopBar::changed);
    Q_EMIT appChanged();
    Q_EMIT changed();
}

void SidebarTopBar::setWidth(double width)
{
    // qFuzzyCompare is relative to its arguments and does not work against 0, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(m_width + 1, width + 1))
        return;
    m_width = width;
    Q_EMIT widthChanged();
    Q_EMIT changed();
}

QList<SidebarTopBar::Item> SidebarTopBar::fittingItems(bool hasTags, double width)
{
    QList<Item> items{Item::compose, Item::addServer, Item::bell, Item::keys, Item::servers};
    const int t = hasTags ? 1 : 0;
    // Drops items in this order until the rest fit; from then on the count stays the same, so the
    // later tests drop nothing. With all five items and the tag filter, the first test needs 7
    // slots, 6 gaps and the padding on both sides. A very narrow bar loses all five.
    for (Item dropped : {Item::bell, Item::servers, Item::keys, Item::addServer, Item::compose}) {
        const auto n = double(items.size());
        // One slot more than the items and the tag filter: the More button's.
        const double needed = (n + 1 + t) * slot + (n + t) * spacing + 2 * padding;
        if (needed > width)
            items.removeOne(dropped);
    }
    return items;
}

QList<SidebarTopBar::Item> SidebarTopBar::overflowItems(const QList<Item> &fitting)
{
    // Gives the bar's own order, not the order of dropping.
    QList<Item> out;
    for (Item item : {Item::compose, Item::addServer, Item::bell, Item::keys, Item::servers})
        if (!fitting.contains(item))
            out << item;
    return out;
}

QString SidebarTopBar::name(Item item)
{
    switch (item) {
    case Item::compose:
        return QStringLiteral("compose");
    case Item::addServer:
        return QStringLiteral("addServer");
    case Item::bell:
        return QStringLiteral("bell");
    case Item::keys:
        return QStringLiteral("keys");
    case Item::servers:
        return QStringLiteral("servers");
    }
    return {};
}

bool SidebarTopBar::hasTags() const
{
    return m_app && !allServerTags(m_app->store().servers()).isEmpty();
}

QStringList SidebarTopBar::shown() const
{
    QStringList out;
    for (Item item : fittingItems(hasTags(), m_width))
        out << name(item);
    return out;
}

QStringList SidebarTopBar::hidden() const
{
    QStringList out;
    for (Item item : overflowItems(fittingItems(hasTags(), m_width)))
        out << name(item);
    return out;
}

NotificationMute *SidebarTopBar::mute() const
{
    return m_app ? &m_app->mute() : nullptr;
}

bool SidebarTopBar::composeEnabled() const
{
    return m_app && !m_app->store().servers().isEmpty();
}

void SidebarTopBar::startNew(const QString &thing)
{
    // Needs at least one server, unlike showPage(); a name not listed below does nothing.
    if (!m_app || !composeEnabled())
        return;
    if (thing == QLatin1String("chat"))
        m_app->startNew(AppModel::NewThing::chat);
    else if (thing == QLatin1String("terminal"))
        m_app->startNew(AppModel::NewThing::terminal);
    else if (thing == QLatin1String("files"))
        m_app->startNew(AppModel::NewThing::files);
}

void SidebarTopBar::showPage(const QString &page)
{
    if (!m_app)
        return;
    if (page == QLatin1String("keys"))
        m_app->showPage(AppModel::Page::keys);
    else if (page == QLatin1String("servers"))
        m_app->showPage(AppModel::Page::servers);
}
