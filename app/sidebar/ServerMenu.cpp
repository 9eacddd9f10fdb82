/*
 * Builds a server's context menu from its connection's state and runs the entry picked. `rewatch`
 * ties the menu to the store, the tunnels and the server's connection, and their signals lead to
 * `entriesChanged`, upon which a view reads `entries` again. `trigger` takes an action word back,
 * checks it against a freshly built menu, then calls the app model or hands the word to the view
 * by signal.
 */
#include "app/sidebar/ServerMenu.h"

#include "app/model/AppModel.h"
#include "app/model/TunnelChoices.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelController.h"


ServerMenu::ServerMenu(QObject *parent) : QObject(parent) {}

AppModel *ServerMenu::app() const
{
    return m_app;
}

void ServerMenu::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    m_app = app;
    // Watches are moved before the signals go out, so a listener that reacts at once finds them on
    // the new app.
    rewatch();
    Q_EMIT appChanged();
    Q_EMIT entriesChanged();
}

QString ServerMenu::serverID() const
{
    return m_serverID.isNull() ? QString() : uuidText(m_serverID);
}

void ServerMenu::setServerID(const QString &serverID)
{
    const QUuid id = QUuid::fromString(serverID);
    if (id == m_serverID)
        return;
    m_serverID = id;
    rewatch();
    Q_EMIT serverIDChanged();
    Q_EMIT entriesChanged();
}

void ServerMenu::setVpnSwitch(bool on)
{
    if (m_vpnSwitch == on)
        return;
    // The switch affects only which entries are built, not which objects are watched, so no
    // `rewatch` is needed.
    m_vpnSwitch = on;
    Q_EMIT entriesChanged();
}

ServerConnection *ServerMenu::connection() const
{
    // The store is asked first because the call below makes a connection for an id that has none;
    // a removed server must not get one.
    if (!m_app || m_serverID.isNull() || !m_app->store().server(m_serverID))
        return nullptr;
    // Made when missing, never connected by this.
    return &m_app->connection(m_serverID);
}

void ServerMenu::rewatch()
{
    // Every link is dropped before new ones are made; otherwise each call would add another round
    // of `entriesChanged` per change.
    for (const auto &link : std::as_const(m_watch))
        disconnect(link);
    m_watch.clear();
    if (!m_app)
        return;
    // Adding or removing a server can change whether there is a connection to watch, so the links
    // are rebuilt, this one included.
    m_watch << connect(&m_app->store(), &ServerStore::serversChanged, this, [this] {
        rewatch();
        Q_EMIT entriesChanged();
    });
    // Looping over signals this way needs them all to have the same signature.
    for (auto signal : {&TunnelController::phaseChanged, &TunnelController::workChanged})
        m_watch << connect(&m_app->tunnel(), signal, this, &ServerMenu::entriesChanged);
    for (auto signal : {&DirectTunnel::approvalChanged, &DirectTunnel::serverIDChanged})
        m_watch << connect(&m_app->directTunnel(), signal, this, &ServerMenu::entriesChanged);
    ServerConnection *c = connection();
    if (!c)
        return;
    for (auto signal :
         {&ServerConnection::stateChanged, &ServerConnection::identityChangedChanged, &ServerConnection::needsLoginChanged,
          &ServerConnection::refusingNetworkChanged, &ServerConnection::helloChanged})
        m_watch << connect(c, signal, this, &ServerMenu::entriesChanged);
    // `destroyed` comes while the connection is still being torn down. Queuing the work lets that
    // finish before `rewatch` looks the connection up again, and with `this` as context the call
    // is dropped if the menu goes first.
    m_watch << connect(c, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                rewatch();
                Q_EMIT entriesChanged();
            },
            Qt::QueuedConnection);
    });
}

