#include "servers/screens/setup/AddServerModel.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/KeyringAccess.h"
#include "core/keys/DeviceKeyFile.h"
#include "app/model/DeviceKeys.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/keys/HardwareSigner.h"
#include "core/ssh/SshSession.h"
#include "connection/ConnectionRules.h"
#include "connection/ServerConnection.h"
#include "servers/BundledDaemon.h"
#include "servers/ConnectionErrors.h"
#include "servers/KeyAccessProblem.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/AccessTexts.h"
#include "servers/access/CloseSshSession.h"
#include "servers/access/ServerPasswords.h"
#include "servers/screens/setup/AddServerRules.h"
#include "servers/screens/setup/RemoteLoginGuideModel.h"
#include "servers/screens/setup/ThisComputer.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QVariantMap>

using namespace AddServerRules;

namespace {
// Closes a session an operation opened, waiting for it; a failure to close is of no interest.
QCoro::Task<void> closeAndWait(std::shared_ptr<SshSession> session)
{
    if (session)
        co_await session->close();
}

QVariantMap keyValue(const ManagedKey &key)
{
    return {{QStringLiteral("fingerprint"), key.fingerprint}, {QStringLiteral("name"), key.name}};
}
} // namespace

AddServerModel::AddServerModel(QObject *parent) : QObject(parent)
{
    wire();
}

AddServerModel::AddServerModel(AppModel &app, QString group, QObject *parent) : QObject(parent), m_group(std::move(group))
{
    wire();
    setApp(&app);
}

AddServerModel::~AddServerModel()
{
    close();
}

void AddServerModel::wire()
{
    // Every change that moves a toolbar button's title or state.
    for (auto signal : {&AddServerModel::stepChanged, &AddServerModel::detailsChanged, &AddServerModel::workingChanged,
                        &AddServerModel::loginStateChanged, &AddServerModel::passwordChanged, &AddServerModel::withAIChanged})
        connect(this, signal, this, &AddServerModel::toolbarChanged);
    connect(this, &AddServerModel::loginStateChanged, this, &AddServerModel::passwordChanged);
    connect(this, &AddServerModel::loginStateChanged, this, &AddServerModel::keyChoiceChanged);
    connect(this, &AddServerModel::detailsChanged, this, &AddServerModel::passwordChanged);
}

void AddServerModel::setApp(AppModel *app)
{
    if (app == m_app)
        return;
    m_app = app;
    if (app) {
        connect(&app->store(), &ServerStore::serversChanged, this, &AddServerModel::relaysChanged);
        connect(&app->sshKeys(), &SshKeyLibrary::keysChanged, this, &AddServerModel::keyChoiceChanged);
        connect(&app->sshKeys(), &SshKeyLibrary::heldChanged, this, &AddServerModel::keyChoiceChanged);
        connect(&app->passwords(), &ServerPasswords::enabledChanged, this, &AddServerModel::passwordChanged);
        connect(&app->deviceKeys().keyring(), &KeyringAccess::changed, this, &AddServerModel::passwordChanged);
    }
    Q_EMIT appChanged();
    Q_EMIT relaysChanged();
    Q_EMIT keyChoiceChanged();
}

AppModel *AddServerModel::app() const
{
    return m_app;
}

QObject *AddServerModel::appObject() const
{
    return m_app;
}

QObject *AddServerModel::keyringObject() const
{
    return m_app ? &m_app->deviceKeys().keyring() : nullptr;
}

void AddServerModel::setAppObject(QObject *app)
{
    setApp(qobject_cast<AppModel *>(app));
}

// ---- State ----

void AddServerModel::setStep(Step step)
{
    m_step = step;
    Q_EMIT stepChanged();
    Q_EMIT keyChoiceChanged();
}

#define DETAIL_SETTER(Setter, member)                                                                                  \
    void AddServerModel::Setter(const QString &value)                                                                  \
    {                                                                                                                  \
        if (value == member)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        Q_EMIT detailsChanged();                                                                                       \
    }

DETAIL_SETTER(setName, m_name)
DETAIL_SETTER(setHost, m_host)
DETAIL_SETTER(setPort, m_port)
DETAIL_SETTER(setUser, m_user)
DETAIL_SETTER(setGroup, m_group)

#undef DETAIL_SETTER

void AddServerModel::setViaID(const std::optional<QUuid> &value)
{
    if (value == m_viaID)
        return;
    m_viaID = value;
    Q_EMIT detailsChanged();
}

