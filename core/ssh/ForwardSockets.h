#pragma once

// The sockets of forwards on this device: listening on a host and port, and connecting out.

#include <QString>

#include <vector>

namespace forward_sockets {

// Listening sockets for one host and port (non-blocking, close-on-exec). "localhost" listens on
// 127.0.0.1 and, where this device has it, on ::1; an address listens on that address; any other
// name on every address it resolves to. Port 0 lets the system choose (the same port for all).
struct Listeners {
    std::vector<int> fds;
    quint16 port = 0;
};

// Throws CoreError::portTaken ("Port N is already in use on this device.") when the port is taken,
// CoreError::failed for every other failure; nothing is left open then.
Listeners listen(const QString &host, quint16 port);
void closeAll(Listeners &listeners);

// Accepts one pending connection, non-blocking and close-on-exec, with Nagle off; -1 when none is
// waiting (or it failed).
int acceptFrom(int listener);

// A connected TCP socket to host:port (blocking resolution and connect, up to `timeoutMs`), made
// non-blocking; -1 with `error` set when it fails. For a thread of its own.
int connectTo(const QString &host, quint16 port, int timeoutMs, QString *error);

// "address" and port of the socket's peer, for the server's records of a connection.
QByteArray peerAddress(int fd, quint16 *port);

} // namespace forward_sockets
