#include "servers/screens/setup/AddServerLoginStep.h"

#include "app/model/AppModel.h"
#include "app/model/DeviceKeys.h"
#include "app/model/KeyringAccess.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/keys/DeviceKeyFile.h"
#include "core/ssh/SshSession.h"
#include "servers/ConnectionErrors.h"
#include "servers/KeyAccessProblem.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/AccessTexts.h"
#include "servers/access/CloseSshSession.h"
#include "servers/access/ServerPasswords.h"
#include "servers/screens/setup/AddServerDetails.h"
#include "servers/screens/setup/AddServerDeviceKeyStep.h"
#include "servers/screens/setup/AddServerModel.h"
#include "servers/screens/setup/AddServerRules.h"
#include "servers/screens/setup/AddServerUseStep.h"

#include <QMetaEnum>
#include <QVariantMap>

namespace {
// The keys as the views list them: each one's fingerprint and name.
QVariantList keyValues(const QList<ManagedKey> &keys)
{
    QVariantList out;
    for (const auto &key : keys)
        out << QVariantMap{{QStringLiteral("fingerprint"), key.fingerprint}, {QStringLiteral("name"), key.name}};
    return out;
}
} // namespace

AddServerLoginStep::AddServerLoginStep(AddServerModel &wizard) : QObject(&wizard), m_wizard(wizard)
{
    connect(this, &AddServerLoginStep::loginStateChanged, this, &AddServerLoginStep::passwordChanged);
    connect(this, &AddServerLoginStep::loginStateChanged, this, &AddServerLoginStep::keyChoiceChanged);
}

// ---- State ----

void AddServerLoginStep::setPassword(const QString &value)
{
    if (value == m_password)
        return;
    m_password = value;
    Q_EMIT passwordChanged();
}

bool AddServerLoginStep::canSavePassword() const
{
    const AppModel *app = m_wizard.app();
    return !(app && app->deviceKeys().keyring().unavailable());
}

void AddServerLoginStep::setSavePassword(bool value)
{
    if (value == m_savePassword)
        return;
    m_savePassword = value;
    Q_EMIT passwordChanged();
}

void AddServerLoginStep::setKeyChoice(const std::optional<QString> &fingerprint)
{
    if (fingerprint == m_keyChoice)
        return;
    m_keyChoice = fingerprint;
    Q_EMIT keyChoiceChanged();
}

void AddServerLoginStep::setImporting(bool value)
{
    if (value == m_importing)
        return;
    m_importing = value;
    Q_EMIT importingChanged();
}

void AddServerLoginStep::setLoginState(LoginCheckState state)
{
    m_loginState = std::move(state);
    Q_EMIT loginStateChanged();
}

std::optional<ManagedKey> AddServerLoginStep::chosenKey() const
{
    const AppModel *app = m_wizard.app();
    if (!app)
        return std::nullopt;
    const SshKeyLibrary &library = app->sshKeys();
    if (m_keyChoice)
        if (const auto key = library.key(m_keyChoice); key && library.held().contains(key->fingerprint))
            return key;
    return library.deviceKey();
}

void AddServerLoginStep::throwNoKey() const
{
    // Without a keyring this device's key could be neither read nor made: say so, not that the key
    // is missing.
    const AppModel *app = m_wizard.app();
    if (app && app->deviceKeys().keyring().unavailable())
        throw UserError(tr("This device's key can't be read or made: the desktop keyring is locked or not running. "
                           "Unlock it, or keep the key in a file."));
    throw KeyAccessProblem::notHeld(tr("this device's key"));
}

// ---- Operations ----

void AddServerLoginStep::checkpoint(const QPointer<AddServerLoginStep> &self)
{
    if (!self || self->m_wizard.closed() || !self->m_wizard.app())
        throw TaskCancelled();
}

bool AddServerLoginStep::stopped() const
{
    return m_wizard.closed();
}

