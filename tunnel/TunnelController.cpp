/*
 * Carries out the wanted work over the system's VPN: a tunnel that is down is started with a saved
 * configuration, one that is up is sent the new work as messages. Calls to apply wait in a queue,
 * and a step whose work has been replaced by then does nothing. The system's status sets the
 * phase, starts and stops the polling for reports, and on an unexpected end leads to one retry or
 * a shown problem. Sign requests found in the reports are answered through the same message path.
 */
#include "tunnel/TunnelController.h"

#include "core/AppInfo.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "tunnel/DirectTunnel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace {
const QString rowsKey = QStringLiteral("tunnel.rows");

// Starts `body` as a task of its own, provided `owner` still exists when the task runs. The check
// is made once, before `body` begins, so a body that uses its owner after a wait needs its own
// guard.
template <typename F>
void onMain(QObject *owner, const char *what, F body)
{
    QPointer<QObject> guard(owner);
    startTask(what, [guard, body = std::move(body)](TaskHandle) -> QCoro::Task<void> {
        if (guard) {
            auto task = body();
            co_await std::move(task);
        }
    });
}
} // namespace

TunnelController::TunnelController(TunnelSystem &system, DirectTunnel &direct, Defaults &defaults, QObject *parent)
    : QObject(parent), m_system(system), m_direct(direct), m_defaults(defaults)
{
    // The queue begins with a fulfilled promise; otherwise the first apply would wait for a step
    // that never ran.
    m_queue.fulfil();
    if (const auto rows = m_defaults.arrayValue(rowsKey))
        for (const auto &value : *rows) {
            // Text that is no UUID parses to a null id and is skipped, so one bad entry does not
            // cost the other rows.
            const QUuid id(value.toString());
            if (!id.isNull())
                m_rows.insert(id);
        }
    // The helper's sign notices reach the handler the controller registers when it takes up the
    // configuration.
    connect(&m_system.connection(), &TunnelConnection::signRequested, &m_direct, &DirectTunnel::signRequested);
}

TunnelController::~TunnelController()
{
    if (m_polling)
        m_polling->cancel();
}

// ---- State ----

