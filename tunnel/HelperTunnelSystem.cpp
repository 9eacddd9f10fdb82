#include "tunnel/HelperTunnelSystem.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/tunnel/TunnelMessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>

#include <unistd.h>

namespace {
const char *helperDomain = "TunnelHelper";

std::shared_ptr<TunnelSystemError> helperError(QString text)
{
    return std::make_shared<TunnelSystemError>(QString::fromLatin1(helperDomain), 1, std::move(text));
}
} // namespace

HelperTunnelSystem::HelperTunnelSystem(QString configurationPath, QString socketPath, std::function<QString()> program)
    : m_configurationPath(std::move(configurationPath)), m_socketPath(std::move(socketPath)), m_program(std::move(program))
{}

HelperTunnelSystem::~HelperTunnelSystem()
{
    m_stopLimit.cancel();
    dropPending();
    // The helper outlives the app on purpose: the next start takes it up again. Deleting a
    // QProcess kills what it runs, so the one of a running helper is let go, never deleted.
    if (m_process) {
        m_process->disconnect();
        m_process->setParent(nullptr);
        if (m_process->state() == QProcess::NotRunning)
            m_process->deleteLater();
        else
            letGo(m_process);
        m_process = nullptr;
    }
}

void HelperTunnelSystem::letGo(QProcess *process)
{
    // Kept by the program, not by a system that is gone: one a helper, until the helper ends
    // (then it is deleted) or the program does.
    // (Never destroyed itself, so that it holds them to the program's very end.)
    static auto *released = new QList<QProcess *>;
    released->append(process);
    QObject::connect(process, &QProcess::finished, process, [process] {
        released->removeOne(process);
        process->deleteLater();
    });
}

QString HelperTunnelSystem::defaultSocketPath()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(getuid());
    return runtime + QStringLiteral("/vantle/tunnel.sock");
}

void HelperTunnelSystem::setStatus(int status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

QCoro::Task<std::optional<TunnelConfiguration>> HelperTunnelSystem::load()
{
    QFile file(m_configurationPath);
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("The VPN configuration cannot be read: %1").arg(file.errorString()));
    const auto configuration = TunnelConfiguration::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    // A helper left running by an earlier run of the app is taken up again.
    if (m_status == disconnected && connectSocket()) {
        m_status = connected;
        auto asking = exchange(QByteArrayLiteral("{\"status\":{}}"));
        const auto answer = co_await std::move(asking);
        setStatus(answer ? int(connected) : int(disconnected));
    }
    co_return configuration;
}

