#pragma once

// The link of a logged-in SSH session: where it is logged in and as whom, whether it is still open,
// a round trip that shows it alive, and its end. The server operations done over a link build on
// it (ServerCommands, ServerFiles, ServerAuthorizedKeys, ServerDaemon, ServerForwards); an
// SshSession is the link with all of them. Call on the main thread.

#include <QString>

#include <QCoro/QCoroTask>

class SshTransport {
public:
    virtual ~SshTransport() = default;

    virtual QString host() const = 0;
    virtual quint16 port() const = 0;
    virtual QString user() const = 0;
    // False once closed or once the connection dropped.
    virtual bool isOpen() const = 0;

    // One round trip to the server that runs nothing there: ends once the server answered. Fails
    // with CoreError::notConnected when the session has ended.
    virtual QCoro::Task<void> keepAlive() = 0;

    // Ends the session and every channel on it; never throws.
    virtual QCoro::Task<void> close() = 0;
};
