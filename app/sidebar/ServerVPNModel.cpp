/*
 * Gathers what the interface shows about the VPN for one server and passes the user's actions on.
 * The getters compute from the model at each call, and the single signal changed stands for all
 * the sources linked in rewatch(). Actions go the other way, through calls such as choose() and
 * runCardAction() into TunnelChoices, DirectTunnel or TunnelController, and come back as changes
 * of those sources. DirectTunnel holds one server id for the whole app, so the card and the
 * password prompt compare it with this object's server before they show.
 */
#include "app/sidebar/ServerVPNModel.h"

#include "app/model/AppModel.h"
#include "app/model/TunnelChoices.h"
#include "core/TaskHandle.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/SavedForward.h"
#include "servers/ServerStore.h"
#include "tunnel/ApprovalCard.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelController.h"
#include "tunnel/TunnelSection.h"
#include "tunnel/TunnelTexts.h"
#include "tunnel/VPNChoice.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

ServerVPNModel::ServerVPNModel(QObject *parent) : QObject(parent) {}

void ServerVPNModel::setApp(AppModel *app)
{
    if (app == m_app)
        return;
    m_app = app;
    rewatch();
    Q_EMIT appChanged();
    Q_EMIT changed();
}

void ServerVPNModel::setServerID(const QString &id)
{
    const QUuid parsed(id);
    if (parsed == m_serverID)
        return;
    // No rewatch() is needed here: the linked sources belong to the model as a whole, not to one
    // server.
    m_serverID = parsed;
    Q_EMIT serverIDChanged();
    Q_EMIT changed();
}

void ServerVPNModel::rewatch()
{
    // Links to the earlier model go first, or its changes would still be reported as changes here.
    for (const auto &c : std::as_const(m_watch))
        disconnect(c);
    m_watch.clear();
    if (!m_app)
        return;
    TunnelController *tunnel = &m_app->tunnel();
    // The pointers in the braces must share one type, so a signal with other parameters needs a
    // connect of its own outside the loop.
    for (auto signal : {&TunnelController::phaseChanged, &TunnelController::workChanged, &TunnelController::reportChanged,
                        &TunnelController::problemChanged})
        m_watch << connect(tunnel, signal, this, &ServerVPNModel::changed);
    DirectTunnel *direct = &m_app->directTunnel();
    for (auto signal : {&DirectTunnel::approvalChanged, &DirectTunnel::failureChanged, &DirectTunnel::serverIDChanged,
                        &DirectTunnel::passwordWantedChanged})
        m_watch << connect(direct, signal, this, &ServerVPNModel::changed);
    m_watch << connect(&direct->passwordAsk(), &HelperPasswordAsk::changed, this, &ServerVPNModel::changed);
    m_watch << connect(&m_app->store(), &ServerStore::serversChanged, this, &ServerVPNModel::changed);
    m_watch << connect(&m_app->forwards(), &ForwardLibrary::forwardsChanged, this, &ServerVPNModel::changed);
}

QString ServerVPNModel::serverName() const
{
    if (!m_app)
        return {};
    const auto server = m_app->store().server(m_serverID);
    return server ? server->name : QString();
}

int ServerVPNModel::choice() const
{
    if (!m_app)
        return 0;
    // The number is the VPNChoice behind the mode; choose() takes the same number back and turns
    // it into a mode through modeOf().
    return int(choiceOf(m_app->tunnel().choice(m_serverID)));
}

QStringList ServerVPNModel::choiceLabels() const
{
    QStringList out;
    for (const VPNChoice c : allVPNChoices())
        out << choiceLabel(c);
    return out;
}

bool ServerVPNModel::tinted() const
{
    return routed() && m_app->tunnel().phase() == TunnelController::Phase::on;
}

QString ServerVPNModel::tooltip() const
{
    const auto mode = m_app ? m_app->tunnel().choice(m_serverID) : std::nullopt;
    return mode ? TunnelTexts::badgeTooltip(*mode, serverName()) : QString();
}

QString ServerVPNModel::accessibleName() const
{
    const auto mode = m_app ? m_app->tunnel().choice(m_serverID) : std::nullopt;
    return mode ? TunnelTexts::badgeAccessible(*mode) : QString();
}

QString ServerVPNModel::statusText() const
{
    if (!routed())
        return {};
    const TunnelController &t = m_app->tunnel();
    const auto status = TunnelTexts::rowStatus(t.problem(), t.phase(), t.report());
    return status ? status->text : QString();
}

bool ServerVPNModel::statusProblem() const
{
    if (!routed())
        return false;
    const TunnelController &t = m_app->tunnel();
    // Same call with the same inputs as in statusText(), so the flag and the text describe the
    // same status.
    const auto status = TunnelTexts::rowStatus(t.problem(), t.phase(), t.report());
    return status && status->problem;
}

