/*
 * Brings one tunnel up and down around its jobs and turns messages into changes and a report.
 * m_tunnel holds the stack from before the jobs start, while m_up is set only after they have
 * started, and path changes are ignored until then. A failed start() throws, but new work that
 * fails in handleMessage() is reported as the route's problem. Both may resume after this object
 * is gone, so they check a QPointer before touching members.
 */
#include "helpers/tunnel/control/TunnelProvider.h"

#include "core/Json.h"
#include "helpers/tunnel/control/TunnelWorkCheck.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcTunnelProvider, "tunnel")

TunnelProvider::TunnelProvider(Environment environment, QObject *parent) : QObject(parent), m_env(std::move(environment)) {}

TunnelProvider::~TunnelProvider()
{
    if (m_tunnel)
        m_tunnel->close();
}

// Made on first use and then kept for later starts, so stop() and a report also work before any
// start.
TunnelJobs &TunnelProvider::jobs()
{
    if (!m_jobs)
        m_jobs = std::make_unique<TunnelJobs>(m_env.jobs);
    return *m_jobs;
}

QCoro::Task<void> TunnelProvider::start(QJsonObject options)
{
    m_logins.open();
    m_logins.hand(TunnelLogins::logins(options));
    std::optional<TunnelWork> work;
    if (options.contains(u"work")) {
        try {
            work = TunnelWork::fromJson(options.value(u"work"));
        } catch (const DecodeError &e) {
            qCWarning(lcTunnelProvider, "the start options' work cannot be read: %s", e.what());
        }
    }
    if (!work && m_env.jobs.defaults)
        work = TunnelJobs::storedWork(*m_env.jobs.defaults);
    if (!work)
        work = m_env.configuration;
    // The first source that yields work decides: idle work in the options ends the start here,
    // even if the stored work has something to do.
    if (!work || work->isIdle())
        throw NothingToDo();
    if (const auto problem = tunnelWorkProblem(*work))
        throw UserError(*problem);

    QPointer<TunnelProvider> self(this);
    PacketTunnelRef tunnel = m_env.makeTunnel();
    m_tunnel = tunnel;
    try {
        co_await jobs().start(*work, tunnel);
    } catch (...) {
        // A stop during the wait has already emptied m_tunnel, and a newer start may have put its
        // own stack there, which must stay.
        if (self && m_tunnel == tunnel)
            m_tunnel.reset();
        tunnel->close();
        throw;
    }
    if (self) {
        m_up = true;
        // A fresh watch forgets the paths of an earlier run.
        m_path = PathWatch();
        if (m_env.currentPath)
            m_path.update(m_env.currentPath());
        qCInfo(lcTunnelProvider, "tunnel up");
    }
}

QCoro::Task<void> TunnelProvider::stop(const QString &reason)
{
    qCInfo(lcTunnelProvider, "tunnel down: %s", qUtf8Printable(reason));
    // Logins waiting for the app's signature end now, so that none holds its session's thread.
    m_logins.close(QStringLiteral("The tunnel stopped before Vantle signed the login."));
    jobs().stop();
    m_up = false;
    // The member is emptied before the close, so a repeated stop finds nothing to close. The stack
    // goes after the jobs that work on it.
    if (PacketTunnelRef tunnel = std::exchange(m_tunnel, nullptr))
        tunnel->close();
    co_return;
}

QCoro::Task<QByteArray> TunnelProvider::handleMessage(QByteArray bytes)
{
    QPointer<TunnelProvider> self(this);
    const TunnelMessage message = TunnelMessage::fromData(bytes);
    if (const auto *work = std::get_if<TunnelMessage::Work>(&message.kind)) {
        // Work that fails this check never reaches the jobs, so what they run now is left as it
        // is.
        std::optional<QString> failure = tunnelWorkProblem(work->work);
        if (!failure) {
            try {
                co_await jobs().apply(work->work, false);
            } catch (const TaskCancelled &) {
                throw;
            } catch (const std::exception &e) {
                failure = problemText(e);
            }
        }
        if (!self)
            co_return QByteArray();
        if (failure)
            jobs().setRouteProblem(failure);
    } else if (const auto *logins = std::get_if<TunnelMessage::Logins>(&message.kind)) {
        m_logins.hand(logins->logins);
    } else if (const auto *signature = std::get_if<TunnelMessage::Signature>(&message.kind)) {
        m_logins.answer(signature->signature);
    }
    // Built after the message has taken effect: a signature just answered is no longer among the
    // sign requests.
    TunnelReport report = jobs().report();
    const auto pending = m_logins.pendingRequests();
    if (!pending.isEmpty())
        report.signRequests = pending;
    co_return QJsonDocument(report.toJson()).toJson(QJsonDocument::Compact);
}

void TunnelProvider::pathChanged(const NetworkPath &path)
{
    if (!m_up)
        return;
    if (m_path.update(path))
        jobs().networkChanged();
}
