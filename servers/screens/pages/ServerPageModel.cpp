/*
 * Answers the page's reads from the saved record and the live connection, and turns its actions
 * into app model calls or tasks. The one thing it stores itself is m_wasConnected, used to notice
 * the moment the connection comes up. bound() passes several connection signals and the key
 * library's on as changed, while state changes go to followState(), which requests the provider.
 * Getters that need a connection or record fall back to false, an empty string or "notConnected"
 * without one.
 */
#include "servers/screens/pages/ServerPageModel.h"

#include "app/model/AppModel.h"
#include "app/model/SidebarSheet.h"
#include "core/Clock.h"
#include "core/TaskHandle.h"
#include "connection/ConnectionLogin.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/pages/GroupChoices.h"

ServerPageModel::ServerPageModel(QObject *parent) : ServerSettingsSection(parent) {}

void ServerPageModel::bound()
{
    ServerConnection *link = connection();
    // The signals share one member function type, which is what lets a braced list hold them for
    // the loop.
    for (auto signal :
         {&ServerConnection::loginChanged, &ServerConnection::localNetworkBlockedChanged, &ServerConnection::needsLoginChanged,
          &ServerConnection::refusingNetworkChanged, &ServerConnection::reconnectingChanged, &ServerConnection::restingChanged,
          &ServerConnection::checkedAtChanged, &ServerConnection::identityChangedChanged, &ServerConnection::loginNoticeChanged})
        connect(link, signal, this, &ServerPageModel::changed);
    connect(link, &ServerConnection::stateChanged, this, &ServerPageModel::followState);
    connect(&app()->sshKeys(), &SshKeyLibrary::keysChanged, this, &ServerPageModel::changed);
    // Reset before followState(), so a connection that is already up when the page binds counts as
    // a fresh entry and gets its provider request.
    m_wasConnected = false;
    followState();
}

// Acts on the change, not the state: connected, connected, failed, connected asks twice, at the
// first and the last, because the repeated connected finds m_wasConnected already true.
void ServerPageModel::followState()
{
    ServerConnection *link = connection();
    const bool now = link && link->state().is(ServerConnection::State::Kind::connected);
    if (now && !m_wasConnected) {
        // The task holds the connection and not this model, so closing the page doesn't end the
        // request.
        QPointer<ServerConnection> guarded(link);
        startTask("server page provider", [guarded](TaskHandle) -> QCoro::Task<void> {
            if (guarded)
                co_await guarded->getProvider();
        });
    }
    m_wasConnected = now;
}

bool ServerPageModel::exists() const
{
    return server().has_value();
}

QString ServerPageModel::address() const
{
    const auto record = server();
    return record ? record->address() : QString();
}

bool ServerPageModel::setUpShown() const
{
    ServerConnection *link = connection();
    return link && !link->isWindowsWithoutAgents();
}

QString ServerPageModel::setUpHelp() const
{
    return tr("Install what agents need on ") + serverName();
}

bool ServerPageModel::newChatEnabled() const
{
    ServerConnection *link = connection();
    return link && !link->aiOff();
}

// The Windows text is tried first and so wins when AI is off as well. Without a connection the
// ordinary shortcut text is returned.
QString ServerPageModel::newChatHelp() const
{
    ServerConnection *link = connection();
    if (link && link->isWindowsWithoutAgents())
        return tr("Agents on Windows are coming. Until then, Vantle gives you terminals, files and key management here.");
    if (link && link->aiOff())
        return tr("AI is off on ") + serverName() + tr(". Turn on AI agents on this page to start chats.");
    return tr("Start a chat on ") + serverName() + tr(" (Ctrl+N)");
}

// The condition for newTerminal() and showFiles(). It asks the state's isLinked(), a different
// test from connected(), which compares with one exact kind.
bool ServerPageModel::linked() const
{
    ServerConnection *link = connection();
    return link && link->state().isLinked();
}

QString ServerPageModel::terminalHelp() const
{
    return tr("Open a terminal on ") + serverName() + tr(" (Ctrl+T)");
}

QString ServerPageModel::filesHelp() const
{
    return tr("Browse and copy files on ") + serverName() + tr(" (Shift+Ctrl+F)");
}

bool ServerPageModel::connected() const
{
    ServerConnection *link = connection();
    return link && link->state().is(ServerConnection::State::Kind::connected);
}

// The store is needed to look up the server this one is reached through; a missing record is
// passed on as no such server.
QString ServerPageModel::reachThrough() const
{
    const auto record = server();
    return app() ? ConnectionSection::reachThrough(record ? record->viaID : std::nullopt, app()->store()) : QString();
}

bool ServerPageModel::resting() const
{
    ServerConnection *link = connection();
    return link && link->resting();
}

// The age is measured against the clock at the moment of reading, so the text grows old until
// changed is sent again, which tick() does.
QString ServerPageModel::restingValue() const
{
    ServerConnection *link = connection();
    return link ? ConnectionSection::restingValue(link->checkedAt(), Clock::current().now()) : QString();
}

QString ServerPageModel::fingerprint() const
{
    const auto record = server();
    return record ? record->hostKeyFingerprint : QString();
}

bool ServerPageModel::identityChanged() const
{
    ServerConnection *link = connection();
    return link && link->identityChanged();
}

QString ServerPageModel::loginNotice() const
{
    ServerConnection *link = connection();
    return link ? link->loginNotice().value_or(QString()) : QString();
}

