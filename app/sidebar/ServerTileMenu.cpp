/*
 * Turns the state of one server into a menu and a badge, and carries out the item chosen. Setters
 * and watched sources lead to entriesChanged, upon which both are computed anew from the model; no
 * computed item is kept. An item is known by its action string, which entries() writes and
 * trigger() reads back, so the two must agree on each word and prefix. The watched links depend on
 * the model and on the server, which is why rewatch() runs when either changes.
 */
#include "app/sidebar/ServerTileMenu.h"

#include "app/model/AppModel.h"
#include "app/sidebar/ServerSection.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"
#include "app/model/TunnelChoices.h"
#include "tunnel/TunnelController.h"
#include "tunnel/TunnelTexts.h"

namespace {

// What follows the prefix is the forward's id as uuidText() writes it; trigger() cuts the prefix
// off by its length and parses the rest.
const QString forwardPrefix = QStringLiteral("forward:");
const QString vpnPrefix = QStringLiteral("vpn:");

// The picker's options in order: the choice's action word and label.
struct VpnOption {
    // Off is the missing mode, so it compares equal to the choice of a server that has none.
    std::optional<TunnelPlan::Mode> mode;
    const char *word;
    const char *label;
};
// The submenu and trigger() both walk this table, so an option added here is offered and
// understood alike.
const VpnOption vpnOptions[] = {{std::nullopt, "off", "Off"},
                                {TunnelPlan::Mode::everything, "everything", "All"},
                                {TunnelPlan::Mode::network, "network", "Network"}};

} // namespace

ServerTileMenu::ServerTileMenu(QObject *parent) : QObject(parent) {}

AppModel *ServerTileMenu::app() const
{
    return m_app;
}

void ServerTileMenu::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    m_app = app;
    // The links move to the new model before the signals go out, since a listener may read the
    // entries at once.
    rewatch();
    Q_EMIT appChanged();
    // The id is unchanged, but the connection property notifies through this signal and depends on
    // the model too.
    Q_EMIT serverIDChanged();
    Q_EMIT entriesChanged();
}

QString ServerTileMenu::serverID() const
{
    return m_serverID.isNull() ? QString() : uuidText(m_serverID);
}

void ServerTileMenu::setServerID(const QString &serverID)
{
    // Text that is no UUID parses to the null id, which counts as no server: connection() gives
    // null and the menu is empty.
    const QUuid id = QUuid::fromString(serverID);
    if (id == m_serverID)
        return;
    m_serverID = id;
    rewatch();
    Q_EMIT serverIDChanged();
    Q_EMIT entriesChanged();
}

void ServerTileMenu::setVpnSwitch(bool on)
{
    if (m_vpnSwitch == on)
        return;
    m_vpnSwitch = on;
    Q_EMIT entriesChanged();
}

ServerConnection *ServerTileMenu::connection() const
{
    // The store is asked first because the model makes a connection when one is missing; an id the
    // store does not know must not get one.
    if (!m_app || m_serverID.isNull() || !m_app->store().server(m_serverID))
        return nullptr;
    return &m_app->connection(m_serverID);
}

void ServerTileMenu::rewatch()
{
    // Without dropping the old links, each rewatch() would add a second set and one change would
    // emit entriesChanged several times.
    for (const auto &link : std::as_const(m_watch))
        disconnect(link);
    m_watch.clear();
    if (!m_app)
        return;
    // A change of the server list can add or remove this server, and with it the connection to
    // listen to, so the links are rebuilt before the entries are announced.
    m_watch << connect(&m_app->store(), &ServerStore::serversChanged, this, [this] {
        rewatch();
        Q_EMIT entriesChanged();
    });
    m_watch << connect(&m_app->forwards(), &ForwardLibrary::forwardsChanged, this, &ServerTileMenu::entriesChanged);
    m_watch << connect(&m_app->forwardRunner(), &ForwardRunner::onChanged, this, &ServerTileMenu::entriesChanged);
    // The picker's check and the badge follow the tunnel.
    m_watch << connect(&m_app->tunnel(), &TunnelController::phaseChanged, this, &ServerTileMenu::entriesChanged);
    m_watch << connect(&m_app->tunnel(), &TunnelController::workChanged, this, &ServerTileMenu::entriesChanged);
    // With no known server these two links are left out; the store's signal above brings rewatch()
    // back once the server appears.
    if (ServerConnection *c = connection()) {
        m_watch << connect(c, &ServerConnection::stateChanged, this, &ServerTileMenu::entriesChanged);
        m_watch << connect(c, &ServerConnection::helloChanged, this, &ServerTileMenu::entriesChanged);
    }
}

