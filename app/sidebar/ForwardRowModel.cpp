/*
 * Keeps a snapshot of one forward's state and derives the row's texts, symbol and switch from it.
 * The signals linked in watch() all lead to read(), which gathers the values anew and emits
 * changed() only if one differs. The getters work from that snapshot and the inputs, without
 * asking the runner. setSwitch() sends the user's wish to the runner or the browser route, and its
 * outcome comes back through the same signals.
 */
#include "app/sidebar/ForwardRowModel.h"

#include "app/model/AppModel.h"
#include "app/model/BrowserRouteSources.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "forwards/ForwardLibrary.h"

#include <QCoreApplication>

namespace forward_row {

QString forwardRowText(const char *text)
{
    return QCoreApplication::translate("ForwardRow", text);
}

} // namespace forward_row

using namespace forward_row;

ForwardRowModel::ForwardRowModel(QObject *parent) : QObject(parent) {}

void ForwardRowModel::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    m_app = app;
    // Linking comes before reading, so a change that follows the read still reaches this row.
    watch();
    Q_EMIT inputsChanged();
    read();
}

QString ForwardRowModel::forwardId() const
{
    return m_id.isNull() ? QString() : uuidText(m_id);
}

void ForwardRowModel::setForwardId(const QString &id)
{
    // An id that doesn't parse becomes null, and read() then clears the row.
    const QUuid parsed = parseUuid(id).value_or(QUuid());
    if (parsed == m_id)
        return;
    m_id = parsed;
    Q_EMIT inputsChanged();
    read();
}

void ForwardRowModel::setPage(bool page)
{
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT inputsChanged();
    read();
}

void ForwardRowModel::setServerName(const QString &name)
{
    if (m_serverName == name)
        return;
    m_serverName = name;
    Q_EMIT inputsChanged();
    // read() doesn't compare the server's name, so it would stay silent here; the route texts use
    // the name and have to be fetched again.
    Q_EMIT changed();
}

void ForwardRowModel::watch()
{
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    if (!m_app)
        return;
    ForwardRunner &runner = m_app->forwardRunner();
    // Both the store and the runner's pages are followed whatever m_page says, so setPage() needs
    // only a new read, not new links.
    m_links << connect(&m_app->forwards(), &ForwardLibrary::forwardsChanged, this, &ForwardRowModel::read);
    m_links << connect(&runner, &ForwardRunner::statesChanged, this, &ForwardRowModel::read);
    m_links << connect(&runner, &ForwardRunner::onChanged, this, &ForwardRowModel::read);
    m_links << connect(&runner, &ForwardRunner::pagesChanged, this, &ForwardRowModel::read);
    m_links << connect(&runner, &ForwardRunner::keptForBrowserChanged, this, &ForwardRowModel::read);
    m_links << connect(m_app, &AppModel::revealedForwardChanged, this, &ForwardRowModel::read);
}

void ForwardRowModel::read()
{
    // These defaults are what the row falls back to without an app or an id: no forward, not on,
    // not kept, not revealed.
    std::optional<SavedForward> forward;
    ForwardRunner::State state;
    bool on = false;
    bool kept = false;
    bool revealed = false;
    if (m_app && !m_id.isNull()) {
        const ForwardRunner &runner = m_app->forwardRunner();
        // A page's forward is looked up among the runner's pages and a saved one in the store.
        // Either lookup can come back empty, which makes exists() false and the title blank.
        forward = m_page ? (runner.pages().contains(m_id) ? std::optional(runner.pages().value(m_id)) : std::nullopt)
                         : m_app->forwards().forward(m_id);
        state = runner.state(m_id);
        on = runner.on().contains(m_id);
        kept = runner.keptForBrowser().contains(m_id);
        revealed = m_app->revealedForward() == m_id;
    }
    // The runner's signals concern all forwards, so most reads can find nothing new for this one;
    // stopping here spares the view needless updates.
    if (forward == m_forward && state == m_state && on == m_on && kept == m_kept && revealed == m_revealed)
        return;
    m_forward = forward;
    m_state = state;
    m_on = on;
    m_kept = kept;
    m_revealed = revealed;
    Q_EMIT changed();
}

// None unless the forward has a running status, in which case the route texts show the port it
// listens on.
std::optional<qint64> ForwardRowModel::runningPort() const
{
    if (const auto status = m_state.runningStatus())
        return qint64(status->port);
    return std::nullopt;
}