QCoro::Task<void> AddServerLoginStep::checkLogin(HostIdentity identity)
{
    QPointer<AddServerLoginStep> self(this);
    if (!m_wizard.app())
        co_return;
    setLoginState(LoginCheckState::checking());
    const AddServerDetails &details = m_wizard.details();
    const QString address = details.trimmedHost();
    const quint16 number = details.portNumber();
    const QString login = details.user();
    std::optional<LoginCheck> check;
    try {
        auto via = co_await m_wizard.relaySession();
        checkpoint(self);
        QPointer<AppModel> app = m_wizard.app();
        check = co_await app->checkLogin(std::nullopt, address, number, identity.hostKey, login, via);
    } catch (const TaskCancelled &) {
        co_return;
    } catch (const std::exception &error) {
        qCInfo(lcServers, "the login check of a new server failed: %s", qUtf8Printable(errorText(error)));
    }
    if (!self || stopped())
        co_return;
    setLoginState(check ? LoginCheckState::done(*check) : LoginCheckState::failed());
}

QCoro::Task<void> AddServerLoginStep::logInWithKey(ManagedKey key, HostIdentity identity)
{
    QPointer<AddServerLoginStep> self(this);
    checkpoint(self);
    const Server server = m_wizard.details().makeServer(identity);
    auto via = co_await m_wizard.relaySession();
    QPointer<AppModel> app = m_wizard.app();
    auto session = co_await tryKeyLogin(key, server, via, &app->deviceKeys().cachedKey);
    if (!self || stopped()) {
        closeSshSession(session);
        throw TaskCancelled();
    }
    m_wizard.appendProgress(tr("Logged in with ") + key.name);
    const bool isDeviceKey = key.kind == ManagedKey::Kind::device;
    if (isDeviceKey || !app->sshKeys().deviceKey()) {
        if (session)
            co_await session->close();
        checkpoint(self);
        m_wizard.finishAdding(identity, isDeviceKey ? std::nullopt : std::optional(key.fingerprint));
        co_return;
    }
    AddServerDeviceKeyStep &deviceKey = m_wizard.deviceKey();
    deviceKey.keepSession(session);
    switch (app->sshKeys().afterPasswordLogin()) {
    case AfterPasswordLogin::ask:
        deviceKey.setLoggedInWith(key);
        m_wizard.setStep(AddServerModel::Step::installDeviceKey);
        co_return;
    case AfterPasswordLogin::installDeviceKey:
        co_await deviceKey.finish(identity, key, true);
        co_return;
    case AfterPasswordLogin::never:
        co_await deviceKey.finish(identity, key, false);
        co_return;
    }
}

QCoro::Task<std::shared_ptr<SshSession>> AddServerLoginStep::passwordLogin(Server server, HostIdentity identity, QString typed,
                                                                           std::shared_ptr<SshSession> via)
{
    QPointer<AddServerLoginStep> self(this);
    try {
        co_return co_await SshSession::connectWithPassword(server.host, server.port, identity.hostKey, server.user, typed, via);
    } catch (const CoreError &error) {
        if (error.kind() != CoreError::Kind::authenticationFailed)
            throw;
    }
    // A refused password is cleared, so the next try starts from an empty field.
    if (self)
        setPassword(QString());
    throw UserError(tr("%1 didn't accept the password. Type it again.").arg(server.name));
}

QCoro::Task<void> AddServerLoginStep::logInWithPasswordOnly(HostIdentity identity)
{
    QPointer<AddServerLoginStep> self(this);
    checkpoint(self);
    const QString typed = m_password;
    const bool keep = m_savePassword;
    const Server server = m_wizard.details().makeServer(identity);
    auto via = co_await m_wizard.relaySession();
    auto session = co_await passwordLogin(server, identity, typed, via);
    if (!self || stopped()) {
        closeSshSession(session);
        throw TaskCancelled();
    }
    if (session)
        co_await session->close();
    checkpoint(self);
    setPassword(QString());
    m_wizard.appendProgress(tr("Logged in with the password"));
    if (m_wizard.use().addedServer())
        co_return;
    m_wizard.storeServer(server);
    // This server takes no keys: the password is how the app logs in again, when the person let it
    // be saved.
    AppModel *app = m_wizard.app();
    if (keep)
        app->passwords().save(typed, typed, server.id);
    app->sshKeys().setLoginMethod(LoginMethod::password(), server.id);
    m_wizard.setStep(AddServerModel::Step::use);
}

