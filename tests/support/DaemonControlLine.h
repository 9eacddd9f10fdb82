#pragma once

// A test's own line to the test daemon, for its "test." controls and for reading what it holds.

#include "GuardedTask.h"
#include "RecordingListener.h"

#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace testing_support {

// The test's own line to the daemon for its "test." controls and for reading what it holds. It
// runs beside the connection, so it works while the connection is down; the events it hears go
// nowhere.
class ControlLine {
public:
    // `features` are what its hello names.
    void open(const QString &socket, const QStringList &features = {})
    {
        auto channel = awaitGuarded(LocalDaemonChannel::connect(socket));
        m_session = awaitGuarded(DaemonSession::open(channel, QStringLiteral("Vantle test control"), features,
                                                     std::make_shared<testing_support::RecordingListener>()));
    }
    ~ControlLine()
    {
        if (m_session)
            m_session->close();
    }
    // The daemon's greeting.
    QJsonObject hello() const { return QJsonDocument::fromJson(m_session->hello().toUtf8()).object(); }
    QJsonObject call(const QString &method, const QJsonObject &params = {})
    {
        const QString params_ = QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
        const QString reply = awaitGuarded(m_session->call(method, params_));
        return QJsonDocument::fromJson(reply.toUtf8()).object();
    }

private:
    std::shared_ptr<DaemonSession> m_session;
};

// Waits (guarded) until the daemon at `socket` holds no open line of the device: a line a test
// closed ends on the daemon's side a moment later, and until then a push skips the device.
inline bool deviceLineEnded(const QString &socket, const QString &deviceId)
{
    ControlLine line;
    line.open(socket);
    return eventually(
        [&] { return !line.call(QStringLiteral("test.state")).value("connected_devices").toArray().contains(deviceId); });
}

} // namespace testing_support