QList<MenuEntry> ServerTileMenu::entries(const QUuid &serverID, const ServerConnection &c, const ForwardLibrary &forwards,
                                         const ForwardRunner &runner, bool vpnSwitch, const QString &serverName,
                                         std::optional<TunnelPlan::Mode> mode)
{
    QList<MenuEntry> out;
    // A new chat is the one item that depends on the connection: it needs the AI on and a state
    // other than noDaemon.
    if (!c.aiOff() && c.state().kind != ServerConnection::State::Kind::noDaemon)
        out << MenuEntry::button(QStringLiteral("newChat"), tr("New Chat"), QStringLiteral("plus.bubble"));
    out << MenuEntry::button(QStringLiteral("terminal"), tr("Terminal"), QStringLiteral("terminal"));
    out << MenuEntry::button(QStringLiteral("files"), tr("Files"), QStringLiteral("folder"));
    out << MenuEntry::divider();

    MenuEntry sub;
    sub.kind = MenuEntry::Kind::submenu;
    sub.action = QStringLiteral("forwards");
    sub.text = tr("Port Forwards");
    sub.symbol = QStringLiteral("arrow.left.arrow.right");
    const QList<SavedForward> saved = forwards.forwards(serverID);
    for (const SavedForward &forward : saved) {
        MenuEntry toggle;
        toggle.kind = MenuEntry::Kind::toggle;
        toggle.action = forwardPrefix + uuidText(forward.id);
        toggle.text = ServerSection::forwardName(forward);
        // trigger() reads the same set to decide between stopping and starting, so the check mark
        // tells what a click will do.
        toggle.checked = runner.on().contains(forward.id);
        sub.entries << toggle;
    }
    // With nothing saved there is nothing to part, and the submenu holds just the item for a new
    // forward.
    if (!saved.isEmpty())
        sub.entries << MenuEntry::divider();
    sub.entries << MenuEntry::button(QStringLiteral("newForward"), tr("New Forward…"), QStringLiteral("plus"));
    out << sub;
    if (vpnSwitch) {
        MenuEntry vpn;
        vpn.kind = MenuEntry::Kind::submenu;
        vpn.action = QStringLiteral("vpn");
        vpn.text = tr("VPN");
        vpn.symbol = QStringLiteral("lock.shield");
        // An inline picker: its title over its options, the server's choice checked.
        MenuEntry title = MenuEntry::button(QStringLiteral("vpnTitle"), tr("VPN through %1").arg(serverName), {});
        // A heading only; trigger() has no branch for its action either.
        title.enabled = false;
        vpn.entries << title;
        for (const VpnOption &option : vpnOptions) {
            MenuEntry choice;
            choice.kind = MenuEntry::Kind::toggle;
            choice.action = vpnPrefix + QString::fromLatin1(option.word);
            choice.text = QString::fromLatin1(option.label);
            // Both sides are optionals: a server without a mode checks Off, as two empty optionals
            // are equal, and one with the network mode checks Network alone.
            choice.checked = option.mode == mode;
            vpn.entries << choice;
        }
        out << vpn;
    }
    out << MenuEntry::divider();
    out << MenuEntry::button(QStringLiteral("serverInfo"), tr("Server Info"), QStringLiteral("info.circle"));
    return out;
}

QList<MenuEntry> ServerTileMenu::entries() const
{
    ServerConnection *c = connection();
    if (!c)
        return {};
    const auto server = m_app->store().server(m_serverID);
    return entries(m_serverID, *c, m_app->forwards(), m_app->forwardRunner(), m_vpnSwitch, server ? server->name : QString(),
                   m_app->tunnel().choice(m_serverID));
}

QVariantMap ServerTileMenu::badgeVariant() const
{
    if (!m_app || !m_vpnSwitch)
        return {{QStringLiteral("shown"), false}};
    const auto server = m_app->store().server(m_serverID);
    const auto mode = m_app->tunnel().choice(m_serverID);
    if (!server || !mode)
        return {{QStringLiteral("shown"), false}};
    // A server can be chosen while the tunnel is in another phase than on; the badge then still
    // shows, in the secondary tint.
    const bool on = m_app->tunnel().phase() == TunnelController::Phase::on;
    return {{QStringLiteral("shown"), true},
            {QStringLiteral("tint"), on ? QStringLiteral("accent") : QStringLiteral("secondary")},
            {QStringLiteral("tooltip"), TunnelTexts::badgeTooltip(*mode, server->name)},
            {QStringLiteral("accessibleName"), TunnelTexts::badgeAccessible(*mode)}};
}

void ServerTileMenu::trigger(const QString &action)
{
    if (!m_app)
        return;
    const auto server = m_app->store().server(m_serverID);
    if (!server)
        return;
    // The menu is computed again at the click, so an action from a menu drawn earlier does nothing
    // if it is no longer offered, such as "newChat" after the AI was turned off.
    const QStringList offered = MenuEntry::actions(entries());
    if (!offered.contains(action))
        return;
    if (action == QLatin1String("newChat")) {
        m_app->newChat(*server);
    } else if (action == QLatin1String("terminal")) {
        // The task may run on after this object or the model is gone, so it takes a guarded
        // pointer and its own copy of the record instead of this.
        QPointer<AppModel> app(m_app);
        const Server record = *server;
        startTask("opening a terminal", [app, record](TaskHandle) -> QCoro::Task<void> {
            if (app)
                co_await app->newTerminal(record);
        });
    } else if (action == QLatin1String("files")) {
        m_app->showFiles(*server);
    } else if (action == QLatin1String("newForward")) {
        m_app->newForward(*server);
    } else if (action == QLatin1String("serverInfo")) {
        m_app->showServer(server->id);
    } else if (action.startsWith(vpnPrefix)) {
        // "vpn:network" leaves "network", which matches the third option; "vpn:off" hands
        // setChoice() an empty mode.
        for (const VpnOption &option : vpnOptions)
            if (action.mid(vpnPrefix.size()) == QLatin1String(option.word))
                m_app->tunnelChoices().setChoice(option.mode, *server);
    } else if (action.startsWith(forwardPrefix)) {
        const QUuid id = QUuid::fromString(action.mid(forwardPrefix.size()));
        const auto forward = m_app->forwards().forward(id);
        // An id that is no longer saved, or that belongs to another server, is ignored.
        if (!forward || forward->serverID != server->id)
            return;
        QPointer<ForwardRunner> runner(&m_app->forwardRunner());
        // The direction is settled here, before the task starts, so a later change of the set
        // cannot turn a stop into a start.
        const bool on = runner->on().contains(id);
        const SavedForward record = *forward;
        startTask(on ? "stopping a forward" : "starting a forward", [runner, record, on](TaskHandle) -> QCoro::Task<void> {
            if (runner && on)
                co_await runner->stop(record.id);
            else if (runner)
                co_await runner->start(record);
        });
    }
}
