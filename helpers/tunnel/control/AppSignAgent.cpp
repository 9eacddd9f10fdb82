#include "helpers/tunnel/control/AppSignAgent.h"

#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "core/keys/SshWire.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Larger messages are no agent request of a login.
constexpr qsizetype largestMessage = 256 * 1024;

// The agents that live now; made, ended and gone on the main thread only.
QList<AppSignAgent *> &liveAgents()
{
    static QList<AppSignAgent *> agents;
    return agents;
}
} // namespace

AppSignAgent::AppSignAgent(QByteArray keyBlob, Sign sign, QObject *parent)
    : QObject(parent), m_keyBlob(std::move(keyBlob)), m_sign(std::move(sign))
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    m_agent = pair[0];
    m_login = pair[1];
    m_notifier = new QSocketNotifier(m_agent, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AppSignAgent::readable);
    liveAgents().append(this);
}

AppSignAgent::~AppSignAgent()
{
    liveAgents().removeAll(this);
    delete m_notifier;
    if (m_agent >= 0)
        ::close(m_agent);
    if (m_login >= 0)
        ::close(m_login);
}

void AppSignAgent::endAll()
{
    for (AppSignAgent *agent : std::as_const(liveAgents()))
        agent->end();
}

void AppSignAgent::end()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_agent >= 0)
        ::shutdown(m_agent, SHUT_RDWR);
}

int AppSignAgent::takeLoginSocket()
{
    return std::exchange(m_login, -1);
}

void AppSignAgent::readable()
{
    char buffer[16384];
    const ssize_t n = recv(m_agent, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        // The login is over (its session closed its end).
        m_notifier->setEnabled(false);
        return;
    }
    m_in.append(buffer, n);
    while (m_in.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_in.constData());
        if (length == 0 || length > largestMessage) {
            m_notifier->setEnabled(false);
            ::shutdown(m_agent, SHUT_RDWR);
            return;
        }
        if (m_in.size() < 4 + qsizetype(length))
            return;
        const QByteArray message = m_in.mid(4, length);
        m_in.remove(0, 4 + qsizetype(length));
        handle(message);
    }
}

void AppSignAgent::handle(const QByteArray &message)
{
    ssh_wire::Reader reader(message);
    const auto type = reader.byte();
    if (type == requestIdentities) {
        QByteArray answer(1, char(identitiesAnswer));
        ssh_wire::putUint32(answer, 1);
        ssh_wire::putString(answer, m_keyBlob);
        ssh_wire::putString(answer, QByteArrayLiteral("vantle"));
        reply(answer);
        return;
    }
    if (type == signRequest) {
        const auto blob = reader.string();
        const auto data = reader.string();
        if (blob && data && *blob == m_keyBlob) {
            QPointer<AppSignAgent> self(this);
            startTask("signing a tunnel login", [self, data = *data](TaskHandle) -> QCoro::Task<void> {
                if (self)
                    co_await self->signFor(data);
            });
            return;
        }
    }
    reply(QByteArray(1, char(failure)));
}

QCoro::Task<void> AppSignAgent::signFor(QByteArray data)
{
    QPointer<AppSignAgent> self(this);
    QByteArray answer;
    std::optional<QString> refusal;
    try {
        const QByteArray signature = co_await m_sign(std::move(data));
        answer = QByteArray(1, char(signResponse));
        ssh_wire::putString(answer, signature);
    } catch (const UserError &e) {
        refusal = e.message();
    } catch (const std::exception &e) {
        refusal = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_refusal = refusal;
    reply(refusal ? QByteArray(1, char(failure)) : answer);
}

void AppSignAgent::reply(const QByteArray &message)
{
    QByteArray frame;
    ssh_wire::putUint32(frame, quint32(message.size()));
    frame.append(message);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = send(m_agent, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the login has gone
        sent += n;
    }
}
