/*
 * Builds the connections list once QML has completed the component, and leaves it unset, without a
 * signal, when no app is found.
 */
#include "chat/actions/views/ConnectionsListModel.h"

#include "servers/views/EngineApp.h"

ConnectionsListModel::ConnectionsListModel(QObject *parent) : QObject(parent) {}

void ConnectionsListModel::componentComplete()
{
    if (AppModel *app = EngineApp::of(this)) {
        m_list = new ConnectionsList(*app, std::nullopt, this);
        Q_EMIT listChanged();
    }
}