QList<MenuEntry> ServerMenu::entries(const ServerConnection &c, bool vpnSwitch, bool routed, bool helperWaits)
{
    using Kind = ServerConnection::State::Kind;
    const Kind state = c.state().kind;
    // A terminal and files need only a reachable host, so a server without the daemon offers them
    // too.
    const bool shells = state == Kind::connected || state == Kind::noDaemon;
    QList<MenuEntry> out;
    if (!c.isWindowsWithoutAgents()) {
        MenuEntry chat = MenuEntry::button(QStringLiteral("newChat"), c.aiOff() ? tr("New Chat (AI Is Off)") : tr("New Chat"),
                                           QStringLiteral("plus.bubble"), QStringLiteral("n"));
        // With AI off the entry stays visible but disabled, its title giving the reason; `trigger`
        // then refuses it.
        chat.enabled = !c.aiOff();
        out << chat;
    }
    if (shells) {
        out << MenuEntry::button(QStringLiteral("newTerminal"), tr("New Terminal"), QStringLiteral("terminal"),
                                 QStringLiteral("t"));
        out << MenuEntry::button(QStringLiteral("files"), tr("Files"), QStringLiteral("folder"), QStringLiteral("f"));
    }
    out << MenuEntry::button(QStringLiteral("newForward"), tr("New Forwarding…"), QStringLiteral("arrow.left.arrow.right"),
                             QStringLiteral("p"));
    // Turning the VPN on and off share the key "v", which works because only one of the two is
    // ever listed. The helper entry also depends on the switch: without it, a waiting helper is
    // not mentioned.
    if (vpnSwitch) {
        if (routed)
            out << MenuEntry::button(QStringLiteral("vpnOff"), tr("Turn Off VPN"), QStringLiteral("power"), QStringLiteral("v"));
        else
            out << MenuEntry::button(QStringLiteral("useAsVPN"), tr("Use as VPN"), QStringLiteral("lock.shield"),
                                     QStringLiteral("v"));
        if (helperWaits)
            out << MenuEntry::button(QStringLiteral("installHelper"), tr("Install Tunnel Helper…"),
                                     QStringLiteral("lock.shield.fill"), QStringLiteral("h"));
    }
    // A connected server gets this in any case; one without the daemon gets it unless it is
    // Windows without agents.
    if (state == Kind::connected || (state == Kind::noDaemon && !c.isWindowsWithoutAgents()))
        out << MenuEntry::button(QStringLiteral("setUp"), tr("Set Up…"), QStringLiteral("wrench.and.screwdriver"),
                                 QStringLiteral("u"));
    if (c.identityChanged())
        out << MenuEntry::button(QStringLiteral("checkIdentity"), tr("Check Its Identity…"), QStringLiteral("checkmark.shield"),
                                 QStringLiteral("i"));
    if (c.needsLogin()) {
        out << MenuEntry::button(QStringLiteral("logIn"), tr("Log In…"), QStringLiteral("key.viewfinder"), QStringLiteral("l"));
        // Carries only its kind and action word, with text and entries left empty. As `trigger`
        // accepts buttons alone, "loginRefused" cannot be run through it.
        MenuEntry refused;
        refused.kind = MenuEntry::Kind::submenu;
        refused.action = QStringLiteral("loginRefused");
        out << refused;
    }
    if (c.refusingNetwork())
        out << MenuEntry::button(QStringLiteral("tryNow"), tr("Try Now"), QStringLiteral("arrow.clockwise"), QStringLiteral("w"));
    // From here on the entries do not depend on state, so an unreachable server can still be
    // renamed, edited or removed.
    out << MenuEntry::divider();
    out << MenuEntry::button(QStringLiteral("renameServer"), tr("Rename…"), QStringLiteral("pencil"), QStringLiteral("r"));
    out << MenuEntry::button(QStringLiteral("editConnection"), tr("Edit Connection…"), QStringLiteral("slider.horizontal.3"),
                             QStringLiteral("e"));
    out << MenuEntry::divider();
    MenuEntry remove = MenuEntry::button(QStringLiteral("remove"), tr("Remove Server…"), QStringLiteral("trash"),
                                         QStringLiteral("d"));
    remove.destructive = true;
    out << remove;
    return out;
}

QList<MenuEntry> ServerMenu::entries() const
{
    ServerConnection *c = connection();
    if (!c)
        return {};
    const DirectTunnel &direct = m_app->directTunnel();
    // True only when the direct tunnel is for this server and its approval exists but is neither
    // ready nor starting; another server's waiting approval does not count.
    const bool helperWaits = direct.serverID() == m_serverID && direct.approval()
        && !direct.approval()->is(MacVPNApproval::State::Kind::ready)
        && !direct.approval()->is(MacVPNApproval::State::Kind::starting);
    // Any tunnel choice for the server counts as routed, whatever its mode.
    return entries(*c, m_vpnSwitch, m_app->tunnel().choice(m_serverID).has_value(), helperWaits);
}

void ServerMenu::trigger(const QString &action)
{
    // The menu on screen may be out of date. If the connection dropped while it was open,
    // "newTerminal" is no longer in the fresh list and the click does nothing. Disabled entries
    // and unknown words end the same way.
    bool offered = false;
    for (const MenuEntry &entry : entries())
        if (entry.kind == MenuEntry::Kind::button && entry.action == action && entry.enabled)
            offered = true;
    if (!offered || !m_app)
        return;
    const auto server = m_app->store().server(m_serverID);
    if (!server)
        return;
    if (action == QLatin1String("newChat")) {
        m_app->newChat(*server);
    } else if (action == QLatin1String("newTerminal")) {
        // The task can go on after this call returns, so it gets a guarded pointer to the model
        // and its own copy of the record.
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
    } else if (action == QLatin1String("tryNow")) {
        // Guarded as well: if the connection is gone when the task starts, nothing is tried.
        QPointer<ServerConnection> c(connection());
        startTask("connecting again", [c](TaskHandle) -> QCoro::Task<void> {
            if (c)
                co_await c->connect(true);
        });
    } else if (action == QLatin1String("useAsVPN")) {
        m_app->tunnelChoices().setChoice(TunnelPlan::Mode::everything, *server);
    } else if (action == QLatin1String("vpnOff")) {
        // Passing no mode withdraws the choice that "useAsVPN" makes.
        m_app->tunnelChoices().setChoice(std::nullopt, *server);
    } else if (action == QLatin1String("installHelper")) {
        m_app->directTunnel().openSettings();
    } else if (action == QLatin1String("remove")) {
        // Nothing is deleted here; the signal leaves the next step to whoever listens.
        Q_EMIT remove();
    } else {
        // Takes the remaining offered words: setUp, checkIdentity, logIn, renameServer and
        // editConnection. A new button added to `entries` without a branch above also ends up
        // here.
        Q_EMIT present(action);
    }
}
