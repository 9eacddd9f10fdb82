/*
 * Builds the list once, at completion, so a serverID or sessionID set later has no effect; a
 * malformed UUID or an empty sessionID passes no chat.
 */
#include "chat/screens/views/ConnectionsListModel.h"

#include "servers/views/EngineApp.h"

ConnectionsListModel::ConnectionsListModel(QObject *parent) : QObject(parent) {}

void ConnectionsListModel::componentComplete()
{
    if (AppModel *app = EngineApp::of(this)) {
        std::optional<SessionSelection> chat;
        if (!QUuid(m_serverID).isNull() && !m_sessionID.isEmpty())
            chat = SessionSelection{QUuid(m_serverID), m_sessionID};
        m_list = new ConnectionsList(*app, chat, this);
        Q_EMIT listChanged();
    }
}