namespace {
// Picks the state the approval card shows, or none for no card. An approval that is not ready wins
// over a failure; a ready one is passed over, so a failure can still show. The card and the
// approval getters for visibility, kind and title all ask here and so agree with each other.
std::optional<MacVPNApproval::State> cardState(AppModel *app, const QUuid &server)
{
    if (!app)
        return std::nullopt;
    const DirectTunnel &direct = app->directTunnel();
    // The approval and the failure concern the server DirectTunnel holds; without this test every
    // other server would show them as its own.
    if (direct.serverID() != server)
        return std::nullopt;
    if (direct.approval() && !direct.approval()->is(MacVPNApproval::State::Kind::ready))
        return direct.approval();
    return direct.failure();
}
} // namespace

bool ServerVPNModel::approvalShown() const
{
    return cardState(m_app, m_serverID).has_value();
}

QString ServerVPNModel::approvalKind() const
{
    const auto state = cardState(m_app, m_serverID);
    if (!state)
        return {};
    // Keeps what stands before the first colon: "kind:detail" gives "kind", and a name without a
    // colon comes back whole.
    return state->name().section(u':', 0, 0);
}

QString ServerVPNModel::approvalTitle() const
{
    const auto state = cardState(m_app, m_serverID);
    return state ? state->title() : QString();
}

QVariantList ServerVPNModel::approvalSteps() const
{
    QVariantList out;
    if (!m_app)
        return out;
    // These steps do not depend on a card being shown; card() decides through content.steps
    // whether to include them.
    for (const auto &step : MacVPNApproval::steps(m_app->directTunnel().manualCommand(), m_app->directTunnel().installedFolder()))
        out << QVariantMap{{QStringLiteral("id"), step.id}, {QStringLiteral("text"), step.text}};
    return out;
}

QString ServerVPNModel::icon() const
{
    return routed() ? QStringLiteral("lock.shield.fill") : QStringLiteral("network.badge.shield.half.filled");
}

QVariantMap ServerVPNModel::card() const
{
    const auto state = cardState(m_app, m_serverID);
    // An empty map means that there is no card.
    if (!state)
        return {};
    const ApprovalCard::Content content = ApprovalCard::of(*state, m_app->directTunnel().manualCommand(),
                                                           m_app->directTunnel().passwordWanted());
    QVariantList buttons;
    // The action leaves as text, the form in which runCardAction() takes it back.
    for (const auto &b : content.buttons)
        buttons << QVariantMap{{QStringLiteral("action"), ApprovalCard::actionName(b.action)},
                               {QStringLiteral("text"), b.text},
                               {QStringLiteral("primary"), b.primary}};
    return {{QStringLiteral("title"), state->title()},
            {QStringLiteral("icon"), content.icon},
            {QStringLiteral("explanation"), content.explanation},
            {QStringLiteral("quietExplanation"), content.quietExplanation},
            {QStringLiteral("steps"), content.steps ? approvalSteps() : QVariantList()},
            {QStringLiteral("waiting"), content.waiting},
            {QStringLiteral("buttons"), buttons}};
}

// Collects plain values into an Input and lets TunnelSection::of() make the texts from them; only
// the lines for served forwards are worded here. Without a model the map is empty, so a reader
// must allow for missing keys.
QVariantMap ServerVPNModel::section() const
{
    if (!m_app)
        return {};
    const TunnelController &t = m_app->tunnel();
    TunnelSection::Input in;
    in.serverName = serverName();
    in.mode = t.choice(m_serverID);
    in.phase = t.phase();
    in.report = t.report();
    in.problem = t.problem();
    // The route may leave through another server. That one's name is filled in only if the store
    // still knows it, while routeHasExit reports the exit either way.
    const auto exit = t.work().routeServer();
    in.routeHasExit = exit.has_value();
    if (exit && *exit != m_serverID)
        if (const auto other = m_app->store().server(*exit))
            in.exitServerName = other->name;
    // A server without a served entry leaves the forwards, the host name and the served problem
    // unset.
    if (const auto *entry = t.work().servedEntry(m_serverID)) {
        for (const auto &f : entry->forwards) {
            const auto saved = m_app->forwards().forward(f.id);
            // A forward that has no name, or is no longer saved, goes by its target host: an
            // unnamed one to "db" listening on 5432 reads "db (port 5432)".
            const QString name = saved && !saved->name.isEmpty() ? saved->name : f.targetHost;
            in.servedForwards << tr("%1 (port %2)").arg(name).arg(f.listenPort);
        }
        if (const auto server = m_app->store().server(m_serverID))
            in.vpnHostName = m_app->tunnelChoices().vpnHostName(*server);
        if (t.report() && t.report()->problems.contains(m_serverID))
            in.servedProblem = t.report()->problems.value(m_serverID);
    }
    const TunnelSection::Content c = TunnelSection::of(in);
    return {{QStringLiteral("pickerTitle"), c.pickerTitle},
            {QStringLiteral("footer"), c.footer},
            {QStringLiteral("elsewhere"), c.elsewhere},
            {QStringLiteral("status"), c.status},
            {QStringLiteral("traffic"), c.traffic},
            {QStringLiteral("connections"), c.connections},
            {QStringLiteral("skipped"), c.skipped},
            {QStringLiteral("refused"), c.refused},
            {QStringLiteral("problem"), c.problem},
            {QStringLiteral("served"), c.served},
            {QStringLiteral("servedProblem"), c.servedProblem}};
}