void TunnelController::setPhase(Phase phase)
{
    // An unchanged value sends no signal, and the field is set before the signal, so a slot
    // reading it back sees the new value. The three setters below keep the same rule.
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void TunnelController::setWork(TunnelWork work)
{
    if (work == m_work)
        return;
    m_work = std::move(work);
    Q_EMIT workChanged();
}

void TunnelController::setReport(std::optional<TunnelReport> report)
{
    if (report == m_report)
        return;
    m_report = std::move(report);
    Q_EMIT reportChanged();
}

void TunnelController::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void TunnelController::rememberRow(const QUuid &server)
{
    if (m_rows.contains(server))
        return;
    m_rows.insert(server);
    writeRows();
}

void TunnelController::hideRow(const QUuid &server)
{
    // remove() is false for a server that has no row, and then nothing is written or signalled.
    if (!m_rows.remove(server))
        return;
    writeRows();
}

void TunnelController::writeRows()
{
    QStringList texts;
    for (const auto &id : std::as_const(m_rows))
        texts << id.toString(QUuid::WithoutBraces);
    // Sorted so that the same rows give the same stored array, whatever order the set yields them
    // in.
    std::sort(texts.begin(), texts.end());
    m_defaults.setValue(rowsKey, QJsonArray::fromStringList(texts));
    Q_EMIT rowsChanged();
}

// The mode is given just for the server of the current plan, and not while the phase is off, even
// if a work has already been set and its start is still being prepared.
std::optional<TunnelPlan::Mode> TunnelController::choice(const QUuid &server) const
{
    if (m_phase == Phase::off || !m_work.plan || !m_work.plan->server() || m_work.plan->server()->id != server)
        return std::nullopt;
    return m_work.plan->mode;
}

// ---- Applying works ----

QCoro::Task<void> TunnelController::apply(TunnelWork work, bool fresh)
{
    // Set before waiting, so steps still in the queue can tell they are outdated: with A running
    // and then B and C applied, B's turn finds C in m_work and ends without sending anything.
    setWork(work);
    setProblem(std::nullopt);
    // Takes the promise of the step before and leaves its own as the new tail, with no wait in
    // between, so calls run one after another in the order they came.
    Promise<void> previous = m_queue;
    const Promise<void> mine;
    m_queue = mine;
    // However this step ends, the next one may go.
    struct Done {
        Promise<void> promise;
        ~Done() { promise.fulfil(); }
    } done{mine};
    // The controller may be destroyed during a wait. The QPointer is null then, and the resumed
    // coroutine must return before touching a member; the same guard is used throughout the waits
    // below.
    QPointer<TunnelController> self(this);
    try {
        co_await std::move(previous);
    } catch (const TaskCancelled &) {
        // The step before ended with its controller; this one checks for it below.
    }
    if (!self)
        co_return;
    if (fresh) {
        // carryOut makes this comparison itself; restart does not, so it has to be made here.
        if (m_work == work) {
            auto task = restart(work);
            co_await std::move(task);
        }
    } else {
        auto task = carryOut(work);
        co_await std::move(task);
    }
}

QCoro::Task<void> TunnelController::carryOut(TunnelWork work)
{
    if (!(m_work == work))
        co_return;
    // Stopping is merely asked for here. The work, report and phase are cleared by statusChanged
    // once the system reports the end.
    if (work.isIdle()) {
        if (m_manager)
            m_system.connection().stopTunnel();
        co_return;
    }
    QPointer<TunnelController> self(this);
    switch (m_phase) {
    case Phase::connecting:
        // Nothing is sent until the connection is up. A flag is enough, since statusChanged then
        // applies whatever m_work holds, which covers several changes made while connecting.
        m_unsent = true;
        break;
    case Phase::on:
    case Phase::reconnecting: {
        // The logins go ahead of the work, so the tunnel has been sent them before the work that
        // uses them.
        const TunnelMessage logins{TunnelMessage::Logins{TunnelSigning::handedLogins(work, m_secrets)}};
        auto sending = send(logins);
        co_await std::move(sending);
        if (!self)
            co_return;
        const TunnelMessage message{TunnelMessage::Work{work}};
        auto asking = send(message);
        const auto report = co_await std::move(asking);
        // Without a readable answer the last report stays in place.
        if (self && report)
            setReport(report);
        break;
    }
    case Phase::off:
    case Phase::disconnecting: {
        // Allows one fresh start of this work, should it fail here or later while connecting. It
        // is withdrawn once the tunnel is up, a restart begins or the failure is shown.
        m_mayRetry = work;
        // The error is carried out of the handler because C++ does not allow co_await inside a
        // catch block.
        std::exception_ptr error;
        try {
            auto task = start(work);
            co_await std::move(task);
        } catch (const TaskCancelled &) {
            // A cancelled task is not a failed start, so it passes on without a retry or a problem
            // text.
            throw;
        } catch (...) {
            error = std::current_exception();
        }
        if (self && error) {
            auto task = startFailed(error, work);
            co_await std::move(task);
        }
        break;
    }
    }
}

// Readies m_direct, saves the configuration and hands the work to the system, in that order.
// Returning means the start was requested, not that the tunnel is up; a later failure arrives
// through statusChanged.
QCoro::Task<void> TunnelController::start(TunnelWork work)
{
    std::optional<QUuid> server = work.routeServer();
    if (!server && !work.served.isEmpty())
        server = work.served.first().server;
    m_direct.setServerID(server);
    std::optional<TunnelPlan::Mode> mode;
    if (work.plan)
        mode = work.plan->mode;
    // Set even when empty, so a work without a plan does not keep the mode of the one before.
    m_direct.setMode(mode);
    QPointer<TunnelController> self(this);
    co_await m_direct.ready();
    if (!self)
        co_return;
    co_await ownManager();
    if (!self)
        co_return;
    const TunnelConfiguration configuration = saveConfiguration(work);
    auto saving = m_system.save(configuration);
    co_await std::move(saving);
    if (!self)
        co_return;
    // Must come before the system's start: until m_manager is set and the signal connected,
    // statusChanged would miss or ignore the first changes.
    watch(configuration);
    // The configuration is built without m_secrets, so the logins are handed over here, in the
    // start options, keyed by id.
    QJsonObject options{{QStringLiteral("work"), work.toJson()}};
    QJsonObject logins;
    const auto handed = TunnelSigning::handedLogins(work, m_secrets);
    for (auto it = handed.begin(); it != handed.end(); ++it)
        logins.insert(it.key().toString(QUuid::WithoutBraces), it.value().toJson());
    options.insert(QStringLiteral("logins"), logins);
    m_system.start(configuration, options);
}

QCoro::Task<void> TunnelController::restart(TunnelWork work)
{
    // Cleared first, so a second failure ends in a shown problem, whether start throws or the
    // connection fails later.
    m_mayRetry.reset();
    QPointer<TunnelController> self(this);
    co_await removeConfigurations();
    if (!self)
        co_return;
    try {
        auto task = start(work);
        co_await std::move(task);
    } catch (const TaskCancelled &) {
        throw;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        logTunnelFailure("retry", e);
        failed(e);
    }
}

QCoro::Task<TunnelConfiguration> TunnelController::ownManager()
{
    if (m_manager)
        co_return *m_manager;
    const auto kept = co_await m_system.load();
    if (kept && isOwnTunnelConfiguration(*kept))
        co_return *kept;
    co_return TunnelConfiguration{};
}

// Builds the record without storing it; start passes it to the system. The address is the plan's
// first hop, else the first hop of the first served entry, else a fixed name, so it is filled in
// even for a work with neither.
TunnelConfiguration TunnelController::saveConfiguration(const TunnelWork &work) const
{
    TunnelConfiguration configuration;
    configuration.providerBundleIdentifier = providerIdentifier();
    if (work.plan && work.plan->firstHop())
        configuration.serverAddress = work.plan->firstHop()->host;
    else if (!work.served.isEmpty() && !work.served.first().hops.isEmpty())
        configuration.serverAddress = work.served.first().hops.first().host;
    else
        configuration.serverAddress = QStringLiteral("Vantle");
    // Kept so that load can restore the work when a running tunnel reports none.
    configuration.providerConfiguration = work.toJson();
    configuration.excludeLocalNetworks = true;
    configuration.localizedDescription = QStringLiteral("Vantle (download)");
    configuration.enabled = true;
    return configuration;
}

QCoro::Task<void> TunnelController::removeConfigurations()
{
    QPointer<TunnelController> self(this);
    try {
        co_await m_system.remove();
    } catch (const TaskCancelled &) {
        throw;
    } catch (const std::exception &e) {
        // A failed removal is logged and goes no further: the configuration is forgotten below all
        // the same, and a restart can go on.
        qCWarning(lcTunnel, "the VPN configuration could not be removed: %s", e.what());
    }
    if (!self)
        co_return;
    // From here status changes no longer arrive, so a caller must either watch a configuration
    // again, as start does, or set the phase itself, as reset does.
    disconnect(m_statusObserver);
    m_statusObserver = {};
    m_manager.reset();
}

QCoro::Task<void> TunnelController::startFailed(std::exception_ptr error, TunnelWork work)
{
    bool retry = false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        logTunnelFailure("start", e);
        // m_mayRetry may have been cleared or given another work while the start was waiting; an
        // error from this work must not restart then.
        retry = isRetryableStartError(e) && m_mayRetry && *m_mayRetry == work;
        if (!retry)
            failed(e);
    }
    // One restart at most: the restart clears what may be retried first.
    if (retry) {
        auto task = restart(work);
        co_await std::move(task);
    }
}

