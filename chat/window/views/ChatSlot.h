#pragma once

// ChatSlot: the one place that puts a chat on screen, in the main window's detail area and in a
// Chat window: finds or loads the chat's model, or says what stands in the way (a login, a
// network that refuses the server, connecting).

#include "chat/session/SessionModel.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/TaskHandle.h"

class AppModel;
class ServerConnection;

class ChatSlot : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The target: the draft chat of the server, or the chat `chatID` of the server.
    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY targetChanged)
    Q_PROPERTY(QString chatID READ chatID WRITE setChatID NOTIFY targetChanged)
    Q_PROPERTY(bool draft READ draft WRITE setDraft NOTIFY targetChanged)

    // The chat's model; null while there is none. Said changed only when it is another one: the
    // view's loader is bound to it, and a change of what the slot shows said as a change of the
    // model while the loader was making the chat's view was a binding loop on the loader.
    Q_PROPERTY(SessionModel *model READ model NOTIFY modelChanged)
    // "chat", "login", "network" or "connecting".
    Q_PROPERTY(QString shows READ shows NOTIFY showsChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY targetChanged)

public:
    explicit ChatSlot(QObject *parent = nullptr);
    ~ChatSlot() override;

    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    QString chatID() const { return m_chatID; }
    void setChatID(const QString &id);
    bool draft() const { return m_draft; }
    void setDraft(bool draft);

    SessionModel *model() const;
    QString shows() const;
    QString serverName() const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void targetChanged();
    void modelChanged();
    void showsChanged();

private:
    void targetSet();
    void load();
    void show(SessionModel *model);
    void watch(ServerConnection *connection);
    ServerConnection *connection() const;

    QString m_serverID;
    QString m_chatID;
    bool m_draft = false;
    bool m_complete = false;
    QPointer<AppModel> m_app;
    QPointer<SessionModel> m_loaded;
    QPointer<SessionModel> m_shown;
    QList<QMetaObject::Connection> m_watches;
    KeyedTask m_loading;
};
