/*
 * Multiplexes queries over a few framed stream connections. ask() files a query under a fresh id
 * with a timeout, and send() writes it to the connection connectionFor() picks, or leaves it
 * waiting until opened() has a socket. readFrom() cuts the replies out of the stream and matches
 * them by id; lost() asks a dead connection's queries again. Whichever way a query ends, its entry
 * leaves m_pending before its callback runs, so the callback may call ask() again. Callbacks name
 * connections by serial, not by pointer, because lost() may have erased them meanwhile.
 */
#include "helpers/tunnel/engine/DnsRelay.h"

#include "core/TaskHandle.h"

#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcDnsRelay, "vantle.tunnel.dns")

namespace {
// A query that lost its connection this often gets "server failure".
constexpr int kMaxAttempts = 2;

// Works on a copy, so the stored query keeps the asker's id for answer() to put back. Id 0x1234 is
// written as 0x12, 0x34.
QByteArray withId(QByteArray message, quint16 id)
{
    message[0] = char(id >> 8);
    message[1] = char(id);
    return message;
}

// A 300-byte message gets 0x01 0x2c in front. ask() lets nothing above 0xffff through, so the
// length fits its two bytes.
QByteArray framed(const QByteArray &message)
{
    QByteArray out(2, '\0');
    out[0] = char(message.size() >> 8);
    out[1] = char(message.size());
    return out + message;
}
} // namespace

struct DnsRelay::Connection {
    // Counted up for each new connection, so a late callback cannot mistake a newer connection for
    // the one it was made for.
    quint64 serial = 0;
    QLocalSocket *socket = nullptr; // none while opening
    QByteArray waiting;             // framed queries written once open
    QByteArray in;
    int load = 0; // queries in flight on it
    // Lets lost() tell a resolver that closes after answering from one that never answered.
    int answered = 0;
    bool started = false;
};

DnsRelay::DnsRelay(Opener open, Limits limits, QObject *parent) : QObject(parent), m_open(std::move(open)), m_limits(limits) {}

DnsRelay::~DnsRelay()
{
    for (const auto &pending : std::as_const(m_pending))
        pending.timeout.cancel();
    // abort() signals a disconnect, but that slot is queued, so lost() does not change
    // m_connections during this loop.
    for (const auto &connection : m_connections)
        if (connection->socket)
            connection->socket->abort();
}

void DnsRelay::ask(const QByteArray &query, const DnsQuestion &question, Answer answer)
{
    if (query.size() < 12 || query.size() > 0xffff)
        return;
    // The bound also makes the search for a free id below end quickly: by default at most 256 of
    // the 65535 usable ids are taken.
    if (int(m_pending.size()) >= m_limits.inFlight) {
        answer(dnsFailure(query, question));
        return;
    }
    // The counter wraps from 65535 to 0, which is passed over like an id still in flight.
    while (m_pending.contains(m_nextId) || m_nextId == 0)
        ++m_nextId;
    const quint16 id = m_nextId++;
    Pending &pending = m_pending[id];
    pending.query = query;
    pending.question = question;
    pending.answer = std::move(answer);
    QPointer<DnsRelay> self(this);
    // Set once for the query's whole life: a repeat on another connection does not extend it. The
    // timer keeps the id, not a reference, since the entry may be gone or moved by then.
    pending.timeout = ClockTimer(Clock::current(), Clock::current().schedule(m_limits.timeout, [self, id] {
        if (self)
            self->fail(id);
    }));
    send(id, pending);
}

DnsRelay::Connection *DnsRelay::find(quint64 serial)
{
    for (const auto &connection : m_connections)
        if (connection->serial == serial)
            return connection.get();
    return nullptr;
}

DnsRelay::Connection *DnsRelay::connectionFor()
{
    Connection *least = nullptr;
    for (const auto &connection : m_connections)
        if (!least || connection->load < least->load)
            least = connection.get();
    // With the default limits, a lone connection is shared until it has 32 queries in flight; the
    // next query opens a second one. Once both exist, the less loaded one is used whatever its
    // load.
    if (least && (least->load < m_limits.sharedUpTo || int(m_connections.size()) >= m_limits.connections))
        return least;
    // A resolver that could not be reached is not tried again at once for every query.
    if (Clock::current().uptime() < m_downUntil)
        return least;

    auto connection = std::make_unique<Connection>();
    connection->serial = m_nextSerial++;
    Connection *made = connection.get();
    m_connections.push_back(std::move(connection));
    return made;
}

void DnsRelay::start(quint64 serial)
{
    ++m_opened;
    QPointer<DnsRelay> self(this);
    const Opener open = m_open;
    startTask("tunnel dns connection", [self, serial, open](TaskHandle) -> QCoro::Task<void> {
        int fd = -1;
        try {
            fd = co_await open();
        } catch (const std::exception &e) {
            qCInfo(lcDnsRelay, "the resolver could not be reached through the tunnel: %s", e.what());
        }
        // The relay may go while the opening is awaited; nobody else would then close the
        // descriptor.
        if (!self) {
            if (fd >= 0)
                ::close(fd);
            co_return;
        }
        self->opened(serial, fd);
    });
}

