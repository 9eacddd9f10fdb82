#pragma once

// Telling daemons that follow the browser which chat the person has in front of them.

#include "core/Clock.h"

#include <QString>

#include <QCoro/QCoroTask>

class ServerConnection;

// Reports the chat in front ("browser.active") to daemons that follow it, and stops reporting on
// a link whose daemon said it does not know the request. Owned by its connection; main thread
// only.
class BrowserFollow {
public:
    explicit BrowserFollow(ServerConnection &connection);
    BrowserFollow(const BrowserFollow &) = delete;
    BrowserFollow &operator=(const BrowserFollow &) = delete;

    // Only to daemons that follow, waiting at most `reportLimit`; never throws.
    QCoro::Task<void> reportActive(QString sessionID);
    // A new link: its daemon is asked again.
    void newLink() { refused = false; }

    // The daemon of the current link does not know "browser.active".
    bool refused = false;
    Duration reportLimit = seconds(2);

private:
    ServerConnection &m_connection;
};