QStringList AddServerModel::relayNames() const
{
    QStringList out{tr("Directly")};
    if (m_app)
        for (const auto &server : m_app->store().servers())
            out << server.name;
    return out;
}

int AddServerModel::relayIndex() const
{
    if (!m_viaID || !m_app)
        return 0;
    const auto &servers = m_app->store().servers();
    for (qsizetype i = 0; i < servers.size(); ++i)
        if (servers[i].id == *m_viaID)
            return int(i) + 1;
    return 0;
}

void AddServerModel::setRelayIndex(int index)
{
    if (!m_app)
        return;
    const auto &servers = m_app->store().servers();
    setViaID(index >= 1 && index <= servers.size() ? std::optional(servers[index - 1].id) : std::nullopt);
}

void AddServerModel::setPassword(const QString &value)
{
    if (value == m_password)
        return;
    m_password = value;
    Q_EMIT passwordChanged();
}

void AddServerModel::setSavePassword(bool value)
{
    if (value == m_savePassword)
        return;
    m_savePassword = value;
    Q_EMIT passwordChanged();
}

void AddServerModel::setKeyChoice(const std::optional<QString> &fingerprint)
{
    if (fingerprint == m_keyChoice)
        return;
    m_keyChoice = fingerprint;
    Q_EMIT keyChoiceChanged();
}

void AddServerModel::setWorking(bool value)
{
    if (value == m_working)
        return;
    m_working = value;
    Q_EMIT workingChanged();
}

void AddServerModel::setProblem(std::optional<QString> problem, bool refused)
{
    if (problem == m_problem && refused == m_refused)
        return;
    m_problem = std::move(problem);
    m_refused = refused;
    Q_EMIT problemChanged();
}

void AddServerModel::setLoginState(LoginCheckState state)
{
    m_loginState = std::move(state);
    Q_EMIT loginStateChanged();
}

void AddServerModel::appendProgress(const QString &line)
{
    m_progress << line;
    Q_EMIT progressChanged();
}

void AddServerModel::setImporting(bool value)
{
    if (value == m_importing)
        return;
    m_importing = value;
    Q_EMIT importingChanged();
}

void AddServerModel::setWithAI(bool value)
{
    if (value == m_withAI)
        return;
    m_withAI = value;
    Q_EMIT withAIChanged();
}

void AddServerModel::setShowingGuide(bool value)
{
    if (value == showingGuide())
        return;
    if (!value) {
        m_guide->deleteLater();
        m_guide = nullptr;
    } else {
        // The guide is a child of the wizard and stops its checks when it goes, so its calls back
        // always find the wizard. The check is a plain call returning the task: a coroutine lambda
        // would keep reading its captures from the guide's copy of it.
        m_guide = new RemoteLoginGuideModel(
            trimSpaces(m_host), m_user, m_thisMac, [this] { return fetchIdentity(); },
            [this](HostIdentity identity) { guideReady(identity); }, this);
        connect(m_guide, &RemoteLoginGuideModel::closed, this, [this] { setShowingGuide(false); });
        m_guide->start();
    }
    Q_EMIT showingGuideChanged();
}

// ---- Rules ----

bool AddServerModel::canContinue() const
{
    return AddServerRules::canContinue(m_host, m_port, m_user);
}

QString AddServerModel::serverName() const
{
    return AddServerRules::serverName(m_name, m_host);
}

Server AddServerModel::makeServer(const HostIdentity &identity) const
{
    Server server;
    server.id = QUuid::createUuid();
    server.name = serverName();
    server.host = trimSpaces(m_host);
    server.port = portForConnecting(m_port);
    server.user = m_user;
    server.group = trimSpaces(m_group);
    server.viaID = m_viaID;
    server.hostKey = identity.hostKey;
    server.hostKeyFingerprint = identity.fingerprint;
    server.addedAt = Clock::current().now();
    server.storedAI = false;
    return server;
}

void AddServerModel::throwNoKey() const
{
    // Without a keyring this device's key could be neither read nor made: say so, not that the key
    // is missing.
    if (m_app && m_app->deviceKeys().keyring().unavailable())
        throw UserError(tr("This device's key can't be read or made: the desktop keyring is locked or not running. "
                           "Unlock it, or keep the key in a file."));
    throw KeyAccessProblem::notHeld(tr("this device's key"));
}

std::optional<ManagedKey> AddServerModel::chosenKey() const
{
    if (!m_app)
        return std::nullopt;
    const SshKeyLibrary &library = m_app->sshKeys();
    if (m_keyChoice)
        if (const auto key = library.key(m_keyChoice); key && library.held().contains(key->fingerprint))
            return key;
    return library.deviceKey();
}

