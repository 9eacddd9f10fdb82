#pragma once

// The server side of a SOCKS5 handshake (RFC 1928), without authentication and for CONNECT only:
// the greeting, then one request naming an IPv4 address, an IPv6 address or a domain name.

#include <QByteArray>
#include <QString>

namespace socks5 {

// Reply codes.
enum class Reply : quint8 {
    succeeded = 0x00,
    generalFailure = 0x01,
    networkUnreachable = 0x03,
    hostUnreachable = 0x04,
    connectionRefused = 0x05,
    ttlExpired = 0x06,
    commandNotSupported = 0x07,
    addressTypeNotSupported = 0x08,
};

// What the client asked for, read from the bytes it sent so far.
struct Handshake {
    enum class Stage {
        // More bytes are needed.
        incomplete,
        // The greeting was read; `reply` holds the method choice to send, `consumed` its length.
        greeted,
        // The client offered no method we take: send `reply` and close.
        noMethod,
        // A CONNECT request: `host` and `port` to open; `consumed` bytes were its request.
        connect,
        // A request we refuse: send `reply` and close.
        refused,
        // Not SOCKS5: close without a word.
        invalid,
    };
    Stage stage = Stage::incomplete;
    qsizetype consumed = 0;
    QByteArray reply;
    QString host;
    quint16 port = 0;
};

// Reads the greeting from the start of `bytes`.
Handshake readGreeting(const QByteArray &bytes);
// Reads the request from the start of `bytes` (the greeting already taken off).
Handshake readRequest(const QByteArray &bytes);
// The answer to a CONNECT request; the bound address is given as 0.0.0.0:0.
QByteArray reply(Reply code);
// The reply code for a failure to open the connection, from the server's reason text.
Reply replyForFailure(const QString &reason);

} // namespace socks5