QString ServerVPNModel::privacyTitle() const
{
    const auto notice = m_app ? m_app->tunnelChoices().pendingNotice(m_serverID) : std::nullopt;
    // With no model or no pending notice the argument is false, as for a notice of another kind
    // than forward.
    return TunnelTexts::privacyTitle(notice && notice->kind == TunnelNotice::Kind::forward);
}

QStringList ServerVPNModel::privacyParagraphs() const
{
    if (!m_app)
        return {};
    const auto notice = m_app->tunnelChoices().pendingNotice(m_serverID);
    QString host;
    // The host name is looked up for a forward notice alone; in other cases an empty host is
    // passed on.
    if (notice && notice->kind == TunnelNotice::Kind::forward)
        if (const auto server = m_app->store().server(m_serverID))
            host = m_app->tunnelChoices().vpnHostName(*server);
    return TunnelTexts::privacyParagraphs(serverName(), host);
}

void ServerVPNModel::choose(int index)
{
    // The index is cast to VPNChoice below, so it is limited to 0 to 2 here; a further choice
    // would need a wider bound.
    if (!m_app || index < 0 || index > 2)
        return;
    const auto server = m_app->store().server(m_serverID);
    if (server)
        m_app->tunnelChoices().setChoice(modeOf(VPNChoice(index)), *server);
}

void ServerVPNModel::tryAgain()
{
    if (!m_app)
        return;
    const auto server = m_app->store().server(m_serverID);
    // Repeats the mode DirectTunnel holds, so network stays network; everything is used when it
    // holds none.
    if (server)
        m_app->tunnelChoices().setChoice(m_app->directTunnel().mode().value_or(TunnelPlan::Mode::everything), *server);
}

void ServerVPNModel::installHelper()
{
    // Goes by way of the settings; installing with a typed password is the separate path through
    // submitPassword().
    if (m_app)
        m_app->directTunnel().openSettings();
}

void ServerVPNModel::runCardAction(const QString &action)
{
    if (!m_app)
        return;
    // A name not listed here has no effect, and neither has "showFolder" while the systemBrowser
    // callback is unset.
    if (action == QLatin1String("installHelper"))
        installHelper();
    else if (action == QLatin1String("tryAgain"))
        tryAgain();
    else if (action == QLatin1String("enterPassword"))
        m_app->directTunnel().askPassword();
    else if (action == QLatin1String("showFolder"))
        if (m_app->systemBrowser)
            m_app->systemBrowser(QUrl::fromLocalFile(m_app->directTunnel().appFolder()));
}

bool ServerVPNModel::passwordShown() const
{
    // The one prompt is shared by all servers, so it shows only for the server DirectTunnel holds.
    return m_app && m_app->directTunnel().serverID() == m_serverID && m_app->directTunnel().passwordAsk().asking();
}

bool ServerVPNModel::passwordBusy() const
{
    // Unlike passwordShown(), this getter and the two after it do not compare the server; read
    // them together with it.
    return m_app && m_app->directTunnel().passwordAsk().busy();
}

QString ServerVPNModel::passwordMistake() const
{
    return m_app ? m_app->directTunnel().passwordAsk().mistake() : QString();
}

QString ServerVPNModel::passwordUser() const
{
    return m_app ? m_app->directTunnel().passwordAsk().user() : QString();
}

void ServerVPNModel::submitPassword(const QString &password)
{
    // A password sent after the prompt closed or passed to another server is dropped.
    if (!passwordShown())
        return;
    // This object can go away while the install is awaited, so self is tested before tryAgain() is
    // called on it.
    QPointer<ServerVPNModel> self(this);
    QPointer<AppModel> app(m_app);
    startTask("tunnel helper install with a password", [self, app, typed = password](TaskHandle) mutable -> QCoro::Task<void> {
        // Takes the password out of the closure, which lives as long as the task, so the closure
        // does not hold it during the wait; the local string is then moved into the call.
        QString handed = std::exchange(typed, QString());
        const bool installed = co_await app->directTunnel().installWithPassword(std::move(handed));
        // A start that waited for the install goes on by itself; otherwise this is Try Again.
        if (installed && self && app && app->tunnel().phase() == TunnelController::Phase::off)
            self->tryAgain();
    });
}

void ServerVPNModel::cancelPassword()
{
    if (m_app)
        m_app->directTunnel().cancelPassword();
}

void ServerVPNModel::hideRow()
{
    if (!m_app)
        return;
    // Sets choice 0, the one choice() also reports without a model, and only then hides the row.
    choose(0);
    m_app->tunnel().hideRow(m_serverID);
}

void ServerVPNModel::acceptPrivacy()
{
    if (!m_app)
        return;
    const auto server = m_app->store().server(m_serverID);
    // If the server has left the store, nothing is accepted.
    if (server)
        m_app->tunnelChoices().acceptPending(*server);
}
