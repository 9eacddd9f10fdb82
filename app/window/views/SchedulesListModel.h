#pragma once

// The schedules page of the Settings window for QML: every saved server's daemon-side schedules,
// server by server in the sidebar's order, each server's under a row with its name, each
// schedule's row with what the schedule row shows.

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppModel;
class ConnectionsWatcher;

class SchedulesListModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // {kind: "server", serverID, serverName}, or {kind: "schedule", serverID, serverName, id, name,
    // symbol, subtitle, failed, enabled}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit SchedulesListModel(QObject *parent = nullptr);
    ~SchedulesListModel() override;

    QVariantList rows() const { return m_rows; }
    // The rows of an app model now.
    static QVariantList rowsOf(AppModel &app);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    void refresh();

    AppModel *m_app = nullptr;
    ConnectionsWatcher *m_watcher = nullptr;
    QVariantList m_rows;
};