bool AddServerModel::agentsUnavailable(const QUuid &serverID) const
{
    const auto record = m_app ? m_app->store().server(serverID) : std::nullopt;
    return record && record->system && record->system->kind == QLatin1String("windows") && !BundledDaemon::hasWindows();
}

// ---- Running work ----

void AddServerModel::checkpoint(const QPointer<AddServerModel> &self)
{
    if (!self || self->m_closed || !self->m_app)
        throw TaskCancelled();
}

QCoro::Task<void> AddServerModel::perform(std::function<QCoro::Task<void>()> work)
{
    QPointer<AddServerModel> self(this);
    setWorking(true);
    setProblem(std::nullopt, false);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (const TaskCancelled &) {
        // Cancelled or closed: nothing to show.
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && !m_closed) {
        const QString trimmed = trimSpaces(m_host);
        bool refused = false;
        try {
            std::rethrow_exception(failure);
        } catch (const CoreError &error) {
            refused = error.kind() == CoreError::Kind::connectionFailed
                && error.connectionKind() == CoreError::ConnectionKind::connectionRefused;
        } catch (const std::exception &error) {
            // Worded the same way below, without the help for a refused connection.
            qCInfo(lcServers, "adding a server failed: %s", qUtf8Printable(errorText(error)));
        }
        // A refused connection names the address and port tried, unless a relay stood between.
        const std::optional<quint16> port = m_viaID ? std::nullopt : std::optional<quint16>(portForConnecting(m_port));
        setProblem(describeConnectionError(failure, m_name.isEmpty() ? m_host : m_name, trimmed, port), refused);
    }
    setWorking(false);
}

void AddServerModel::start(const char *what, std::function<QCoro::Task<void>()> work)
{
    QPointer<AddServerModel> self(this);
    const TaskHandle handle = startTask(what, [self, work](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->perform(work);
    });
    m_runTask = handle;
    m_tasks << handle;
}

void AddServerModel::startCheck(const HostIdentity &identity)
{
    QPointer<AddServerModel> self(this);
    m_tasks << startTask("checking which keys a new server takes", [self, identity](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->checkLogin(identity);
    });
}

// ---- Operations ----

QCoro::Task<std::shared_ptr<SshSession>> AddServerModel::relaySession()
{
    QPointer<AddServerModel> self(this);
    checkpoint(self);
    if (!m_viaID)
        co_return std::shared_ptr<SshSession>{};
    QPointer<AppModel> app = m_app;
    const QUuid via = *m_viaID;
    // A relay chain that runs in a circle would wait on itself: it is refused before connecting.
    const QList<QUuid> loop = ConnectionRules::relayLoop(via, [app](const QUuid &id) -> std::optional<QUuid> {
        const auto s = app ? app->store().server(id) : std::nullopt;
        return s ? s->viaID : std::nullopt;
    });
    if (!loop.isEmpty()) {
        QStringList names;
        for (const auto &id : loop) {
            const auto s = app->store().server(id);
            names << (s ? s->name : tr("a removed server"));
        }
        throw RelayLoop(ServerConnection::relayLoopText(names));
    }
    auto session = co_await app->connect(via);
    checkpoint(self);
    co_return session;
}

QCoro::Task<HostIdentity> AddServerModel::fetchIdentity()
{
    QPointer<AddServerModel> self(this);
    const QString address = trimSpaces(m_host);
    const quint16 number = portForConnecting(m_port);
    auto via = co_await relaySession();
    const HostIdentity identity = co_await fetchHostKey(address, number, via);
    checkpoint(self);
    co_return identity;
}

QCoro::Task<void> AddServerModel::checkLogin(HostIdentity identity)
{
    QPointer<AddServerModel> self(this);
    if (!m_app)
        co_return;
    setLoginState(LoginCheckState::checking());
    const QString address = trimSpaces(m_host);
    const quint16 number = portForConnecting(m_port);
    const QString login = m_user;
    std::optional<LoginCheck> check;
    try {
        auto via = co_await relaySession();
        QPointer<AppModel> app = m_app;
        checkpoint(self);
        check = co_await app->checkLogin(std::nullopt, address, number, identity.hostKey, login, via);
    } catch (const TaskCancelled &) {
        co_return;
    } catch (const std::exception &error) {
        qCInfo(lcServers, "the login check of a new server failed: %s", qUtf8Printable(errorText(error)));
    }
    if (!self || m_closed)
        co_return;
    setLoginState(check ? LoginCheckState::done(*check) : LoginCheckState::failed());
}

