#include "app/window/views/SchedulesListModel.h"

#include "app/model/AppModel.h"
#include "app/model/InboxBookkeeping.h"
#include "app/sidebar/ScheduleRowContent.h"
#include "app/window/ConnectionsWatcher.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "daemon/ServerConnection.h"
#include "servers/views/EngineApp.h"

SchedulesListModel::SchedulesListModel(QObject *parent) : QObject(parent) {}

SchedulesListModel::~SchedulesListModel() = default;

void SchedulesListModel::componentComplete()
{
    m_app = EngineApp::of(this);
    if (!m_app)
        return;
    m_watcher = new ConnectionsWatcher(*m_app, this);
    connect(m_watcher, &ConnectionsWatcher::changed, this, &SchedulesListModel::refresh);
    refresh();
}

QVariantList SchedulesListModel::rowsOf(AppModel &app)
{
    QVariantList rows;
    const Date now = Clock::current().now();
    for (const ServerGroup &group : app.serverGroups()) {
        for (const Server &server : group.servers) {
            const auto found = app.connections().constFind(server.id);
            if (found == app.connections().constEnd() || !*found || (*found)->schedules().isEmpty())
                continue;
            rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("server")},
                                    {QStringLiteral("serverID"), uuidText(server.id)},
                                    {QStringLiteral("serverName"), server.name}});
            for (const ScheduleInfo &schedule : (*found)->schedules())
                rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("schedule")},
                                        {QStringLiteral("serverID"), uuidText(server.id)},
                                        {QStringLiteral("serverName"), server.name},
                                        {QStringLiteral("id"), schedule.id},
                                        {QStringLiteral("name"), schedule.name},
                                        {QStringLiteral("symbol"), ScheduleRowContent::symbol(schedule)},
                                        {QStringLiteral("subtitle"), ScheduleRowContent::subtitle(schedule, now)},
                                        {QStringLiteral("failed"), ScheduleRowContent::failed(schedule)},
                                        {QStringLiteral("enabled"), schedule.enabled}});
        }
    }
    return rows;
}

void SchedulesListModel::refresh()
{
    if (!m_app)
        return;
    QVariantList rows = rowsOf(*m_app);
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    Q_EMIT changed();
}
