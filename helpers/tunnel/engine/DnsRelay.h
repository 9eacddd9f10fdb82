#pragma once

// Carries the tunnel's DNS queries to the exit server's resolver over DNS-over-TCP connections made
// through the route's chain: many queries share one connection (each framed with its two-byte
// length, its id rewritten to one unique among the queries in flight, the asker's id put back on
// the answer), at most `connections` of them. At most `inFlight` queries wait for an answer at
// once; a query past that, one that is not answered within `timeout`, or one whose connection
// failed twice, gets "server failure" at once; so does every query for `retryAfter` after the
// resolver could not be reached. A resolver that ends the connection after an answer
// (one query per connection) is asked again on a new one for the queries it left unanswered.
// Main thread only.

#include "core/Clock.h"
#include "helpers/tunnel/engine/DnsReplies.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class QLocalSocket;

class DnsRelay : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int inFlight = 256;
        int connections = 2;
        // A connection takes this many queries in flight before a second one is opened.
        int sharedUpTo = 32;
        Duration timeout = 5s;
        // After the resolver could not be reached, queries fail at once for this long.
        Duration retryAfter = 1s;
    };
    // Opens a TCP connection to the resolver; its end as a descriptor of a local socket pair.
    using Opener = std::function<QCoro::Task<int>()>;
    using Answer = std::function<void(const QByteArray &reply)>;

    explicit DnsRelay(Opener open, Limits limits, QObject *parent = nullptr);
    explicit DnsRelay(Opener open, QObject *parent = nullptr) : DnsRelay(std::move(open), Limits{}, parent) {}
    ~DnsRelay() override;

    // Asks the resolver `query` (read as `question`); `answer` gets its reply, or "server failure".
    // Unanswered queries get nothing when the relay goes.
    void ask(const QByteArray &query, const DnsQuestion &question, Answer answer);

    int inFlight() const { return int(m_pending.size()); }
    int connectionsOpened() const { return m_opened; }

private:
    struct Connection;
    struct Pending {
        QByteArray query; // as the asker sent it
        DnsQuestion question;
        Answer answer;
        quint64 connection = 0;
        int attempts = 0;
        ClockTimer timeout;
    };
    Connection *connectionFor();
    void start(quint64 serial);
    Connection *find(quint64 serial);
    void send(quint16 id, Pending &pending);
    void opened(quint64 serial, int fd);
    void readFrom(Connection &connection);
    void lost(quint64 serial);
    void fail(quint16 id);
    void answer(quint16 id, const QByteArray &reply);

    Opener m_open;
    Limits m_limits;
    QHash<quint16, Pending> m_pending;
    std::vector<std::unique_ptr<Connection>> m_connections;
    quint16 m_nextId = 1;
    quint64 m_nextSerial = 1;
    int m_opened = 0;
    Duration m_downUntil{0};
};
