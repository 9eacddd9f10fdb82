#pragma once

// A test double of the server daemon: speaks the daemon protocol (docs/daemon-protocol.md) on a
// Unix socket to any number of clients, keeps its state in memory, and can be told to delay,
// fail, drop the link or send malformed data.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>

class TestDaemon;

// One client's link.
class Connection : public QObject {
public:
    Connection(TestDaemon *daemon, QLocalSocket *socket, quint64 number);

    quint64 number() const { return m_number; }
    bool greeted() const { return m_greeted; }
    void setGreeted(QString client, QStringList features);
    QString client() const { return m_client; }
    QStringList features() const { return m_features; }
    bool watchingSessions = false;
    bool watchingAgents = false;
    bool watchingSchedules = false;

    // Sends one message as a line.
    void send(const QJsonObject &message);
    // Sends bytes as they are (fault injection).
    void sendRaw(const QByteArray &bytes);
    void notify(const QString &method, const QJsonValue &params);
    // Ends the link without a word.
    void drop();

private:
    void readLines();

    TestDaemon *m_daemon;
    QLocalSocket *m_socket;
    quint64 m_number;
    QByteArray m_buffer;
    bool m_greeted = false;
    QString m_client;
    QStringList m_features;
};

// One request being answered. Copies share the answer: only the first reply or failure counts.
class Call {
public:
    Call(QPointer<Connection> connection, QJsonValue id, QString method, QJsonObject params);

    Connection *connection() const { return m_connection; }
    const QString &method() const { return m_method; }
    const QJsonObject &params() const { return m_params; }

    void reply(const QJsonValue &result) const;
    void fail(int code, const QString &message, const QJsonValue &data = QJsonValue::Undefined) const;
    // Answers once `ms` have passed (the link may be gone by then).
    void replyLater(int ms, const QJsonValue &result) const;

private:
    bool take() const;

    QPointer<Connection> m_connection;
    QJsonValue m_id;
    QString m_method;
    QJsonObject m_params;
    std::shared_ptr<bool> m_answered;
};

// JSON-RPC error codes the daemon uses.
namespace RpcError {
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int notFound = -32004;
constexpr int aiOff = -32008;
constexpr int signatureRefused = -32010;
} // namespace RpcError

// A fault to apply to the next requests of a method (test.fault).
struct FaultRule {
    QString method;
    QString action; // "delay", "hang", "hold", "error", "drop", "malformed", "exit"
    int ms = 0;
    int code = 0;
    QString message;
    QJsonValue data;
    QByteArray text;
    int times = 1; // 0: every time
};

class TestDaemon : public QObject {
public:
    using Method = std::function<void(const Call &)>;

    struct Options {
        QString socketPath;
        QJsonObject helloOverrides; // merged over the default hello; null removes a member
        int greetingDelayMs = 0;
        QByteArray beforeGreeting; // raw bytes sent before the greeting
        int refuseHelloCode = 0;   // answer the hello with this error code
    };

    explicit TestDaemon(Options options);
    bool listen(QString *error);

    // The method table. Later behaviour is added as further methods.
    void addMethod(const QString &name, Method method) { m_methods.insert(name, std::move(method)); }

    void dispatch(Connection *connection, const QJsonObject &request);
    void forget(Connection *connection);
    QList<Connection *> connections() const { return m_connections; }

    // In-memory state.
    struct Chat {
        QJsonObject info; // the SessionInfo record as sent
        qint64 lastSeq = 0;
        bool archived = false;
    };
    std::map<QString, Chat> chats;       // by id, in id order
    QHash<QString, QJsonObject> devices; // devices.register params by device id
    QList<FaultRule> faults;
    QList<Call> held;                        // calls kept by a "hold" fault until test.release
    QJsonArray agents;                       // what "agents.available" lists (test.set_agents)
    QHash<QString, QJsonArray> agentOptions; // "agents.options" by agent id (test.set_agents)
    // How the next "session.create" answers after making the chat: "" the whole record, "id_only"
    // a record with only the chat's id, "none" an empty object (test.create_reply).
    QString createReply;
    // What each client sent, by connection number in the order they connected; kept after the
    // client's link is gone (test.received).
    struct Received {
        QString client;       // as its hello named it
        QStringList features; // as its hello listed them
        bool open = true;
        QJsonArray requests; // {"method", "params"} of each request, in the order they came
    };
    std::map<quint64, Received> received;

    QJsonObject hello() const;
    // Answers the held calls of `method` now, in the order they came; returns how many.
    int release(const QString &method);
    // The agent's options with the values of `chosen` (option id to value) where they are choices.
    QJsonArray optionsWith(const QString &agent, const QJsonObject &chosen) const;
    QJsonArray sessionList(bool archived) const;
    // Tells every client that watches the chat list.
    void sessionsChanged();
    // The next event of a chat as an EventEnvelope (sequence numbers count per chat).
    QJsonObject nextEvent(const QString &sessionId, const QJsonObject &event);

private:
    void onNewConnection();
    void registerMethods();
    bool applyFault(const Call &call);

    Options m_options;
    QLocalServer m_server;
    QHash<QString, Method> m_methods;
    QList<Connection *> m_connections;
    quint64 m_nextConnection = 1;
    quint64 m_nextChat = 1;
    QHash<QString, qint64> m_orphanSeq; // sequence numbers of events for chats that are not listed

    friend void registerChatMethods(TestDaemon &);
    friend void registerControlMethods(TestDaemon &);
    friend void registerApprovalMethods(TestDaemon &);
    friend void registerKeyMethods(TestDaemon &);
};

QString isoNow();
void registerApprovalMethods(TestDaemon &d);
// Whether the bytes are an uncompressed X9.63 point of a P-256 public key (the approval keys
// devices register).
bool isP256PublicKey(const QByteArray &x963);
void registerChatFlowMethods(TestDaemon &d);
void registerTerminalMethods(TestDaemon &d);
void registerKeyMethods(TestDaemon &d);
void registerSessionActionMethods(TestDaemon &d);
// Sends a chat event to every greeted client and keeps it for the chat's replay and history.
void emitChatEvent(TestDaemon &d, const QString &sessionId, const QJsonObject &event);
