/*
 * Mirrors the selected forward into plain members that the view's properties read, and turns the
 * page's buttons into work on the runner, the library and the VPN choices. Each signal connected
 * in setApp() leads to read(), which rebuilds the whole snapshot, starts or ends the status poll
 * and then emits changed(). Titles, status and traffic come from that snapshot, so they are as old
 * as the last read(). The actions leave the snapshot alone: those that have to wait copy what they
 * need into a task, and the page catches up when a later signal runs read() again.
 */
#include "forwards/screens/ForwardPageModel.h"

#include "app/model/AppModel.h"
#include "app/model/TunnelChoices.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/LocaleText.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"
#include "tunnel/TunnelController.h"

#include <QCoreApplication>

#include <limits>

namespace forward_page {

// Looks the text up in the "ForwardPage" context; where no translation is installed, Qt hands the
// source text back.
QString forwardPageText(const char *text)
{
    return QCoreApplication::translate("ForwardPage", text);
}

// The comparison is made unsigned, before the cast: a count of 9223372036854775808 cast directly
// would come out negative, while here 9223372036854775807 is passed on.
QString forwardByteText(quint64 bytes)
{
    // Past the largest signed count the format takes, the largest is shown.
    return LocaleText::byteCount(qint64(std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()))));
}

// Takes its arguments by value, so the coroutine's frame holds its own copies and does not depend
// on the lambda that started it. The conditions are checked again after each wait, because the
// forward may have stopped or the runner may have been destroyed meanwhile.
QCoro::Task<void> pollWhileRunning(QPointer<ForwardPageModel> page, QPointer<ForwardRunner> runner, QUuid id, TaskHandle task)
{
    for (;;) {
        if (task.isCancelled() || !runner || runner->state(id).kind != ForwardRunner::State::Kind::running)
            co_return;
        // Comes before the wait, so the first refresh is asked for at once and not a second later.
        runner->refreshStatus(id);
        try {
            co_await sleep(ForwardPageModel::pollInterval, task);
        } catch (const TaskCancelled &) {
            // Cancelling during the wait arrives as an exception; returning here makes it an
            // ordinary end of the poll.
            co_return;
        }
    }
}

} // namespace forward_page

using namespace forward_page;

ForwardPageModel::ForwardPageModel(QObject *parent) : QObject(parent) {}

ForwardPageModel::~ForwardPageModel() = default;

// Moves the page to another app model. The old connections go first, or the previous app's signals
// would go on triggering read(). Null is accepted: read() then empties the page and cancels the
// poll.
void ForwardPageModel::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    m_app = app;
    if (app) {
        m_links << connect(&app->forwards(), &ForwardLibrary::forwardsChanged, this, &ForwardPageModel::read);
        m_links << connect(&app->store(), &ServerStore::serversChanged, this, &ForwardPageModel::read);
        m_links << connect(&app->forwardRunner(), &ForwardRunner::statesChanged, this, &ForwardPageModel::read);
        m_links << connect(&app->forwardRunner(), &ForwardRunner::onChanged, this, &ForwardPageModel::read);
        m_links << connect(app, &AppModel::forwardSelectionChanged, this, &ForwardPageModel::read);
        m_links << connect(&app->tunnel(), &TunnelController::workChanged, this, &ForwardPageModel::read);
    }
    Q_EMIT appChanged();
    read();
}

// Starts by clearing every part of the snapshot, so that a selection, forward or server that has
// gone leaves none of its text behind. changed() is emitted even when the values come out the
// same.
void ForwardPageModel::read()
{
    m_forward.reset();
    m_serverName.clear();
    m_state = ForwardRunner::State::stopped();
    m_on = false;
    m_vpnAddress.reset();
    m_vpnHost.clear();
    if (m_app && m_app->forwardSelection()) {
        const auto forward = m_app->forwards().forward(m_app->forwardSelection()->forwardID);
        const auto server = forward ? m_app->store().server(forward->serverID) : std::nullopt;
        // Both must exist: a forward whose server is gone is treated as missing, and available()
        // turns false.
        if (forward && server) {
            m_forward = forward;
            m_serverName = server->name;
            m_state = m_app->forwardRunner().state(forward->id);
            m_on = m_app->forwardRunner().on().contains(forward->id);
            m_vpnAddress = m_app->tunnelChoices().servedAddress(*forward);
            m_vpnHost = m_app->tunnelChoices().vpnHostName(*server);
        }
    }
    // Has to follow the assignments above, since it decides by m_forward and m_state.
    keepPolling();
    Q_EMIT changed();
}

// Brings the poll in line with the snapshot. It is called from read(), which sets m_forward only
// when there is an app, so m_app can be dereferenced once the first check has passed.
void ForwardPageModel::keepPolling()
{
    if (!m_forward || !running()) {
        m_poll.cancel();
        return;
    }
    QPointer<ForwardPageModel> self(this);
    QPointer<ForwardRunner> runner(&m_app->forwardRunner());
    const QUuid id = m_forward->id;
    m_poll.restart(id.toString().toStdString(), "reading a forward's status",
                   [self, runner, id](TaskHandle task) { return pollWhileRunning(self, runner, id, task); });
}