void AddServerModel::storeServer(const Server &server)
{
    // The server list is written at once; a failure to write is this run's failure.
    m_app->addServer(server);
    m_added = server;
}

void AddServerModel::finishAdding(const HostIdentity &identity, const std::optional<QString> &keyFingerprint)
{
    // However often a finishing button is pressed, one record is stored.
    if (m_added)
        return;
    const Server server = makeServer(identity);
    storeServer(server);
    if (keyFingerprint)
        m_app->sshKeys().setLoginMethod(LoginMethod::key(*keyFingerprint), server.id);
    setStep(Step::use);
}

QCoro::Task<void> AddServerModel::logInWithKey(ManagedKey key, HostIdentity identity)
{
    QPointer<AddServerModel> self(this);
    checkpoint(self);
    const Server server = makeServer(identity);
    auto via = co_await relaySession();
    QPointer<AppModel> app = m_app;
    auto session = co_await tryKeyLogin(key, server, via, &app->deviceKeys().cachedKey);
    if (!self || m_closed) {
        closeSshSession(session);
        throw TaskCancelled();
    }
    appendProgress(tr("Logged in with ") + key.name);
    const bool isDeviceKey = key.kind == ManagedKey::Kind::device;
    if (isDeviceKey || !m_app->sshKeys().deviceKey()) {
        co_await closeAndWait(session);
        checkpoint(self);
        finishAdding(identity, isDeviceKey ? std::nullopt : std::optional(key.fingerprint));
        co_return;
    }
    m_keySession = session;
    switch (m_app->sshKeys().afterPasswordLogin()) {
    case AfterPasswordLogin::ask:
        m_loggedInWith = key;
        setStep(Step::installDeviceKey);
        co_return;
    case AfterPasswordLogin::installDeviceKey:
        co_await finishDeviceKeyStep(identity, key, true);
        co_return;
    case AfterPasswordLogin::never:
        co_await finishDeviceKeyStep(identity, key, false);
        co_return;
    }
}

QCoro::Task<std::shared_ptr<SshSession>> AddServerModel::passwordLogin(Server server, HostIdentity identity, QString typed,
                                                                       std::shared_ptr<SshSession> via)
{
    QPointer<AddServerModel> self(this);
    try {
        co_return co_await SshSession::connectWithPassword(server.host, server.port, identity.hostKey, server.user, typed, via);
    } catch (const CoreError &error) {
        if (error.kind() != CoreError::Kind::authenticationFailed)
            throw;
    }
    // A refused password is cleared, so the next try starts from an empty field.
    if (self)
        setPassword(QString());
    throw UserError(tr("%1 didn't accept the password. Type it again.").arg(serverName()));
}

QCoro::Task<void> AddServerModel::logInWithPasswordOnly(HostIdentity identity)
{
    QPointer<AddServerModel> self(this);
    checkpoint(self);
    const QString typed = m_password;
    const bool keep = m_savePassword;
    const Server server = makeServer(identity);
    auto via = co_await relaySession();
    auto session = co_await passwordLogin(server, identity, typed, via);
    if (!self || m_closed) {
        closeSshSession(session);
        throw TaskCancelled();
    }
    co_await closeAndWait(session);
    checkpoint(self);
    setPassword(QString());
    appendProgress(tr("Logged in with the password"));
    if (m_added)
        co_return;
    storeServer(server);
    // This server takes no keys: the password is how the app logs in again, when the person let it
    // be saved.
    if (keep)
        m_app->passwords().save(typed, typed, server.id);
    m_app->sshKeys().setLoginMethod(LoginMethod::password(), server.id);
    setStep(Step::use);
}

QCoro::Task<void> AddServerModel::addWithKeyLogin(HostIdentity identity, std::optional<QString> password)
{
    QPointer<AddServerModel> self(this);
    checkpoint(self);
    const auto key = chosenKey();
    if (!key)
        throwNoKey();
    const Server server = makeServer(identity);
    auto via = co_await relaySession();
    QPointer<AppModel> app = m_app;
    auto session = co_await tryKeyLogin(*key, server, via, &app->deviceKeys().cachedKey);
    if (!self || m_closed) {
        closeSshSession(session);
        throw TaskCancelled();
    }
    co_await closeAndWait(session);
    checkpoint(self);
    appendProgress(tr("Logged in with ") + key->name);
    if (m_added)
        co_return;
    storeServer(server);
    // Recorded only for a saved server.
    if (key->kind != ManagedKey::Kind::device)
        m_app->sshKeys().setLoginMethod(LoginMethod::key(key->fingerprint), server.id);
    if (password)
        m_app->passwords().save(*password, *password, server.id);
    setStep(Step::use);
}

