#pragma once

// A one-off SSH session opened with a password to a saved server (through its relay when it has
// one). The caller owns the session and closes it.

#include <QCoro/QCoroTask>

#include <QString>

#include <memory>

class SshSession;
struct Server;

// `via` is the relay's open session for a server reached through one, else none. Throws the
// login's failure.
QCoro::Task<std::shared_ptr<SshSession>> openPasswordSession(QString password, Server server, std::shared_ptr<SshSession> via);