void DnsRelay::send(quint16 id, Pending &pending)
{
    ++pending.attempts;
    Connection *connection = connectionFor();
    if (!connection) {
        pending.timeout.cancel();
        Pending gone = m_pending.take(id);
        gone.answer(dnsFailure(gone.query, gone.question));
        return;
    }
    pending.connection = connection->serial;
    // Taken back by readFrom() on an answer and by fail() on a timeout; lost() drops the count
    // with the connection.
    ++connection->load;
    const QByteArray frame = framed(withId(pending.query, id));
    if (connection->socket) {
        connection->socket->write(frame);
        return;
    }
    connection->waiting.append(frame);
    // Started last: an opening that fails at once has its queries asked again (or failed) here.
    if (!connection->started) {
        connection->started = true;
        start(connection->serial);
    }
}

void DnsRelay::opened(quint64 serial, int fd)
{
    Connection *connection = find(serial);
    if (!connection) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // Set before lost() runs, so that the queries lost() sends again do not start another opening
    // straight away: with no other connection they fail in send().
    if (fd < 0)
        m_downUntil = Clock::current().uptime() + m_limits.retryAfter;
    auto *socket = new QLocalSocket(this);
    // Once this succeeds the socket owns the descriptor; until then it has to be closed by hand.
    if (fd < 0 || !socket->setSocketDescriptor(fd)) {
        if (fd >= 0)
            ::close(fd);
        delete socket;
        lost(serial);
        return;
    }
    connection->socket = socket;
    connect(socket, &QLocalSocket::readyRead, this, [this, serial] {
        if (Connection *c = find(serial))
            readFrom(*c);
    });
    // Queued, so a disconnect noticed inside a read or write does not erase the connection while
    // that code still uses it.
    connect(
        socket, &QLocalSocket::disconnected, this, [this, serial] { lost(serial); }, Qt::QueuedConnection);
    socket->write(connection->waiting);
    connection->waiting.clear();
}

void DnsRelay::readFrom(Connection &connection)
{
    const quint64 serial = connection.serial;
    connection.in.append(connection.socket->readAll());
    while (true) {
        // answer() runs the asker's callback, which can lead to changes in the connections, so the
        // connection is looked up anew each round.
        Connection *c = find(serial);
        if (!c || c->in.size() < 2)
            return;
        // Length bytes 0x00 0x1d announce 29 bytes, so 31 must have arrived; a partial frame stays
        // in the buffer for the next read.
        const int length = quint8(c->in[0]) << 8 | quint8(c->in[1]);
        if (c->in.size() < 2 + length)
            return;
        const QByteArray reply = c->in.mid(2, length);
        c->in.remove(0, 2 + length);
        // Too short for a DNS header. Its frame is already removed, so the next one still starts
        // at the right byte.
        if (reply.size() < 12)
            continue;
        const quint16 id = quint16(quint8(reply[0]) << 8 | quint8(reply[1]));
        const auto found = m_pending.find(id);
        // A late answer to a query given up on, or one asked again elsewhere, is dropped; so is
        // one whose question is not the query's (an id used again since).
        if (found == m_pending.end() || found->connection != serial)
            continue;
        // The end is counted from the start of the message, so taking off the 12-byte header
        // leaves the question's size. Case is ignored because DNS names do not depend on it.
        const int questionSize = found->question.end - 12;
        if (reply.mid(12, questionSize).compare(found->query.mid(12, questionSize), Qt::CaseInsensitive) != 0)
            continue;
        // Lowered before the callback, which may ask again and should see the free place.
        --c->load;
        ++c->answered;
        answer(id, reply);
    }
}

void DnsRelay::answer(quint16 id, const QByteArray &reply)
{
    Pending pending = m_pending.take(id);
    pending.timeout.cancel();
    pending.answer(withId(reply, quint16(quint8(pending.query[0]) << 8 | quint8(pending.query[1]))));
}

// The timeout's way out. The connection stays open, and a reply that still comes finds no matching
// entry and is dropped.
void DnsRelay::fail(quint16 id)
{
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return;
    if (Connection *c = find(found->connection))
        --c->load;
    Pending pending = m_pending.take(id);
    pending.answer(dnsFailure(pending.query, pending.question));
}

void DnsRelay::lost(quint64 serial)
{
    // Answers that came with the end are taken first.
    if (Connection *c = find(serial); c && c->socket)
        readFrom(*c);
    const auto at = std::find_if(m_connections.begin(), m_connections.end(),
                                 [serial](const auto &c) { return c->serial == serial; });
    if (at == m_connections.end())
        return;
    if ((*at)->socket)
        (*at)->socket->deleteLater();
    // A resolver that answered and then ended the connection takes one query a connection: what
    // it left is asked again without counting against the query.
    const bool answered = (*at)->answered > 0;
    // Gone before anything is sent again, so connectionFor() cannot pick it.
    m_connections.erase(at);
    // Collected first because send() and the callbacks change m_pending, which must not happen
    // under an iterator. For the same reason each id is looked up again below.
    QList<quint16> again;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if (it->connection == serial)
            again.append(it.key());
    for (const quint16 id : std::as_const(again)) {
        const auto found = m_pending.find(id);
        if (found == m_pending.end() || found->connection != serial)
            continue;
        // send() adds the attempt back: 1 goes to 0 and returns to 1. Without an answer, the first
        // loss leads to attempt 2, and a second loss reaches kMaxAttempts.
        if (answered)
            --found->attempts;
        if (found->attempts >= kMaxAttempts) {
            found->timeout.cancel();
            Pending gone = m_pending.take(id);
            gone.answer(dnsFailure(gone.query, gone.question));
        } else {
            send(id, *found);
        }
    }
}