void TunnelController::failed(const std::exception &error)
{
    m_mayRetry.reset();
    setProblem(DirectTunnel::vpnProblemText(error));
    setWork(TunnelWork{});
    // m_direct hears of the failure just when its approval stands at ready; in other states the
    // problem text alone is set.
    if (m_direct.approval() && m_direct.approval()->is(MacVPNApproval::State::Kind::ready))
        m_direct.vpnStartProblem(&error);
}

QCoro::Task<void> TunnelController::connectFailed(bool wasConnecting, std::optional<TunnelWork> retry)
{
    QPointer<TunnelController> self(this);
    const auto error = co_await m_system.connection().lastDisconnectError();
    if (!self)
        co_return;
    // An end without an error is reported to m_direct if the tunnel never came up; one that had
    // been up ends quietly.
    if (!error) {
        if (wasConnecting)
            m_direct.vpnStartProblem(nullptr);
        co_return;
    }
    logTunnelFailure("connect", *error);
    if (retry && isRetryableStartError(*error)) {
        // Goes through apply to take its turn in the queue and to set the work again, which
        // statusChanged has emptied by now.
        auto task = apply(*retry, true);
        co_await std::move(task);
        co_return;
    }
    setProblem(DirectTunnel::vpnProblemText(*error));
    m_direct.vpnStartProblem(error.get());
}

void TunnelController::logTunnelFailure(const char *step, const std::exception &error) const
{
    // Logs the domain and code, not the error's own text; an error of another type reads "error
    // 0".
    const auto *system = dynamic_cast<const TunnelSystemError *>(&error);
    qCWarning(lcTunnel, "%s failed: %s %d", step, system ? qUtf8Printable(system->domain()) : "error",
              system ? system->code() : 0);
}