QCoro::Task<void> AddServerModel::logInWithPassword(HostIdentity identity)
{
    QPointer<AddServerModel> self(this);
    checkpoint(self);
    const auto key = chosenKey();
    if (!key)
        throwNoKey();
    const QString typed = m_password;
    const Server server = makeServer(identity);
    auto via = co_await relaySession();
    auto session = co_await passwordLogin(server, identity, typed, via);
    if (!self || m_closed) {
        closeSshSession(session);
        throw TaskCancelled();
    }
    setPassword(QString());
    appendProgress(tr("Logged in with the password"));
    AuthorizedKeyChange change;
    try {
        change = co_await session->addAuthorizedKey(key->publicLine);
    } catch (...) {
        closeSshSession(session);
        throw;
    }
    co_await closeAndWait(session);
    checkpoint(self);
    appendProgress(keyChangeLine(key->name, change));
    // Chosen apart from the co_await: g++ 12 destroys the result of a conditional expression among
    // a co_await's arguments twice, which freed the typed password before it was saved.
    std::optional<QString> kept;
    if (m_savePassword)
        kept = typed;
    co_await addWithKeyLogin(identity, kept);
}

QCoro::Task<void> AddServerModel::finishDeviceKeyStep(HostIdentity identity, ManagedKey key, bool install)
{
    QPointer<AddServerModel> self(this);
    checkpoint(self);
    if (m_added)
        co_return;
    std::optional<QString> fingerprint = key.fingerprint;
    const auto device = m_app->sshKeys().deviceKey();
    if (install && m_keySession && device) {
        const std::shared_ptr<SshSession> session = m_keySession;
        const AuthorizedKeyChange change = co_await session->addAuthorizedKey(device->publicLine);
        checkpoint(self);
        appendProgress(keyChangeLine(device->name, change));
        fingerprint.reset();
    }
    if (auto session = std::exchange(m_keySession, nullptr))
        co_await closeAndWait(session);
    checkpoint(self);
    finishAdding(identity, fingerprint);
}

void AddServerModel::finishUse(const QUuid &serverID)
{
    if (m_withAI && m_app) {
        auto record = m_app->store().server(serverID);
        if (record && !agentsUnavailable(serverID)) {
            record->storedAI = true;
            try {
                m_app->saveServer(*record, false);
            } catch (const std::exception &error) {
                qCWarning(lcServers, "a new server's AI switch couldn't be saved: %s", qUtf8Printable(errorText(error)));
            }
            Q_EMIT added(record->id);
        }
    }
    Q_EMIT finished();
}

QCoro::Task<void> AddServerModel::addThisMac()
{
    QPointer<AddServerModel> self(this);
    const ThisComputer here = ThisComputer::current();
    setName(here.name);
    setHost(here.host);
    setPort(here.port);
    setUser(here.user);
    m_thisMac = true;
    // Made apart from the co_await: g++ 12 destroys a temporary of a co_await expression twice,
    // which would drop the weak pointer's count below its holders.
    std::function<QCoro::Task<void>()> work = [self]() -> QCoro::Task<void> {
        checkpoint(self);
        const HostIdentity identity = co_await self->fetchIdentity();
        self->m_identity = identity;
        self->setStep(Step::identity);
    };
    co_await perform(std::move(work));
    if (self && m_refused && !m_closed)
        setShowingGuide(true);
}

void AddServerModel::guideReady(const HostIdentity &identity)
{
    setShowingGuide(false);
    setProblem(std::nullopt, false);
    if (m_step != Step::details || m_closed)
        return;
    m_identity = identity;
    setStep(Step::identity);
}

// ---- Views ----

QString AddServerModel::fingerprint() const
{
    return m_identity ? m_identity->fingerprint : QString();
}

QString AddServerModel::keyType() const
{
    return m_identity ? m_identity->keyType : QString();
}

QString AddServerModel::checkCommand() const
{
    return m_identity ? AddServerRules::checkCommand(m_identity->keyType) : QString();
}

AddServerModel::LoginState AddServerModel::loginStateCase() const
{
    switch (m_loginState.state) {
    case LoginCheckState::Case::checking:
        return LoginState::checking;
    case LoginCheckState::Case::done:
        return LoginState::done;
    case LoginCheckState::Case::failed:
        break;
    }
    return LoginState::failed;
}

QString AddServerModel::stepName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Step>().valueToKey(int(m_step)));
}

