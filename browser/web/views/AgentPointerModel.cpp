/*
 * Tells a view whether to draw the agent's pointer over a tab, where, and in what shape. The
 * getters look the item up in the app when read, so no chat or server ID is cached and a new item
 * ID needs no more than the changed signal. watch() forwards agent activity and item store changes
 * as that one signal. The sizing helpers are static and need no app.
 */
#include "browser/web/views/AgentPointerModel.h"

#include "app/model/AppModel.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "core/Json.h"
#include "servers/views/EngineApp.h"

#include <cmath>

namespace {
// The arrow on its 14 by 21 design grid.
constexpr double gridWidth = 14;
constexpr double gridHeight = 21;
// The points run in order around the edge from the tip at (0, 0); the side from the last point
// back to the tip is not listed.
const QPointF outline[] = {{0, 0}, {0, 17}, {4.2, 13.2}, {7.2, 20}, {10, 18.8}, {7.1, 12.2}, {13, 12.2}};
} // namespace

AgentPointerModel::AgentPointerModel(QObject *parent) : QObject(parent) {}

void AgentPointerModel::componentComplete()
{
    watch();
    Q_EMIT changed();
}

void AgentPointerModel::setApp(AppModel *app)
{
    m_app = app;
    watch();
    Q_EMIT changed();
}

QString AgentPointerModel::itemID() const
{
    return m_itemID.isNull() ? QString() : uuidText(m_itemID);
}

void AgentPointerModel::setItemID(const QString &id)
{
    const QUuid item(id);
    if (item == m_itemID)
        return;
    m_itemID = item;
    Q_EMIT changed();
}

void AgentPointerModel::watch()
{
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
    if (!m_app)
        m_app = EngineApp::of(this);
    if (!m_app)
        return;
    m_watches << connect(&m_app->browserAgent(), &BrowserAgent::activityChanged, this, &AgentPointerModel::changed)
              << connect(&m_app->browserItems(), &BrowserItemStore::itemsChanged, this, &AgentPointerModel::changed);
}

bool AgentPointerModel::shown() const
{
    // Being driven is not enough, as a tab may have no pointer yet. point() then falls back to (0,
    // 0), so only shown() tells whether the point means anything.
    return m_app && m_app->browserAgent().driving().contains(m_itemID) && m_app->browserAgent().pointers().contains(m_itemID);
}

QPointF AgentPointerModel::point() const
{
    return m_app ? m_app->browserAgent().pointers().value(m_itemID) : QPointF();
}

QString AgentPointerModel::chatID() const
{
    const auto item = m_app && !m_itemID.isNull() ? m_app->browserItems().item(m_itemID) : std::nullopt;
    return item && item->fromChat ? *item->fromChat : QString();
}

QString AgentPointerModel::serverID() const
{
    const auto item = m_app && !m_itemID.isNull() ? m_app->browserItems().item(m_itemID) : std::nullopt;
    return item ? uuidText(item->serverID) : QString();
}

QVariantList AgentPointerModel::arrow() const
{
    QVariantList out;
    for (const QPointF &p : arrowOutline(gridWidth, gridHeight))
        out << QVariantMap{{"x", p.x()}, {"y", p.y()}};
    return out;
}

int AgentPointerModel::devicePixels(double displayScale, int spriteSize)
{
    // A sprite without a size draws at one device pixel a sprite pixel.
    if (spriteSize <= 0)
        return 1;
    // At scale 2 a 16-pixel sprite gives 40 / 16 = 2.5, which lround takes away from zero to 3; at
    // scale 1 it gives 1.25 and so 1. Results below 2, including 0 for a very large sprite, become
    // 1.
    const long n = std::lround(displayScale * 20 / spriteSize);
    return n >= 2 ? int(n) : 1;
}

QList<QPointF> AgentPointerModel::arrowOutline(double width, double height)
{
    const double sx = width / gridWidth;
    const double sy = height / gridHeight;
    QList<QPointF> out;
    for (const QPointF &p : outline)
        out << QPointF(p.x() * sx, p.y() * sy);
    return out;
}
