/*
 * Lets QML declare a holder whose requests object exists only once componentComplete has found an
 * app model, so bindings must cope with null until requestsChanged.
 */
#pragma once

// ConnectionBannersModel: what ConnectionBanners.qml shows, over the engine's app model.

#include "chat/screens/ConnectionRequests.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>

struct ConnectionRequestsForeign {
    Q_GADGET
    QML_FOREIGN(ConnectionRequests)
    QML_NAMED_ELEMENT(ConnectionRequests)
    QML_UNCREATABLE("Made by ConnectionBannersModel")
};

class ConnectionBannersModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ConnectionRequests *requests READ requests NOTIFY requestsChanged)

public:
    explicit ConnectionBannersModel(QObject *parent = nullptr);

    ConnectionRequests *requests() const { return m_requests; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void requestsChanged();

private:
    // Turns null by itself if the object is destroyed first; ownership lies with the QObject
    // parent.
    QPointer<ConnectionRequests> m_requests;
};