QString AddServerModel::loginStateName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<LoginState>().valueToKey(int(loginStateCase())));
}

QVariantList AddServerModel::usableKeys() const
{
    QVariantList out;
    if (m_loginState.state == LoginCheckState::Case::done)
        for (const auto &key : m_loginState.check.usable)
            out << keyValue(key);
    return out;
}

QVariantList AddServerModel::elsewhereKeys() const
{
    QVariantList out;
    if (m_loginState.state == LoginCheckState::Case::done)
        for (const auto &key : m_loginState.check.elsewhere)
            out << keyValue(key);
    return out;
}

bool AddServerModel::showsPassword() const
{
    return m_loginState.state == LoginCheckState::Case::failed
        || (m_loginState.state == LoginCheckState::Case::done && m_loginState.check.takesPassword);
}

bool AddServerModel::onlyKeys() const
{
    return m_loginState.state == LoginCheckState::Case::done && !m_loginState.check.takesPassword
        && m_loginState.check.usable.isEmpty();
}

std::optional<bool> AddServerModel::keysOnWindows() const
{
    // This computer is no Windows machine; another server's system is known only once Set Up ran.
    return m_thisMac ? std::optional<bool>(false) : std::nullopt;
}

QString AddServerModel::onlyKeysText() const
{
    return serverName() + tr(" only accepts keys, and none of yours is on it yet. Add this device's key to ")
        + authorizedKeysPlace(m_user, keysOnWindows()) + tr(", then check again.");
}

QString AddServerModel::passwordLabel() const
{
    return tr("Password for ") + m_user;
}

bool AddServerModel::canSavePassword() const
{
    return !(m_app && m_app->deviceKeys().keyring().unavailable());
}

bool AddServerModel::showsSaveToggle() const
{
    return m_app && m_app->passwords().enabled();
}

QString AddServerModel::passwordFooter() const
{
    const bool saving = showsSaveToggle() && m_savePassword;
    // Passwords are saved only in the keyring: without one, saying they are would be untrue.
    const bool noKeyring = m_app && m_app->deviceKeys().keyring().unavailable();
    if (m_loginState.state == LoginCheckState::Case::done && !m_loginState.check.takesKeys) {
        if (saving && noKeyring)
            return serverName() + tr(" doesn't take keys, so Vantle logs in with its password, which it can save only "
                                     "once the keyring is unlocked.");
        if (saving)
            return serverName() + tr(" doesn't take keys, so Vantle logs in with its password, saved in the keyring.");
        return serverName() + tr(" doesn't take keys, so Vantle can log in to it again only with its saved password.");
    }
    if (saving && noKeyring)
        return tr("Installs this device's key. The password can't be saved while the keyring is locked or not running, so "
                  "it's used once, then forgotten.");
    if (saving)
        return tr("Installs this device's key. The password is saved in the keyring, for setup.");
    return tr("Used once to install this device's key, then forgotten.");
}

QString AddServerModel::passwordWarning() const
{
    if (m_loginState.state != LoginCheckState::Case::done || m_loginState.check.takesKeys)
        return {};
    if (showsSaveToggle() && m_savePassword)
        return {};
    if (!showsSaveToggle())
        return tr("Saving passwords is off, so Vantle won't be able to log in to ") + serverName()
            + tr(" after this. Turn saving passwords on in Settings first.");
    return tr("Turn on Save password: without it, Vantle won't be able to log in to ") + serverName() + tr(" after this.");
}

bool AddServerModel::showsKeySection() const
{
    if (!chosenKey())
        return false;
    return !(m_loginState.state == LoginCheckState::Case::done && !m_loginState.check.takesKeys);
}

QVariantList AddServerModel::keyChoices() const
{
    QVariantList out;
    if (!m_app)
        return out;
    const QList<ManagedKey> here = m_app->sshKeys().keysHere();
    if (here.size() < 2)
        return out;
    for (const auto &key : here)
        out << QVariantMap{{QStringLiteral("fingerprint"), key.fingerprint},
                           {QStringLiteral("title"), key.kind == ManagedKey::Kind::device ? key.name + tr(" (this device's key)")
                                                                                          : key.name}};
    return out;
}

int AddServerModel::keyChoiceIndex() const
{
    const auto key = chosenKey();
    if (!key || !m_app)
        return -1;
    const QList<ManagedKey> here = m_app->sshKeys().keysHere();
    for (qsizetype i = 0; i < here.size(); ++i)
        if (here[i].fingerprint == key->fingerprint)
            return int(i);
    return -1;
}