QCoro::Task<void> AddServerLoginStep::addWithKeyLogin(HostIdentity identity, std::optional<QString> password)
{
    QPointer<AddServerLoginStep> self(this);
    checkpoint(self);
    const auto key = chosenKey();
    if (!key)
        throwNoKey();
    const Server server = m_wizard.details().makeServer(identity);
    auto via = co_await m_wizard.relaySession();
    QPointer<AppModel> app = m_wizard.app();
    auto session = co_await tryKeyLogin(*key, server, via, &app->deviceKeys().cachedKey);
    if (!self || stopped()) {
        closeSshSession(session);
        throw TaskCancelled();
    }
    if (session)
        co_await session->close();
    checkpoint(self);
    m_wizard.appendProgress(tr("Logged in with ") + key->name);
    if (m_wizard.use().addedServer())
        co_return;
    m_wizard.storeServer(server);
    // Recorded only for a saved server.
    if (key->kind != ManagedKey::Kind::device)
        app->sshKeys().setLoginMethod(LoginMethod::key(key->fingerprint), server.id);
    if (password)
        app->passwords().save(*password, *password, server.id);
    m_wizard.setStep(AddServerModel::Step::use);
}

QCoro::Task<void> AddServerLoginStep::logInWithPassword(HostIdentity identity)
{
    QPointer<AddServerLoginStep> self(this);
    checkpoint(self);
    const auto key = chosenKey();
    if (!key)
        throwNoKey();
    const QString typed = m_password;
    const Server server = m_wizard.details().makeServer(identity);
    auto via = co_await m_wizard.relaySession();
    auto session = co_await passwordLogin(server, identity, typed, via);
    if (!self || stopped()) {
        closeSshSession(session);
        throw TaskCancelled();
    }
    setPassword(QString());
    m_wizard.appendProgress(tr("Logged in with the password"));
    AuthorizedKeyChange change;
    try {
        change = co_await session->addAuthorizedKey(key->publicLine);
    } catch (...) {
        closeSshSession(session);
        throw;
    }
    co_await session->close();
    checkpoint(self);
    m_wizard.appendProgress(AddServerRules::keyChangeLine(key->name, change));
    // Chosen apart from the co_await: g++ 12 destroys the result of a conditional expression among
    // a co_await's arguments twice, which freed the typed password before it was saved.
    std::optional<QString> kept;
    if (m_savePassword)
        kept = typed;
    co_await addWithKeyLogin(identity, kept);
}

// ---- Views ----

AddServerLoginStep::LoginState AddServerLoginStep::loginStateCase() const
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

QString AddServerLoginStep::loginStateName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<LoginState>().valueToKey(int(loginStateCase())));
}

QVariantList AddServerLoginStep::usableKeys() const
{
    return m_loginState.state == LoginCheckState::Case::done ? keyValues(m_loginState.check.usable) : QVariantList();
}

QVariantList AddServerLoginStep::elsewhereKeys() const
{
    return m_loginState.state == LoginCheckState::Case::done ? keyValues(m_loginState.check.elsewhere) : QVariantList();
}

bool AddServerLoginStep::showsPassword() const
{
    return m_loginState.state == LoginCheckState::Case::failed
        || (m_loginState.state == LoginCheckState::Case::done && m_loginState.check.takesPassword);
}

bool AddServerLoginStep::onlyKeys() const
{
    return m_loginState.state == LoginCheckState::Case::done && !m_loginState.check.takesPassword
        && m_loginState.check.usable.isEmpty();
}

QString AddServerLoginStep::onlyKeysText() const
{
    return m_wizard.details().serverName() + tr(" only accepts keys, and none of yours is on it yet. Add this device's key to ")
        + authorizedKeysPlace(m_wizard.details().user(), m_wizard.keysOnWindows()) + tr(", then check again.");
}

QString AddServerLoginStep::passwordLabel() const
{
    return tr("Password for ") + m_wizard.details().user();
}

bool AddServerLoginStep::showsSaveToggle() const
{
    const AppModel *app = m_wizard.app();
    return app && app->passwords().enabled();
}

QString AddServerLoginStep::passwordFooter() const
{
    const QString name = m_wizard.details().serverName();
    const bool saving = showsSaveToggle() && m_savePassword;
    // Passwords are saved only in the keyring: without one, saying they are would be untrue.
    const bool noKeyring = !canSavePassword();
    if (m_loginState.state == LoginCheckState::Case::done && !m_loginState.check.takesKeys) {
        if (saving && noKeyring)
            return name
                + tr(" doesn't take keys, so Vantle logs in with its password, which it can save only "
                     "once the keyring is unlocked.");
        if (saving)
            return name + tr(" doesn't take keys, so Vantle logs in with its password, saved in the keyring.");
        return name + tr(" doesn't take keys, so Vantle can log in to it again only with its saved password.");
    }
    if (saving && noKeyring)
        return tr("Installs this device's key. The password can't be saved while the keyring is locked or not running, so "
                  "it's used once, then forgotten.");
    if (saving)
        return tr("Installs this device's key. The password is saved in the keyring, for setup.");
    return tr("Used once to install this device's key, then forgotten.");
}

