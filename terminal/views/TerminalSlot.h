#pragma once

// TerminalSlot: the one place that puts a terminal on screen (the Terminal window, the main
// window's detail area, a chat's side pane): it finds or creates the server's connection, connects
// it, and looks the terminal's model up; until the model is there it says what stands in the way
// (a refused login, or connecting). While shown it holds one use of the server's link.

#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppModel;
class ServerConnection;
class ServerUse;
class TerminalModel;
Q_MOC_INCLUDE("terminal/TerminalModel.h")

class TerminalSlot : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY targetChanged)
    Q_PROPERTY(QString terminalID READ terminalID WRITE setTerminalID NOTIFY targetChanged)
    // The terminal's model; null until it is found.
    Q_PROPERTY(TerminalModel *model READ model NOTIFY modelChanged)
    // "terminal", "login" or "connecting".
    Q_PROPERTY(QString shows READ shows NOTIFY modelChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY targetChanged)

public:
    explicit TerminalSlot(QObject *parent = nullptr);
    ~TerminalSlot() override;

    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    QString terminalID() const { return m_terminalID; }
    void setTerminalID(const QString &id);
    TerminalModel *model() const;
    QString shows() const;
    QString serverName() const;

    // The app model the slot works with (tests; views take it from their engine).
    void setApp(AppModel *app);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void targetChanged();
    void modelChanged();

private:
    void targetSet();
    void load();
    ServerConnection *connection() const;

    QString m_serverID;
    QString m_terminalID;
    bool m_complete = false;
    QPointer<AppModel> m_app;
    std::shared_ptr<TerminalModel> m_model;
    std::unique_ptr<ServerUse> m_use;
    QList<QMetaObject::Connection> m_watches;
    KeyedTask m_loading;
};
