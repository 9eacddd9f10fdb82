/*
 * Parses what a SOCKS5 client sends and builds the answers, keeping no state between calls. Each
 * reader starts again at the front of the caller's buffer, so while the stage is incomplete the
 * caller keeps the bytes and calls again with more. Once a greeting is accepted, its `consumed`
 * bytes must be taken off before readRequest() sees the buffer. A connect stage carries no reply:
 * the caller opens the connection first, then answers with reply(), taking a failure's code from
 * replyForFailure().
 */
#include "core/ssh/Socks5.h"

#include <arpa/inet.h>

namespace socks5 {

namespace {
constexpr quint8 version = 5;
constexpr quint8 noAuthentication = 0x00;
constexpr quint8 noAcceptableMethod = 0xFF;
constexpr quint8 connectCommand = 0x01;
constexpr quint8 ipv4Type = 0x01;
constexpr quint8 domainType = 0x03;
constexpr quint8 ipv6Type = 0x04;

// Unsigned, because a plain char may be signed: a length byte of 200 would otherwise read as -56.
quint8 socksByteAt(const QByteArray &bytes, qsizetype i)
{
    return quint8(bytes.at(i));
}

// An address in network byte order as text ("192.0.2.1", "2001:db8::1").
QString socksAddressText(int family, const char *address)
{
    // Large enough for either family, and zeroed so that a failed conversion gives an empty text.
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family, address, text, sizeof text);
    return QString::fromLatin1(text);
}

Handshake socksRefusal(Handshake::Stage stage, Reply code, qsizetype consumed)
{
    Handshake h;
    h.stage = stage;
    h.reply = reply(code);
    h.consumed = consumed;
    return h;
}
} // namespace

Handshake readGreeting(const QByteArray &bytes)
{
    Handshake h;
    if (bytes.size() < 2)
        return h;
    if (socksByteAt(bytes, 0) != version) {
        h.stage = Handshake::Stage::invalid;
        return h;
    }
    // The count of method bytes that follow: 05 02 00 02 needs 2 + 2 = 4 bytes and is accepted at
    // index 2. A count of 0 ends in noMethod.
    const int methods = socksByteAt(bytes, 1);
    if (bytes.size() < 2 + methods)
        return h;
    h.consumed = 2 + methods;
    for (int i = 0; i < methods; ++i) {
        if (socksByteAt(bytes, 2 + i) == noAuthentication) {
            h.stage = Handshake::Stage::greeted;
            // The length is given because the second byte is a NUL, which would end the string.
            h.reply = QByteArray("\x05\x00", 2);
            return h;
        }
    }
    h.stage = Handshake::Stage::noMethod;
    h.reply = QByteArray(1, char(version)) + char(noAcceptableMethod);
    return h;
}

Handshake readRequest(const QByteArray &bytes)
{
    Handshake h;
    if (bytes.size() < 4)
        return h;
    if (socksByteAt(bytes, 0) != version || socksByteAt(bytes, 2) != 0) {
        h.stage = Handshake::Stage::invalid;
        return h;
    }
    const quint8 command = socksByteAt(bytes, 1);
    const quint8 type = socksByteAt(bytes, 3);
    // Index just past the address, where the two port bytes start: 8 for IPv4 (10 bytes in all),
    // 20 for IPv6 (22), and 5 + 11 = 16 for an 11-byte name (18).
    qsizetype addressEnd = 0;
    QString host;
    switch (type) {
    case ipv4Type:
        addressEnd = 4 + 4;
        if (bytes.size() < addressEnd + 2)
            return h;
        host = socksAddressText(AF_INET, bytes.constData() + 4);
        break;
    case ipv6Type: {
        addressEnd = 4 + 16;
        if (bytes.size() < addressEnd + 2)
            return h;
        host = socksAddressText(AF_INET6, bytes.constData() + 4);
        break;
    }
    case domainType: {
        if (bytes.size() < 5)
            return h;
        const int length = socksByteAt(bytes, 4);
        addressEnd = 5 + length;
        if (bytes.size() < addressEnd + 2)
            return h;
        // A name with a NUL or control character is no host name.
        const QByteArray name = bytes.mid(5, length);
        // The cast keeps the bytes of non-ASCII UTF-8 names, negative in a signed char, from
        // counting as control characters.
        for (const char c : name)
            if (quint8(c) < 0x20 || c == 0x7F)
                return socksRefusal(Handshake::Stage::refused, Reply::hostUnreachable, addressEnd + 2);
        if (name.isEmpty())
            return socksRefusal(Handshake::Stage::refused, Reply::hostUnreachable, addressEnd + 2);
        host = QString::fromUtf8(name);
        break;
    }
    default:
        // The address's length is unknown: nothing after it can be read.
        return socksRefusal(Handshake::Stage::refused, Reply::addressTypeNotSupported, bytes.size());
    }
    const qsizetype consumed = addressEnd + 2;
    // Checked only now, so that `consumed` covers the whole refused request, address and port
    // included.
    if (command != connectCommand)
        return socksRefusal(Handshake::Stage::refused, Reply::commandNotSupported, consumed);
    h.stage = Handshake::Stage::connect;
    h.consumed = consumed;
    h.host = host;
    // High byte first: 0x01 0xBB gives 256 + 187 = 443.
    h.port = quint16(socksByteAt(bytes, addressEnd) << 8 | socksByteAt(bytes, addressEnd + 1));
    return h;
}

QByteArray reply(Reply code)
{
    // The zero fill already supplies the reserved byte, the IPv4 address and the port.
    QByteArray out(10, '\0');
    out[0] = char(version);
    out[1] = char(code);
    out[3] = char(ipv4Type);
    return out;
}

Reply replyForFailure(const QString &reason)
{
    const QString lower = reason.toLower();
    if (lower.contains(QLatin1String("refused")))
        return Reply::connectionRefused;
    // SOCKS5 has no code of its own for a timeout.
    if (lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout")))
        return Reply::ttlExpired;
    // Must come before the plain "unreachable" test, which would match this text too and report
    // the host instead.
    if (lower.contains(QLatin1String("network is unreachable")))
        return Reply::networkUnreachable;
    if (lower.contains(QLatin1String("unreachable")) || lower.contains(QLatin1String("no route"))
        || lower.contains(QLatin1String("name or service")) || lower.contains(QLatin1String("resolve"))
        || lower.contains(QLatin1String("not known")))
        return Reply::hostUnreachable;
    return Reply::generalFailure;
}

} // namespace socks5