QString AddServerLoginStep::passwordWarning() const
{
    if (m_loginState.state != LoginCheckState::Case::done || m_loginState.check.takesKeys)
        return {};
    if (showsSaveToggle() && m_savePassword)
        return {};
    const QString name = m_wizard.details().serverName();
    if (!showsSaveToggle())
        return tr("Saving passwords is off, so Vantle won't be able to log in to ") + name
            + tr(" after this. Turn saving passwords on in Settings first.");
    return tr("Turn on Save password: without it, Vantle won't be able to log in to ") + name + tr(" after this.");
}

bool AddServerLoginStep::showsKeySection() const
{
    if (!chosenKey())
        return false;
    return !(m_loginState.state == LoginCheckState::Case::done && !m_loginState.check.takesKeys);
}

QVariantList AddServerLoginStep::keyChoices() const
{
    QVariantList out;
    const AppModel *app = m_wizard.app();
    if (!app)
        return out;
    const QList<ManagedKey> here = app->sshKeys().keysHere();
    if (here.size() < 2)
        return out;
    for (const auto &key : here)
        out << QVariantMap{
            {QStringLiteral("fingerprint"), key.fingerprint},
            {QStringLiteral("title"), key.kind == ManagedKey::Kind::device ? key.name + tr(" (this device's key)") : key.name}};
    return out;
}

int AddServerLoginStep::keyChoiceIndex() const
{
    const auto key = chosenKey();
    const AppModel *app = m_wizard.app();
    if (!key || !app)
        return -1;
    const QList<ManagedKey> here = app->sshKeys().keysHere();
    for (qsizetype i = 0; i < here.size(); ++i)
        if (here[i].fingerprint == key->fingerprint)
            return int(i);
    return -1;
}

void AddServerLoginStep::setKeyChoiceIndex(int index)
{
    const AppModel *app = m_wizard.app();
    if (!app)
        return;
    const QList<ManagedKey> here = app->sshKeys().keysHere();
    if (index >= 0 && index < here.size())
        setKeyChoice(here[index].fingerprint);
}

QString AddServerLoginStep::chosenKeyLine() const
{
    const auto key = chosenKey();
    return key ? key->publicLine : QString();
}

QString AddServerLoginStep::keyFooter() const
{
    const auto key = chosenKey();
    if (!key)
        return {};
    QString text;
    // Where this device keeps the key: its key file when the person chose one, else the keyring.
    if (key->enclave) {
        const auto device = m_wizard.app()->sshKeys().deviceKey();
        if (device && device->fingerprint == key->fingerprint && DeviceKeyFile::exists())
            text = tr("The key is kept in a file on this computer that only you can read. ");
        else
            text = tr("The key is kept in this computer's keyring. ");
    }
    return text + tr("It goes into ") + authorizedKeysPlace(std::nullopt, m_wizard.keysOnWindows())
        + tr(". Other lines in the file stay as they are, and Vantle keeps a backup.");
}

bool AddServerLoginStep::showsAlreadyInstalled() const
{
    return showsKeySection() && m_loginState.state == LoginCheckState::Case::failed;
}

// ---- Importing a key ----

QString AddServerLoginStep::importKey(const QString &privateText, const QString &passphrase, const QString &keyName)
{
    return importKeyWith([&] { m_wizard.app()->sshKeys().importKey(privateText, passphrase, keyName); });
}

QString AddServerLoginStep::importKeyFile(const QUrl &file, const QString &passphrase, const QString &keyName)
{
    return importKeyWith([&] { m_wizard.app()->sshKeys().importKeyFile(file.toLocalFile(), passphrase, keyName); });
}

QString AddServerLoginStep::importKeyWith(const std::function<void()> &import)
{
    if (!m_wizard.app())
        return {};
    try {
        import();
    } catch (const std::exception &error) {
        return describeConnectionError(error);
    }
    setImporting(false);
    m_wizard.keyArrived();
    return {};
}