void AddServerModel::setKeyChoiceIndex(int index)
{
    if (!m_app)
        return;
    const QList<ManagedKey> here = m_app->sshKeys().keysHere();
    if (index >= 0 && index < here.size())
        setKeyChoice(here[index].fingerprint);
}

QString AddServerModel::chosenKeyLine() const
{
    const auto key = chosenKey();
    return key ? key->publicLine : QString();
}

QString AddServerModel::keyFooter() const
{
    const auto key = chosenKey();
    if (!key)
        return {};
    QString text;
    // Where this device keeps the key: its key file when the person chose one, else the keyring.
    if (key->enclave) {
        const auto device = m_app->sshKeys().deviceKey();
        if (device && device->fingerprint == key->fingerprint && DeviceKeyFile::exists())
            text = tr("The key is kept in a file on this computer that only you can read. ");
        else
            text = tr("The key is kept in this computer's keyring. ");
    }
    return text + tr("It goes into ") + authorizedKeysPlace(std::nullopt, keysOnWindows())
        + tr(". Other lines in the file stay as they are, and Vantle keeps a backup.");
}

bool AddServerModel::showsAlreadyInstalled() const
{
    return showsKeySection() && m_loginState.state == LoginCheckState::Case::failed;
}

QString AddServerModel::loggedInText() const
{
    return m_loggedInWith ? tr("Logged in with ") + m_loggedInWith->name : QString();
}

QString AddServerModel::deviceKeyLine() const
{
    const auto device = m_app ? m_app->sshKeys().deviceKey() : std::nullopt;
    return device ? device->publicLine : QString();
}

QString AddServerModel::deviceKeyFooter() const
{
    if (!m_loggedInWith)
        return {};
    return tr("This line goes into ") + authorizedKeysPlace(m_user, keysOnWindows())
        + tr(", so this device logs in with its own key. Other lines stay as they are, and Vantle keeps a backup. Skip to "
             "keep logging in with ")
        + m_loggedInWith->name + QLatin1Char('.');
}

QString AddServerModel::useHeader() const
{
    return tr("What is ") + serverName() + tr(" for?");
}

bool AddServerModel::agentsUnavailableHere() const
{
    return m_added && agentsUnavailable(m_added->id);
}

QString AddServerModel::cancelTitle() const
{
    switch (m_step) {
    case Step::use:
        return {};
    case Step::installDeviceKey:
        return tr("Skip");
    default:
        return tr("Cancel");
    }
}

bool AddServerModel::cancelEnabled() const
{
    // Skip finishes the wizard's work: not while a run is going.
    return m_step != Step::installDeviceKey || !m_working;
}

QString AddServerModel::confirmTitle() const
{
    switch (m_step) {
    case Step::details:
        return tr("Continue");
    case Step::identity:
        return tr("It Matches");
    case Step::login:
        switch (m_loginState.state) {
        case LoginCheckState::Case::checking:
        case LoginCheckState::Case::failed:
            return tr("Install Key");
        case LoginCheckState::Case::done:
            if (!m_loginState.check.usable.isEmpty())
                return tr("Log In");
            if (!m_loginState.check.takesPassword)
                return tr("Check Again");
            return m_loginState.check.takesKeys ? tr("Install Key") : tr("Log In");
        }
        return {};
    case Step::installDeviceKey:
        return tr("Install Key");
    case Step::use:
        return m_withAI && !agentsUnavailableHere() ? tr("Continue to Set Up") : tr("Done");
    }
    return {};
}

bool AddServerModel::confirmEnabled() const
{
    switch (m_step) {
    case Step::details:
        return canContinue() && !m_working;
    case Step::identity:
    case Step::use:
        return true;
    case Step::installDeviceKey:
        return !m_working;
    case Step::login:
        switch (m_loginState.state) {
        case LoginCheckState::Case::checking:
            return false;
        case LoginCheckState::Case::failed:
            return !m_password.isEmpty() && !m_working;
        case LoginCheckState::Case::done:
            if (!m_loginState.check.usable.isEmpty() || !m_loginState.check.takesPassword)
                return !m_working;
            return !m_password.isEmpty() && !m_working;
        }
    }
    return false;
}

// ---- The view's actions ----