QString TunnelController::providerIdentifier()
{
    return AppInfo::bundleIdentifier() + QStringLiteral(".Tunnel");
}

bool TunnelController::isOwnTunnelConfiguration(const TunnelConfiguration &configuration)
{
    return configuration.providerBundleIdentifier == providerIdentifier();
}

bool TunnelController::isRetryableStartError(const std::exception &error)
{
    // A prompt the person dismissed is not put to them again unasked.
    if (const auto *problem = dynamic_cast<const DirectTunnel::Problem *>(&error); problem && problem->declined())
        return false;
    // Domain and code must both match, since a code means something just within its domain. Any
    // other error, including one of an unknown type, counts as worth a retry.
    const auto *system = dynamic_cast<const TunnelSystemError *>(&error);
    return !(system && system->domain() == QLatin1String(TunnelSystemError::vpnDomain)
             && system->code() == TunnelSystemError::configurationWriteFailed);
}

// ---- Taking up a configuration, reset ----

QCoro::Task<void> TunnelController::load()
{
    if (m_manager)
        co_return;
    QPointer<TunnelController> self(this);
    std::optional<TunnelConfiguration> kept;
    try {
        kept = co_await m_system.load();
    } catch (const TaskCancelled &) {
        throw;
    } catch (const std::exception &e) {
        qCWarning(lcTunnel, "the VPN configuration could not be read: %s", e.what());
    }
    // A configuration that could not be read ends here like an absent one, and the controller
    // stays as it was.
    if (!self || !kept || !isOwnTunnelConfiguration(*kept))
        co_return;
    // Also takes over the system's present status, so the phase tested next tells whether a tunnel
    // is already running.
    watch(*kept);
    if (m_phase == Phase::off)
        co_return;
    auto asking = send(TunnelMessage{TunnelMessage::Status{}});
    const auto report = co_await std::move(asking);
    if (!self || !report)
        co_return;
    setReport(report);
    // The running tunnel's own account comes first. If it reports an idle work, the saved one is
    // used, and if that cannot be decoded, an empty one.
    if (!report->work.isIdle()) {
        setWork(report->work);
        co_return;
    }
    try {
        setWork(TunnelWork::fromJson(kept->providerConfiguration));
    } catch (const DecodeError &) {
        setWork(TunnelWork{});
    }
}

QCoro::Task<void> TunnelController::reset()
{
    QPointer<TunnelController> self(this);
    // Stopped before the removal, which clears m_manager and disconnects the observer; the phase
    // is set by hand below for that reason.
    if (m_manager)
        m_system.connection().stopTunnel();
    co_await removeConfigurations();
    if (!self)
        co_return;
    setWork(TunnelWork{});
    setPhase(Phase::off);
}

// ---- Messages and status ----

QCoro::Task<std::optional<TunnelReport>> TunnelController::send(TunnelMessage message)
{
    // No configuration, no answer, malformed JSON and an undecodable report all give nullopt, so
    // callers have one case to handle and none of these throws.
    if (!m_manager)
        co_return std::nullopt;
    auto sending = m_system.connection().sendProviderMessage(message.data());
    const auto answer = co_await std::move(sending);
    if (!answer)
        co_return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return std::nullopt;
    try {
        co_return TunnelReport::fromJson(document.object());
    } catch (const DecodeError &e) {
        qCWarning(lcTunnel, "the tunnel's report cannot be read: %s", e.what());
        co_return std::nullopt;
    }
}

void TunnelController::watch(TunnelConfiguration configuration)
{
    m_manager = std::move(configuration);
    QPointer<TunnelController> self(this);
    m_direct.watchSignRequests([self] {
        if (self)
            self->answerSignRequests();
    });
    // Watching again replaces the old connection; two of them would run statusChanged twice for
    // one change.
    disconnect(m_statusObserver);
    m_statusObserver = connect(&m_system.connection(), &TunnelConnection::statusChanged, this, &TunnelController::statusChanged);
    // The signal tells of later changes, so the present status is read once here.
    statusChanged();
}

TunnelController::Phase TunnelController::phaseOf(int status)
{
    switch (status) {
    case TunnelConnection::connecting:
        return Phase::connecting;
    case TunnelConnection::connected:
        return Phase::on;
    case TunnelConnection::reasserting:
        return Phase::reconnecting;
    case TunnelConnection::disconnecting:
        return Phase::disconnecting;
    // Disconnected and any status not listed count as off.
    default:
        return Phase::off;
    }
}