QCoro::Task<void> HelperTunnelSystem::save(TunnelConfiguration configuration)
{
    try {
        writeFileAtomically(m_configurationPath, QJsonDocument(configuration.toJson()).toJson());
    } catch (const std::exception &e) {
        qCWarning(lcTunnel, "the VPN configuration cannot be written: %s", e.what());
        throw TunnelSystemError(QString::fromLatin1(TunnelSystemError::vpnDomain), TunnelSystemError::configurationWriteFailed,
                                QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<void> HelperTunnelSystem::remove()
{
    QFile::remove(m_configurationPath);
    co_return;
}

void HelperTunnelSystem::start(const TunnelConfiguration &, QJsonObject options)
{
    if (m_status != disconnected && m_status != invalid)
        throw UserError(QCoreApplication::translate("HelperTunnelSystem", "The VPN is already running."));
    // A helper that runs already (left by an earlier run of the app) gets the work: another one
    // could not listen on its socket.
    if (connectSocket()) {
        m_lastError.reset();
        setStatus(connecting);
        startTask("tunnel helper take-up", [this, options](TaskHandle) -> QCoro::Task<void> {
            auto task = begin(options);
            co_await std::move(task);
        });
        return;
    }
    const QString program = m_program();
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        throw UserError(QCoreApplication::translate("HelperTunnelSystem", "Vantle's tunnel helper is not installed."));
    m_lastError.reset();
    auto *process = new QProcess(this);
    m_process = process;
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    // A helper that ends late (after the next start) is no longer the one followed.
    QObject::connect(m_process, &QProcess::finished, this, [this, process] { ended(process); });
    QObject::connect(m_process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended(process);
    });
    setStatus(connecting);
    m_process->start(program, {QStringLiteral("--socket"), m_socketPath});
    startTask("tunnel helper start", [this, options](TaskHandle) -> QCoro::Task<void> {
        auto task = begin(options);
        co_await std::move(task);
    });
}

QCoro::Task<void> HelperTunnelSystem::begin(QJsonObject options)
{
    QPointer<QObject> self(this);
    const QProcess *process = m_process;
    // The helper listens once it is ready; it is given a few seconds to.
    for (int i = 0; i < 100 && !connectSocket(); ++i) {
        // A named awaiter: g++ 12 destroys a default argument's temporary twice in a co_await.
        const TaskHandle none;
        auto pause = sleep(std::chrono::milliseconds(50), none);
        co_await pause;
        if (!self || m_process != process || m_status != connecting)
            co_return;
    }
    if (!m_socket) {
        m_lastError = helperError(QCoreApplication::translate("HelperTunnelSystem", "The tunnel helper didn't start."));
        if (m_process)
            m_process->kill();
        co_return;
    }
    std::optional<QByteArray> answer;
    if (!process) {
        // Taken up: a helper that carries a work already is handed the new one as a running
        // helper is; one that carries none is started.
        auto asking = exchange(QByteArrayLiteral("{\"status\":{}}"));
        const auto status = co_await std::move(asking);
        if (!self || m_status != connecting)
            co_return;
        if (status && QJsonDocument::fromJson(*status).object().value(u"running").toBool()) {
            auto handing = exchange(
                QJsonDocument(QJsonObject{{QStringLiteral("logins"), options.value(u"logins")}}).toJson(QJsonDocument::Compact));
            co_await std::move(handing);
            if (!self || m_status != connecting)
                co_return;
            auto working = exchange(
                QJsonDocument(QJsonObject{{QStringLiteral("work"), options.value(u"work")}}).toJson(QJsonDocument::Compact));
            answer = co_await std::move(working);
        }
    }
    if (!answer) {
        const QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("start"), options}}).toJson(QJsonDocument::Compact);
        auto asking = exchange(line);
        answer = co_await std::move(asking);
    }
    if (!self || m_status != connecting)
        co_return;
    std::optional<TunnelReport> report;
    if (answer) {
        try {
            report = TunnelReport::fromJson(QJsonDocument::fromJson(*answer).object());
        } catch (const DecodeError &) {
            report.reset();
        }
    }
    if (report && report->running) {
        setStatus(connected);
        co_return;
    }
    // The helper could not carry the work: the VPN falls back to off with its reason. (Worked out
    // apart: g++ 12 mishandles a conditional's temporaries inside a coroutine.)
    QString reason = QCoreApplication::translate("HelperTunnelSystem", "The tunnel didn't start.");
    if (report && report->lastError)
        reason = *report->lastError;
    m_lastError = helperError(reason);
    auto stopping = exchange(QByteArrayLiteral("{\"stop\":\"the start failed\"}"));
    co_await std::move(stopping);
}

bool HelperTunnelSystem::connectSocket()
{
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState)
        return true;
    if (!QFile::exists(m_socketPath))
        return false;
    auto *socket = new QLocalSocket(this);
    socket->connectToServer(m_socketPath);
    if (!socket->waitForConnected(200)) {
        socket->deleteLater();
        return false;
    }
    if (QLocalSocket *old = std::exchange(m_socket, nullptr)) {
        old->disconnect(this);
        old->deleteLater();
    }
    m_socket = socket;
    QObject::connect(socket, &QLocalSocket::readyRead, this, [this] { readLines(); });
    QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        if (m_socket != socket)
            return;
        m_socket = nullptr;
        socket->deleteLater();
        dropPending();
        // A helper that is not ours to watch (taken up from an earlier run) ends with its socket.
        if (!m_process) {
            if (m_status != disconnecting && !m_lastError)
                m_lastError = helperError(QCoreApplication::translate("HelperTunnelSystem", "The tunnel helper ended."));
            setStatus(disconnected);
        }
    });
    return true;
}