// Comes from the selection and not from m_forward, so it still names a forward that was deleted
// while selected.
QString ForwardPageModel::forwardId() const
{
    return m_app && m_app->forwardSelection() ? uuidText(m_app->forwardSelection()->forwardID) : QString();
}

QString ForwardPageModel::placeholderTitle() const
{
    return forwardPageText("No Forwarding Selected");
}

QString ForwardPageModel::placeholderDescription() const
{
    return forwardPageText("It was deleted, here or on another device.");
}

// The port in the running status, or nothing when there is no such status; copyText() then falls
// back to the saved port.
std::optional<qint64> ForwardPageModel::runningPort() const
{
    if (const auto status = m_state.runningStatus())
        return qint64(status->port);
    return std::nullopt;
}

std::optional<QUrl> ForwardPageModel::link() const
{
    return m_forward ? m_forward->link(QStringLiteral("localhost"), runningPort()) : std::nullopt;
}

QString ForwardPageModel::title() const
{
    return m_forward ? m_forward->name : QString();
}

QString ForwardPageModel::header() const
{
    return m_forward ? SavedForward::title(m_forward->kind, m_serverName) : QString();
}

QString ForwardPageModel::footer() const
{
    return m_forward ? m_forward->scope(m_serverName) : QString();
}

QString ForwardPageModel::exposure() const
{
    return m_forward ? m_forward->exposure(m_serverName) : QString();
}

QString ForwardPageModel::statusKind() const
{
    using Kind = ForwardRunner::State::Kind;
    switch (m_state.kind) {
    case Kind::running:
        return QStringLiteral("running");
    case Kind::starting:
        return QStringLiteral("starting");
    case Kind::waiting:
        return QStringLiteral("waiting");
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::inUse:
        return QStringLiteral("inUse");
    case Kind::stopped:
        break;
    }
    return QStringLiteral("stopped");
}

// Waiting and failed carry their own words from the runner, and a port in use builds its message
// from the details kept in the state; the other kinds have fixed texts.
QString ForwardPageModel::statusText() const
{
    using Kind = ForwardRunner::State::Kind;
    switch (m_state.kind) {
    case Kind::running:
        return forwardPageText("Running");
    case Kind::starting:
        return forwardPageText("Starting…");
    case Kind::waiting:
    case Kind::failed:
        return m_state.text;
    case Kind::inUse:
        return m_state.inUse.message();
    case Kind::stopped:
        break;
    }
    return forwardPageText("Stopped");
}

// A forward can be running and still report a problem, so this is separate from statusText().
QString ForwardPageModel::warning() const
{
    const auto status = m_state.runningStatus();
    return status && status->problem ? *status->problem : QString();
}

QString ForwardPageModel::route() const
{
    return m_forward ? m_forward->route(m_serverName, runningPort()) : QString();
}

QString ForwardPageModel::address() const
{
    return m_forward ? m_forward->address(m_serverName, runningPort()) : QString();
}

// With a saved port of 8080 this gives "localhost:8080" while stopped, and "localhost:49152" if
// the running status reports port 49152.
QString ForwardPageModel::copyText() const
{
    if (!m_forward)
        return {};
    // The same for every kind: a remote forward's copy leaves out the server the address names.
    return QStringLiteral("localhost:") + QString::number(runningPort().value_or(m_forward->listenPort));
}

// Two open connections out of five so far read "2 open, 5 in all"; without a running status the
// text is empty.
QString ForwardPageModel::connections() const
{
    const auto status = m_state.runningStatus();
    if (!status)
        return {};
    return QString::number(status->openConnections) + forwardPageText(" open, ") + QString::number(status->totalConnections)
        + forwardPageText(" in all");
}

QString ForwardPageModel::sent() const
{
    const auto status = m_state.runningStatus();
    return status ? forwardByteText(status->bytesSent) : QString();
}

QString ForwardPageModel::received() const
{
    const auto status = m_state.runningStatus();
    return status ? forwardByteText(status->bytesReceived) : QString();
}

bool ForwardPageModel::showsProxyHelp() const
{
    return m_forward && m_forward->kind == SavedForward::Kind::dynamic;
}

QString ForwardPageModel::proxyHelp() const
{
    return SavedForward::socksHint();
}

bool ForwardPageModel::startAutomatically() const
{
    return m_forward && m_forward->startAutomatically;
}

QString ForwardPageModel::openTitle() const
{
    const auto url = link();
    return url ? SavedForward::linkTitle(*url) : QString();
}

QString ForwardPageModel::openHelp() const
{
    const auto url = link();
    return url ? url->toString() : QString();
}

bool ForwardPageModel::isOn() const
{
    return m_on;
}

QString ForwardPageModel::startStopTitle() const
{
    return m_on ? forwardPageText("Stop") : forwardPageText("Start");
}

QString ForwardPageModel::startStopSymbol() const
{
    return m_on ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
}