void TunnelController::statusChanged()
{
    if (!m_manager)
        return;
    const Phase old = m_phase;
    const Phase now = phaseOf(m_system.connection().status());
    setPhase(now);
    if (now == Phase::on || now == Phase::reconnecting) {
        // Once up, the start has succeeded, and a later drop is not retried.
        m_mayRetry.reset();
        startPolling();
        if (m_unsent) {
            m_unsent = false;
            onMain(this, "tunnel send", [this]() -> QCoro::Task<void> {
                auto task = apply(m_work, false);
                co_await std::move(task);
            });
        }
    } else if (m_polling) {
        m_polling->cancel();
        m_polling.reset();
    }
    // Acts on the change to off, not on being off. When start watches a configuration while the
    // tunnel is down, off follows off, and the work just set by apply survives.
    if (now == Phase::off && old != Phase::off) {
        setReport(std::nullopt);
        setWork(TunnelWork{});
        m_unsent = false;
        m_signed.clear();
        // From disconnecting the end was expected and no error is looked up. Going from connecting
        // to off passes on m_mayRetry and true; going from on to off passes nullopt and false.
        if (old != Phase::disconnecting) {
            std::optional<TunnelWork> retry = old == Phase::connecting ? m_mayRetry : std::nullopt;
            m_mayRetry.reset();
            const bool wasConnecting = old == Phase::connecting;
            onMain(this, "tunnel connect failed", [this, wasConnecting, retry]() -> QCoro::Task<void> {
                auto task = connectFailed(wasConnecting, retry);
                co_await std::move(task);
            });
        }
    }
}

void TunnelController::startPolling()
{
    if (m_polling && !m_polling->isCancelled())
        return;
    QPointer<TunnelController> self(this);
    m_polling = startTask("tunnel status poll", [self](TaskHandle handle) -> QCoro::Task<void> {
        while (!handle.isCancelled()) {
            if (!self)
                co_return;
            auto asking = self->send(TunnelMessage{TunnelMessage::Status{}});
            const auto report = co_await std::move(asking);
            // A poll cancelled while waiting must not store its late answer, which could bring
            // back a report already cleared.
            handle.throwIfCancelled();
            if (!self)
                co_return;
            if (report) {
                self->setReport(report);
                if (report->signRequests && !report->signRequests->isEmpty()) {
                    // Signing works from this second answer, so a request no longer listed by then
                    // is left alone.
                    auto askingAgain = self->send(TunnelMessage{TunnelMessage::Status{}});
                    const auto again = co_await std::move(askingAgain);
                    handle.throwIfCancelled();
                    if (!self)
                        co_return;
                    if (again && again->signRequests) {
                        auto answering = self->answerPending(*again->signRequests);
                        co_await std::move(answering);
                    }
                    if (!self)
                        co_return;
                }
            }
            // Chosen anew in each round, so hiding the window takes effect at the next pause.
            Duration pace = kPollHidden;
            if (self->m_onScreen)
                pace = kPollOnScreen;
            auto pause = sleep(pace, handle);
            co_await pause;
        }
    });
}

void TunnelController::setOnScreen(bool visible)
{
    const bool old = m_onScreen;
    m_onScreen = visible;
    // The running poll may be in its long hidden pause; a new one asks at once. Hiding needs no
    // restart.
    if (visible && !old && m_polling) {
        m_polling->cancel();
        m_polling.reset();
        startPolling();
    }
}

void TunnelController::answerSignRequests()
{
    // The notice carries no request, so the status is asked for and its list answered.
    onMain(this, "tunnel sign requests", [this]() -> QCoro::Task<void> {
        QPointer<TunnelController> self(this);
        auto asking = send(TunnelMessage{TunnelMessage::Status{}});
        const auto report = co_await std::move(asking);
        if (self && report && report->signRequests) {
            auto answering = answerPending(*report->signRequests);
            co_await std::move(answering);
        }
    });
}

QCoro::Task<void> TunnelController::answerPending(QList<TunnelSignRequest> requests)
{
    QPointer<TunnelController> self(this);
    for (const auto &request : requests) {
        // A request listed by both a notice's pass and the poll is signed once.
        if (m_signed.contains(request.id))
            continue;
        // Marked before signing starts, because another pass can run during the wait and would
        // sign the request too. The marks last until the tunnel is off.
        m_signed.insert(request.id);
        auto signing = TunnelSigning::signTunnelRequest(request, m_work, m_secrets);
        const TunnelSignature answer = co_await std::move(signing);
        if (!self)
            co_return;
        auto sending = send(TunnelMessage{TunnelMessage::Signature{answer}});
        co_await std::move(sending);
        if (!self)
            co_return;
    }
}
