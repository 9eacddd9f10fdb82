#pragma once

// A chat model on a bare daemon session with the test daemon over a local socket.

#include "TestSupport.h"

#include "chat/session/SessionModel.h"
#include "core/Deadline.h"
#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

namespace chat_flow {

constexpr auto guard = std::chrono::seconds(10);

template <typename T>
T await(QCoro::Task<T> task)
{
    return testing_support::wait(withDeadline(guard, std::move(task)));
}

// Hands the session's chat events to the model on the main thread.
class EventRelay : public DaemonListener {
public:
    QPointer<SessionModel> model;
    void event(QString json) override
    {
        // The relay may go (with the session, on its I/O thread) before the main thread runs this.
        QMetaObject::invokeMethod(qApp, [model = model, json]() {
            if (!model)
                return;
            try {
                model->receive(EventEnvelope::fromJson(QJsonDocument::fromJson(json.toUtf8()).object()));
            } catch (const DecodeError &error) {
                qWarning("A chat event from the test daemon did not decode: %s", error.what());
            }
        });
    }
    void notification(QString, QString) override {}
    void disconnected(QString) override {}
};

// The chat model's connection on a bare daemon session.
class SessionLink : public SessionConnection {
public:
    std::shared_ptr<DaemonSession> session;
    std::optional<ApprovalKey> key;
    QUuid serverID() const override { return QUuid(); }
    bool isConnected() const override { return session != nullptr; }
    std::optional<QString> daemonVersion() const override { return QStringLiteral("0.6.23"); }
    std::optional<QString> approvalDeviceID() const override { return key ? std::optional(key->deviceID) : std::nullopt; }
    std::optional<ApprovalKey> approvalSigningKey() const override { return key; }
    std::optional<QString> home() const override { return std::nullopt; }
    QList<AgentInfo> agents() const override { return {}; }
    QList<SessionInfo> sessions() const override { return {}; }
    void replaceSession(const SessionInfo &) override {}
    QCoro::Task<void> refreshAgents() override { co_return; }
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        if (!session)
            throw CoreError::notConnected();
        const auto reply = co_await session->call(method,
                                                  QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
        co_return reply.toUtf8();
    }
};

inline QJsonObject call(SessionLink &link, const QString &method, const QJsonObject &params)
{
    return QJsonDocument::fromJson(await(link.send(method, params))).object();
}

inline QCoro::Task<std::shared_ptr<DaemonSession>> openSession(QString socket, std::shared_ptr<DaemonListener> listener)
{
    auto channel = co_await LocalDaemonChannel::connect(socket);
    co_return co_await DaemonSession::open(channel, QStringLiteral("Vantle test"), {}, listener);
}

} // namespace chat_flow
