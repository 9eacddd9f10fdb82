/*
 * Creates the requests object, parented to this model, when QML completes it; without an app model
 * it stays null.
 */
#include "chat/screens/views/ConnectionBannersModel.h"

#include "servers/views/EngineApp.h"

ConnectionBannersModel::ConnectionBannersModel(QObject *parent) : QObject(parent) {}

void ConnectionBannersModel::componentComplete()
{
    if (AppModel *app = EngineApp::of(this)) {
        m_requests = new ConnectionRequests(*app, this);
        Q_EMIT requestsChanged();
    }
}