QCoro::Task<std::optional<QByteArray>> HelperTunnelSystem::exchange(QByteArray line)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        co_return std::nullopt;
    // Each line carries an id that its report brings back: the helper answers a status or a
    // signature at once, beside a start that may be waiting for that very signature.
    QJsonObject object = QJsonDocument::fromJson(line).object();
    const qint64 id = m_nextId++;
    object.insert(QStringLiteral("id"), double(id));
    Promise<std::optional<QByteArray>> answer;
    m_pending.append({id, answer});
    m_socket->write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    m_socket->flush();
    try {
        co_return co_await std::move(answer);
    } catch (const TaskCancelled &) {
        co_return std::nullopt;
    }
}

void HelperTunnelSystem::readLines()
{
    while (m_socket && m_socket->canReadLine()) {
        QByteArray line = m_socket->readLine();
        line.chop(1);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(u"notice").toString() == u"sign") {
            Q_EMIT signRequested();
            continue;
        }
        if (m_pending.isEmpty())
            continue;
        // The report of the line with its id; one without an id answers the oldest line.
        qsizetype at = 0;
        if (object.contains(u"id")) {
            const qint64 id = qint64(object.value(u"id").toDouble());
            at = -1;
            for (qsizetype i = 0; i < m_pending.size(); ++i)
                if (m_pending[i].first == id)
                    at = i;
            if (at < 0)
                continue;
        }
        m_pending.takeAt(at).second.fulfil(std::optional<QByteArray>(line));
        // While it runs, the helper's reports tell whether its route is up or being found again.
        if ((m_status == connected || m_status == reasserting) && object.contains(u"running"))
            setStatus(object.value(u"running").toBool() ? int(connected) : int(reasserting));
    }
}

void HelperTunnelSystem::dropPending()
{
    for (const auto &pending : std::exchange(m_pending, {}))
        pending.second.fulfil(std::optional<QByteArray>());
}

void HelperTunnelSystem::ended(QProcess *process)
{
    if (!m_process || process != m_process) {
        process->deleteLater();
        return;
    }
    m_stopLimit.cancel();
    const int code = m_process->exitCode();
    const bool crashed = m_process->exitStatus() == QProcess::CrashExit || m_process->error() == QProcess::FailedToStart;
    m_process->deleteLater();
    m_process = nullptr;
    // Taken out before it is closed: closing tells its own handler, which must not act twice.
    if (QLocalSocket *socket = std::exchange(m_socket, nullptr)) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    dropPending();
    if (m_status != disconnecting && !m_lastError) {
        QString reason = QCoreApplication::translate("HelperTunnelSystem", "The tunnel helper ended (code %1).").arg(code);
        if (crashed)
            reason = QCoreApplication::translate("HelperTunnelSystem", "The tunnel helper ended unexpectedly.");
        m_lastError = helperError(reason);
    }
    setStatus(disconnected);
}

void HelperTunnelSystem::stopTunnel()
{
    if (m_status == disconnected || m_status == invalid || m_status == disconnecting)
        return;
    m_lastError.reset();
    setStatus(disconnecting);
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        m_socket->write("{\"stop\":\"the app stopped it\"}\n");
        m_socket->flush();
        if (m_process)
            limitStop(m_process, false);
    } else if (m_process) {
        m_process->terminate();
        limitStop(m_process, true);
    } else {
        setStatus(disconnected);
    }
}

void HelperTunnelSystem::limitStop(QProcess *process, bool killing)
{
    m_stopLimit.cancel();
    QPointer<QObject> self(this);
    Clock &clock = Clock::current();
    m_stopLimit = ClockTimer(clock, clock.schedule(kStopLimit, [this, self, process, killing] {
        if (!self || m_process != process || process->state() == QProcess::NotRunning)
            return;
        if (killing) {
            qCWarning(lcTunnel, "the tunnel helper did not end when told to; it is killed");
            process->kill();
            return;
        }
        qCWarning(lcTunnel, "the tunnel helper did not end when asked to stop; it is told to end");
        process->terminate();
        limitStop(process, true);
    }));
}

QCoro::Task<std::shared_ptr<TunnelSystemError>> HelperTunnelSystem::lastDisconnectError()
{
    // A copy: g++ 12 moves from a member named in co_return.
    std::shared_ptr<TunnelSystemError> error = m_lastError;
    co_return error;
}

QCoro::Task<std::optional<QByteArray>> HelperTunnelSystem::sendProviderMessage(QByteArray message)
{
    // The helper answers lines in the order they came, so a line's answer is the next report.
    auto asking = exchange(std::move(message));
    co_return co_await std::move(asking);
}
