#pragma once

// The schedules page of the Settings window for QML: every saved server's daemon-side schedules,
// server by server in the stored order, each schedule's row with what the schedule row shows (and,
// for a chat's repeat, the chat it repeats in); the row's actions (run now, pause or resume, edit,
// delete after a confirmation); and the editor its Edit opens: a chat repeat's repeat editor, else
// the schedule editor.

#include "chat/schedules/RepeatEditor.h"
#include "chat/schedules/ScheduleEditor.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppModel;
class ConnectionsWatcher;

class SchedulesListModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // One section per server that lists schedules: {serverID, serverName, schedules: [{serverID,
    // id, name, symbol, subtitle, failed, enabled, chatLine, pauseTitle, pauseSymbol, moreLabel}]}
    Q_PROPERTY(QVariantList sections READ rows NOTIFY changed)
    // The open editors; null while none is open.
    Q_PROPERTY(RepeatEditor *repeatEditor READ repeatEditor NOTIFY editorChanged)
    Q_PROPERTY(ScheduleEditor *scheduleEditor READ scheduleEditor NOTIFY editorChanged)
    Q_PROPERTY(QString editingServerID READ editingServerID NOTIFY editorChanged)
    // The delete confirmation.
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY deletingChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY deletingChanged)

public:
    explicit SchedulesListModel(QObject *parent = nullptr);
    ~SchedulesListModel() override;

    QVariantList rows() const { return m_rows; }
    // The rows of an app model now.
    static QVariantList rowsOf(AppModel &app);
    // "Repeats in “title”", or "Repeats in “a chat”" when the chat is not listed with a title.
    static QString chatLine(const ScheduleInfo &schedule, const QList<SessionInfo> &chats);

    // The row's actions; each works on the schedule as listed when it is asked for.
    Q_INVOKABLE void runNow(const QString &serverID, const QString &scheduleID);
    Q_INVOKABLE void togglePaused(const QString &serverID, const QString &scheduleID);
    Q_INVOKABLE void edit(const QString &serverID, const QString &scheduleID);
    Q_INVOKABLE void askDelete(const QString &serverID, const QString &scheduleID);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    RepeatEditor *repeatEditor() const { return m_repeatEditor; }
    ScheduleEditor *scheduleEditor() const { return m_scheduleEditor; }
    QString editingServerID() const;
    Q_INVOKABLE void closeEditor();

    bool deleting() const { return m_deleting.has_value(); }
    QString deleteTitle() const;
    QString deleteMessage() const;

    void classBegin() override {}
    void componentComplete() override;
    // For a model made outside QML.
    void setApp(AppModel *app);

Q_SIGNALS:
    void changed();
    void editorChanged();
    void deletingChanged();

private:
    // What a row's action works on: the server and a copy of the schedule as listed.
    struct Target {
        QUuid serverID;
        QString serverName;
        ScheduleInfo schedule;
    };
    std::optional<Target> target(const QString &serverID, const QString &scheduleID) const;
    void refresh();

    AppModel *m_app = nullptr;
    ConnectionsWatcher *m_watcher = nullptr;
    QVariantList m_rows;
    QPointer<RepeatEditor> m_repeatEditor;
    QPointer<ScheduleEditor> m_scheduleEditor;
    QUuid m_editingServer;
    std::optional<Target> m_deleting;
};
