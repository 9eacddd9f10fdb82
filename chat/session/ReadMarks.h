// ReadMarks: telling the daemon how far a chat has been read, and keeping a chat unread.
#pragma once

#include <QtGlobal>

#include <QCoro/QCoroTask>

class SessionModel;

// The daemon keeps each chat's read mark. The chat is marked read up to its last event as it is
// read, unless the user marked it unread since (the observed `heldUnreadAt`).
class ReadMarks {
public:
    explicit ReadMarks(SessionModel &model);
    Q_DISABLE_COPY_MOVE(ReadMarks)

    // Tells the daemon that the chat has been read up to its last event, unless the user marked
    // it unread since. Never throws.
    QCoro::Task<void> markRead();
    // Keeps the chat unread up to its last event: markRead sends nothing until newer events came.
    void holdUnread();

private:
    SessionModel &m_model;
};
