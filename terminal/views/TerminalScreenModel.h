#pragma once

// TerminalScreenModel: the rules of the screen around one terminal's view: the ended bar and its
// Reconnect and Close, the offer to set the daemon up for a shell terminal, the problem line, the
// close confirmation of a busy terminal, renaming, and the font size every terminal shares.

#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppModel;
class ServerConnection;
class TerminalModel;
Q_MOC_INCLUDE("terminal/TerminalModel.h")

class TerminalScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(TerminalModel *model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool ended READ ended NOTIFY changed)
    // "Ended", or "Ended (exit N)".
    Q_PROPERTY(QString endedText READ endedText NOTIFY changed)
    // A shell on the connection's own SSH session (only those can be reconnected).
    Q_PROPERTY(bool isShell READ isShell NOTIFY changed)
    Q_PROPERTY(bool showsSetUp READ showsSetUp NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool confirmingClose READ confirmingClose WRITE setConfirmingClose NOTIFY confirmingCloseChanged)
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY changed)
    Q_PROPERTY(QString closeMessage READ closeMessage NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY fontSizeChanged)

public:
    explicit TerminalScreenModel(QObject *parent = nullptr);
    ~TerminalScreenModel() override;

    TerminalModel *model() const { return m_model; }
    void setModel(TerminalModel *model);
    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    void setApp(AppModel *app);

    QString serverName() const;
    QString title() const;
    bool ended() const;
    QString endedText() const;
    bool isShell() const;
    bool showsSetUp() const;
    QString problem() const;
    bool confirmingClose() const { return m_confirmingClose; }
    void setConfirmingClose(bool value);
    QString closeTitle() const;
    QString closeMessage() const;
    double fontSize() const;

    // The toolbar's Close Terminal: asks first while a program runs in a live terminal.
    Q_INVOKABLE void requestClose();
    Q_INVOKABLE void closeTerminal();
    Q_INVOKABLE void rename(const QString &title);
    Q_INVOKABLE void reconnect();
    // Asks the main window to set the daemon up on this server.
    Q_INVOKABLE void setUp();
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void actualSize();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void confirmingCloseChanged();
    void fontSizeChanged();

private:
    ServerConnection *connection() const;
    void watch();
    void checkSetUp();

    QPointer<AppModel> m_app;
    QPointer<TerminalModel> m_model;
    QString m_serverID;
    bool m_confirmingClose = false;
    bool m_canSetUp = false;
    QList<QMetaObject::Connection> m_watches;
    KeyedTask m_setUpCheck;
};