QString ForwardRowModel::title() const
{
    if (!m_forward)
        return {};
    if (m_page)
        return QStringLiteral("localhost:") + QString::number(m_forward->targetPort);
    return m_forward->name;
}

QString ForwardRowModel::caption() const
{
    if (!m_forward)
        return {};
    // A saved forward shows its route whatever its state; the state lines below are for page
    // forwards only.
    if (!m_page)
        return m_forward->shortRoute(m_serverName, runningPort());
    using Kind = ForwardRunner::State::Kind;
    switch (m_state.kind) {
    // m_kept picks the wording: a page forward the browser has kept outlives its tab, others end
    // with it.
    case Kind::running:
        return m_kept ? forwardRowText("On until you turn it off") : forwardRowText("Stops when its tab closes");
    case Kind::starting:
        return forwardRowText("Starting…");
    case Kind::waiting:
    case Kind::failed:
        return m_state.text;
    case Kind::inUse:
        return m_state.inUse.message();
    case Kind::stopped:
        // Leaves the switch for the shared "Stopped" line, which also covers a kind not listed
        // above.
        break;
    }
    return forwardRowText("Stopped");
}

QString ForwardRowModel::tooltip() const
{
    if (!m_forward)
        return {};
    const QString route = m_forward->route(m_serverName, runningPort());
    if (!m_page)
        return route;
    // The added sentence begins with its own full stop, as it is joined straight onto the route.
    return route
        + (m_kept ? forwardRowText(". Your browser is using it: it's on until you turn it off.")
                  : forwardRowText(". Started for a web tab's page, it stops when its tab closes."));
}

QString ForwardRowModel::symbolFor(SavedForward::Kind kind)
{
    switch (kind) {
    case SavedForward::Kind::local:
        return QStringLiteral("arrow.down.circle");
    case SavedForward::Kind::dynamic:
        return QStringLiteral("globe");
    case SavedForward::Kind::remote:
        return QStringLiteral("arrow.up.circle");
    }
    // Reached only with a value outside the enum; the row then has no symbol.
    return {};
}

QString ForwardRowModel::kindSymbol() const
{
    return m_forward ? symbolFor(m_forward->kind) : QString();
}

bool ForwardRowModel::isOn() const
{
    // A page forward's switch always shows on: it can only be turned off.
    return m_page ? m_forward.has_value() : m_on;
}

QString ForwardRowModel::switchLabel() const
{
    if (!m_forward)
        return {};
    // A page forward is labelled by its port, for example "Stop localhost:3000" for target port
    // 3000. The word's trailing space is part of the translated text.
    if (m_page)
        return forwardRowText("Stop ") + title();
    return (m_on ? forwardRowText("Stop ") : forwardRowText("Start ")) + m_forward->name;
}

QString ForwardRowModel::switchTooltip() const
{
    if (m_page)
        return forwardRowText("Stop forwarding: its page stops too");
    return m_on ? forwardRowText("Stop forwarding") : forwardRowText("Start forwarding");
}

void ForwardRowModel::setSwitch(bool on)
{
    if (!m_app || !m_forward)
        return;
    QPointer<ForwardRunner> runner(&m_app->forwardRunner());
    // Copied because a signal can make read() replace m_forward while the task is still under way.
    const SavedForward forward = *m_forward;
    if (m_page) {
        // A page forward can't be started from its row, so switching on is ignored.
        if (on)
            return;
        // Turning it off stops it, and the web tabs showing its page say so.
        QPointer<AppModel> app(m_app);
        startTask("turning off a page's forward", [app, id = forward.id](TaskHandle) -> QCoro::Task<void> {
            if (app)
                co_await BrowserRoute::turnOffPageForward(id, browserRouteSources(*app));
        });
        return;
    }
    // The runner is given the whole record to start but only the id to stop.
    if (on)
        startTask("starting a forward", [runner, forward](TaskHandle) -> QCoro::Task<void> {
            if (runner)
                co_await runner->start(forward);
        });
    else
        startTask("stopping a forward", [runner, id = forward.id](TaskHandle) -> QCoro::Task<void> {
            if (runner)
                co_await runner->stop(id);
        });
    // The switch shows the runner's on-set, which the start or stop has already changed.
    Q_EMIT changed();
}
