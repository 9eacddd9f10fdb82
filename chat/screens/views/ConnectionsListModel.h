#pragma once

// ConnectionsListModel: what ConnectionsView.qml shows, over the engine's app model: every
// connection (the settings page), or one chat's when its server and id are set before the model
// is complete (a chat's Connections sheet).

#include "chat/screens/ConnectionsList.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>

struct ConnectionsListForeign {
    Q_GADGET
    QML_FOREIGN(ConnectionsList)
    QML_NAMED_ELEMENT(ConnectionsList)
    QML_UNCREATABLE("Made by ConnectionsListModel")
};

class ConnectionsListModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ConnectionsList *list READ list NOTIFY listChanged)
    Q_PROPERTY(QString serverID MEMBER m_serverID NOTIFY listChanged)
    Q_PROPERTY(QString sessionID MEMBER m_sessionID NOTIFY listChanged)

public:
    explicit ConnectionsListModel(QObject *parent = nullptr);

    ConnectionsList *list() const { return m_list; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void listChanged();

private:
    QPointer<ConnectionsList> m_list;
    QString m_serverID;
    QString m_sessionID;
};
