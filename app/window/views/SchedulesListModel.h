#pragma once

// The schedules page of the Settings window for QML: every saved server's daemon-side schedules,
// server by server in the sidebar's order, each server's under a row with its name, each
// schedule's row with what the schedule row shows; and the sheet that edits a schedule's model
// and effort, opened from its row (a chat's repeat is edited in its chat).

#include "app/window/ScheduleOptionsEditor.h"

#include <QObject>
#include <QPointer>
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
    // symbol, subtitle, failed, enabled, editable}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The open editor's model; null while no sheet is open.
    Q_PROPERTY(ScheduleOptionsEditor *editor READ editor NOTIFY editorChanged)

public:
    explicit SchedulesListModel(QObject *parent = nullptr);
    ~SchedulesListModel() override;

    QVariantList rows() const { return m_rows; }
    // The rows of an app model now.
    static QVariantList rowsOf(AppModel &app);

    ScheduleOptionsEditor *editor() const { return m_editor; }
    // Opens the sheet for a schedule the server's daemon lists; nothing for one it no longer does.
    Q_INVOKABLE void edit(const QString &serverID, const QString &scheduleID);
    Q_INVOKABLE void closeEditor();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void editorChanged();

private:
    void refresh();

    AppModel *m_app = nullptr;
    ConnectionsWatcher *m_watcher = nullptr;
    QVariantList m_rows;
    QPointer<ScheduleOptionsEditor> m_editor;
};