// Collects the connection's facts into a plain struct and leaves the choice between them to
// ConnectionSection::loginStatus, so which fact wins when several hold is decided there.
ConnectionSection::LoginStatus ServerPageModel::loginStatusKind() const
{
    using Facts = ConnectionSection::LinkFacts;
    ServerConnection *link = connection();
    if (!link)
        return ConnectionSection::LoginStatus::notConnected;
    Facts facts;
    // Stays unset when no login was made; any kind other than key counts as a password.
    if (link->login())
        facts.login = link->login()->kind == ServerConnection::Login::Kind::key ? Facts::LoginKind::key
                                                                                : Facts::LoginKind::password;
    facts.localNetworkBlocked = link->localNetworkBlocked();
    facts.needsLogin = link->needsLogin();
    facts.refusingNetwork = link->refusingNetwork();
    facts.reconnecting = link->reconnecting();
    return ConnectionSection::loginStatus(facts);
}

QString ServerPageModel::loginStatus() const
{
    using Status = ConnectionSection::LoginStatus;
    // There is no default case, so a compiler can warn about a status added later; notConnected
    // leaves the switch for the shared return below.
    switch (loginStatusKind()) {
    case Status::password:
        return QStringLiteral("password");
    case Status::key:
        return QStringLiteral("key");
    case Status::localNetwork:
        return QStringLiteral("localNetwork");
    case Status::refused:
        return QStringLiteral("refused");
    case Status::refusingNetwork:
        return QStringLiteral("refusingNetwork");
    case Status::reconnecting:
        return QStringLiteral("reconnecting");
    case Status::notConnected:
        break;
    }
    return QStringLiteral("notConnected");
}

QString ServerPageModel::loginStatusText() const
{
    using Status = ConnectionSection::LoginStatus;
    ServerConnection *link = connection();
    switch (loginStatusKind()) {
    case Status::password:
        return tr("Logs in with the saved password");
    case Status::key: {
        // Looked up by fingerprint at each read; when the library has no such key, the sentence is
        // built without a name.
        const auto key = app()->sshKeys().key(link->login()->fingerprint);
        return ConnectionSection::keyLoginText(key ? std::optional(key->name) : std::nullopt);
    }
    case Status::localNetwork:
        return tr("Blocked from the local network");
    case Status::refused: {
        const auto record = server();
        return ConnectionSection::loginRefusedText(failure(), record ? std::optional(record->name) : std::nullopt);
    }
    case Status::refusingNetwork:
        return failure();
    case Status::reconnecting:
        return tr("Reconnecting…");
    case Status::notConnected:
        break;
    }
    return tr("Not connected right now");
}

// The state's text is passed on as a failure in the failed state alone; in other states this is
// empty.
QString ServerPageModel::failure() const
{
    ServerConnection *link = connection();
    return link && link->state().is(ServerConnection::State::Kind::failed) ? link->state().text : QString();
}

QString ServerPageModel::group() const
{
    const auto record = server();
    return record ? record->group : QString();
}

QStringList ServerPageModel::groups() const
{
    return app() ? GroupChoices::names(app()->store().servers(), group()) : QStringList();
}

QString ServerPageModel::newGroupTag() const
{
    return GroupChoices::newGroupTag();
}

// Hands the name on as typed; trimming and the test for an empty or unchanged name are not done
// here.
void ServerPageModel::rename(const QString &name)
{
    if (app())
        app()->renameServer(serverID(), name);
}

// Tests newChatEnabled() again at the call, so a click or shortcut that arrives after AI went off
// does nothing.
void ServerPageModel::newChat()
{
    if (const auto record = server(); record && newChatEnabled())
        app()->newChat(*record);
}

void ServerPageModel::newTerminal()
{
    const auto record = server();
    if (!record || !linked())
        return;
    // The task keeps its own copy of the record and a guarded pointer to the app model, not to
    // this page, so the terminal still opens if the page closes meanwhile.
    QPointer<AppModel> model(app());
    startTask("server page terminal", [model, record](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->newTerminal(*record);
    });
}

void ServerPageModel::showFiles()
{
    if (const auto record = server(); record && linked())
        app()->showFiles(*record);
}

// Opens nothing itself: it leaves a request with the app model, and does nothing without a record.
void ServerPageModel::checkIdentity()
{
    if (const auto record = server())
        app()->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::checkIdentity, *record));
}

void ServerPageModel::tryNow()
{
    // There may be no connection, or it may go before the task runs; the check inside the task
    // covers both.
    QPointer<ServerConnection> link(connection());
    startTask("server page try now", [link](TaskHandle) -> QCoro::Task<void> {
        if (link)
            co_await link->connect(true);
    });
}

void ServerPageModel::moveToGroup(const QString &group)
{
    // The picker's "new group" entry arrives here as an ordinary choice, and saving it would make
    // the reserved tag a group name.
    if (group == GroupChoices::newGroupTag() || !app())
        return;
    const auto stored = app()->store().server(serverID());
    if (!stored)
        return;
    // An empty result means there is nothing to change, and the record isn't saved.
    if (const auto changed = GroupChoices::moved(*stored, group))
        app()->saveServer(*changed, false);
}

void ServerPageModel::moveToNewGroup(const QString &typed)
{
    // Takes the same path as the picker, so "  Work " moves to "Work", and typing the reserved tag
    // itself changes nothing.
    moveToGroup(GroupChoices::trimmedName(typed));
}