QString ForwardPageModel::startStopHelp() const
{
    return m_on ? forwardPageText("Stop forwarding") : forwardPageText("Start forwarding");
}

// Empty unless the port is in use and a free one was found; with 8081 free it reads "Use Port
// 8081".
QString ForwardPageModel::usePortTitle() const
{
    if (m_state.kind != ForwardRunner::State::Kind::inUse || !m_state.inUse.nextFree)
        return {};
    return forwardPageText("Use Port ") + QString::number(*m_state.inUse.nextFree);
}

QString ForwardPageModel::usePortHelp() const
{
    if (m_state.kind != ForwardRunner::State::Kind::inUse || !m_state.inUse.nextFree)
        return {};
    const QString port = QString::number(*m_state.inUse.nextFree);
    return forwardPageText("Listen on port ") + port + forwardPageText(" from now on, and start");
}

QString ForwardPageModel::retryHelp() const
{
    if (m_state.kind != ForwardRunner::State::Kind::inUse)
        return {};
    return forwardPageText("Try port ") + QString::number(m_state.inUse.port) + forwardPageText(" again");
}

// link() does not ask whether the forward runs, so that is checked here before anything is opened.
void ForwardPageModel::open()
{
    const auto url = link();
    if (!m_app || !m_forward || !url || !running())
        return;
    QPointer<AppModel> app(m_app);
    startTask("opening a forward's page", [app, forward = *m_forward, url = *url](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->openForward(forward, url);
    });
}

void ForwardPageModel::edit()
{
    if (m_app && m_forward)
        m_app->setEditingForward(ForwardEditing::edit(m_forward->id));
}

// Goes by m_on and not by the status: a forward that is waiting or has failed but is still in the
// runner's on() set is stopped, which matches the button's title. The copy is taken now because a
// later read() may replace m_forward.
void ForwardPageModel::startOrStop()
{
    if (!m_app || !m_forward)
        return;
    QPointer<ForwardRunner> runner(&m_app->forwardRunner());
    const SavedForward forward = *m_forward;
    if (m_on)
        startTask("stopping a forward", [runner, id = forward.id](TaskHandle) -> QCoro::Task<void> {
            if (runner)
                co_await runner->stop(id);
        });
    else
        startTask("starting a forward", [runner, forward](TaskHandle) -> QCoro::Task<void> {
            if (runner)
                co_await runner->start(forward);
        });
}

bool ForwardPageModel::canServe() const
{
    return m_forward && TunnelChoices::canServe(*m_forward);
}

// Empty for a forward that cannot be served. Otherwise it explains the address in use, or names
// the host the forward would be reached at once served.
QString ForwardPageModel::vpnNote() const
{
    if (!canServe())
        return {};
    if (served())
        return forwardPageText(
            "Any program on this computer reaches it at this address while the VPN is on, without starting the forwarding.");
    return forwardPageText("Serve it through the VPN to reach it at %1 while the VPN is on.").arg(m_vpnHost);
}

QString ForwardPageModel::serveTitle() const
{
    return served() ? forwardPageText("Stop Serving Through VPN") : forwardPageText("Serve Through VPN");
}

void ForwardPageModel::serveOrStop()
{
    if (!m_app || !canServe())
        return;
    QPointer<AppModel> app(m_app);
    const SavedForward forward = *m_forward;
    // Decided at the moment of the click, so a read() that happens before the task runs cannot
    // turn the request around.
    const bool on = !served();
    startTask("serving a forward through the VPN", [app, forward, on](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->tunnelChoices().serve(forward, on);
    });
}

// An unchanged value returns early, so a control that merely repeats the current setting does not
// write to the library. The edit is made on a copy; the page shows it after forwardsChanged runs
// read().
void ForwardPageModel::setStartAutomatically(bool on)
{
    if (!m_app || !m_forward || m_forward->startAutomatically == on)
        return;
    SavedForward changed = *m_forward;
    changed.startAutomatically = on;
    m_app->forwards().put(changed);
}

// Repeats the condition of usePortTitle(), which also makes reading nextFree valid. Port and
// forward are captured by value, since the state may have moved on by the time the task uses them.
void ForwardPageModel::usePort()
{
    if (!m_app || !m_forward || m_state.kind != ForwardRunner::State::Kind::inUse || !m_state.inUse.nextFree)
        return;
    QPointer<ForwardRunner> runner(&m_app->forwardRunner());
    startTask("moving a forward to a free port",
              [runner, port = *m_state.inUse.nextFree, forward = *m_forward](TaskHandle) -> QCoro::Task<void> {
                  if (runner)
                      co_await runner->use(port, forward);
              });
}

// Starts the forward with its saved port unchanged, whatever the current state, unlike usePort(),
// which needs a free port to have been found.
void ForwardPageModel::retry()
{
    if (!m_app || !m_forward)
        return;
    QPointer<ForwardRunner> runner(&m_app->forwardRunner());
    startTask("starting a forward again", [runner, forward = *m_forward](TaskHandle) -> QCoro::Task<void> {
        if (runner)
            co_await runner->start(forward);
    });
}