void AddServerModel::confirm()
{
    if (!confirmEnabled() || !m_app)
        return;
    QPointer<AddServerModel> self(this);
    switch (m_step) {
    case Step::details:
        start("fetching a new server's identity", [self]() -> QCoro::Task<void> {
            checkpoint(self);
            const HostIdentity identity = co_await self->fetchIdentity();
            self->m_identity = identity;
            self->setStep(Step::identity);
        });
        return;
    case Step::identity:
        setStep(Step::login);
        startCheck(*m_identity);
        return;
    case Step::login: {
        const HostIdentity identity = *m_identity;
        if (m_loginState.state == LoginCheckState::Case::done) {
            const LoginCheck &check = m_loginState.check;
            if (!check.usable.isEmpty()) {
                const ManagedKey key = check.usable.first();
                start("logging in to a new server", [self, key, identity]() -> QCoro::Task<void> {
                    checkpoint(self);
                    co_await self->logInWithKey(key, identity);
                });
                return;
            }
            if (!check.takesPassword) {
                startCheck(identity);
                return;
            }
            if (!check.takesKeys) {
                start("logging in to a new server", [self, identity]() -> QCoro::Task<void> {
                    checkpoint(self);
                    co_await self->logInWithPasswordOnly(identity);
                });
                return;
            }
        }
        start("installing a key on a new server", [self, identity]() -> QCoro::Task<void> {
            checkpoint(self);
            co_await self->logInWithPassword(identity);
        });
        return;
    }
    case Step::installDeviceKey: {
        const HostIdentity identity = *m_identity;
        const ManagedKey key = *m_loggedInWith;
        start("installing this device's key", [self, identity, key]() -> QCoro::Task<void> {
            checkpoint(self);
            co_await self->finishDeviceKeyStep(identity, key, true);
        });
        return;
    }
    case Step::use:
        if (m_added)
            finishUse(m_added->id);
        return;
    }
}

void AddServerModel::cancelSide()
{
    if (!cancelEnabled())
        return;
    if (m_step == Step::installDeviceKey) {
        QPointer<AddServerModel> self(this);
        const HostIdentity identity = *m_identity;
        const ManagedKey key = *m_loggedInWith;
        start("skipping this device's key", [self, identity, key]() -> QCoro::Task<void> {
            checkpoint(self);
            co_await self->finishDeviceKeyStep(identity, key, false);
        });
        return;
    }
    if (m_step == Step::use)
        return;
    close();
    Q_EMIT finished();
}

void AddServerModel::addThisMacNow()
{
    QPointer<AddServerModel> self(this);
    m_tasks << startTask("adding this computer", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->addThisMac();
    });
}

void AddServerModel::showGuide()
{
    setShowingGuide(true);
}

void AddServerModel::logInWith(const QString &fingerprint)
{
    if (m_step != Step::login || m_working || m_loginState.state != LoginCheckState::Case::done)
        return;
    for (const auto &key : m_loginState.check.usable) {
        if (key.fingerprint != fingerprint)
            continue;
        QPointer<AddServerModel> self(this);
        const HostIdentity identity = *m_identity;
        start("logging in to a new server", [self, key, identity]() -> QCoro::Task<void> {
            checkpoint(self);
            co_await self->logInWithKey(key, identity);
        });
        return;
    }
}

void AddServerModel::keyIsAlreadyInstalled()
{
    if (m_step != Step::login || m_working)
        return;
    QPointer<AddServerModel> self(this);
    const HostIdentity identity = *m_identity;
    start("logging in to a new server", [self, identity]() -> QCoro::Task<void> {
        checkpoint(self);
        co_await self->addWithKeyLogin(identity, std::nullopt);
    });
}

void AddServerModel::checkAgain()
{
    if (m_step == Step::login)
        startCheck(*m_identity);
}

void AddServerModel::keyArrived()
{
    if (m_step == Step::login)
        startCheck(*m_identity);
}

QString AddServerModel::importKey(const QString &privateText, const QString &passphrase, const QString &keyName)
{
    return importKeyWith([&] { m_app->sshKeys().importKey(privateText, passphrase, keyName); });
}

QString AddServerModel::importKeyFile(const QUrl &file, const QString &passphrase, const QString &keyName)
{
    return importKeyWith([&] { m_app->sshKeys().importKeyFile(file.toLocalFile(), passphrase, keyName); });
}

QString AddServerModel::importKeyWith(const std::function<void()> &import)
{
    if (!m_app)
        return {};
    try {
        import();
    } catch (const std::exception &error) {
        return describeConnectionError(error);
    }
    setImporting(false);
    keyArrived();
    return {};
}

void AddServerModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    for (const TaskHandle &task : std::as_const(m_tasks))
        task.cancel();
    if (m_guide)
        m_guide->cancel();
    closeSshSession(std::exchange(m_keySession, nullptr));
}
