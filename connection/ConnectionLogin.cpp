/*
 * Runs a login to a server: gathers the keys and password to offer, hands them to the given
 * connect operation, and turns the result into state that views observe through the connection. A
 * success records how the login was made and may show a short notice; a refusal leaves a key
 * outcome and is thrown to the caller. Two timed tasks work alongside, one moving the "trying
 * keys" state on and one taking the notice away. They and the login hold weak pointers, since the
 * connection can go during any wait.
 */
#include "connection/ConnectionLogin.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/vault/KeyringState.h"
#include "core/vault/SecretStore.h"
#include "connection/ConnectionApp.h"
#include "servers/KeyLogin.h"
#include "servers/Server.h"

#include <QPointer>

ConnectionLogin::ConnectionLogin(ServerConnection &connection) : m_connection(connection) {}

// Cancelling ends the sleep in each task early, and the task then returns without touching this
// object.
ConnectionLogin::~ConnectionLogin()
{
    for (auto *task : {&noticeTask, &tryingTask})
        if (*task)
            (*task)->cancel();
}

void ConnectionLogin::setLoginNotice(std::optional<QString> value)
{
    if (m_loginNotice == value)
        return;
    m_loginNotice = std::move(value);
    Q_EMIT m_connection.loginNoticeChanged();
}

void ConnectionLogin::setKeyOutcome(std::optional<KeyLoginOutcome> value)
{
    if (m_keyOutcome == value)
        return;
    m_keyOutcome = std::move(value);
    Q_EMIT m_connection.keyOutcomeChanged();
}

// The plain write with its signal. setTryingKeys and clearTryingKeys wrap it with the handling of
// the timer.
void ConnectionLogin::setTryingKeysValue(std::optional<TryingKeys> value)
{
    if (m_tryingKeys == value)
        return;
    m_tryingKeys = value;
    Q_EMIT m_connection.tryingKeysChanged();
}

QCoro::Task<std::shared_ptr<SshSession>> ConnectionLogin::logIn(ServerConnection::ConnectOperation connect)
{
    QPointer<ServerConnection> self(&m_connection);
    QPointer<ConnectionApp> model = m_connection.app;
    if (!model)
        throw CoreError::notConnected();
    const QUuid serverID = m_connection.serverID;
    const LoginMethod method = model->loginMethodFor(serverID);

    QList<ManagedKey> keys;
    std::optional<QString> password;
    std::exception_ptr readError;
    // An override serves a single login: it replaces the usual keys, and the saved password is not
    // read. The reset is needed because a moved-from optional still holds a value and would be
    // used again next time.
    if (keysOverride) {
        keys = std::move(*keysOverride);
        keysOverride.reset();
    } else {
        keys = model->keysToTry(serverID);
        try {
            password = model->sshPassword(serverID);
            if (password && password->isEmpty())
                password.reset();
        } catch (...) {
            // Held back instead of thrown, so the keys still get their chance. It surfaces below
            // if there is no key to offer or the server refuses them.
            readError = std::current_exception();
        }
    }
    // Written before the checks that can throw, so it describes this attempt even if nothing is
    // offered.
    passwordOffered = password.has_value();
    if (keys.isEmpty() && !password) {
        if (readError)
            std::rethrow_exception(readError);
        // Nothing to offer yet because the keyring is still being read: wait for it, as for a
        // locked keyring, instead of telling the person the server refused every key.
        if (model->keyringPending())
            throw VaultError::unavailable();
        throw CoreError::authenticationFailed();
    }
    setKeyOutcome(std::nullopt);
    setTryingKeys(keys.isEmpty() ? std::nullopt : std::optional(TryingKeys::first));

    std::optional<KeyLoginSuccess> success;
    std::exception_ptr failure;
    try {
        success = co_await connect(keys, password);
    } catch (...) {
        failure = std::current_exception();
    }
    // The connection went during the wait, and this object with it. No member may be used from
    // here on, so the result goes straight to the caller.
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return success->session;
    }

    if (success) {
        forgetRefusedKeys(success->refused, true);
        // The position is an index into the offered keys. With two keys, 0 and 1 name a key, while
        // -1 or 2 is read as a login by password.
        if (success->position >= 0 && success->position < keys.size()) {
            const ManagedKey &key = keys[success->position];
            m_connection.setLogin(ServerConnection::Login::key(key.fingerprint));
            const auto device = model ? model->deviceKey() : std::nullopt;
            const bool isDevice = device && device->fingerprint == key.fingerprint;
            // True if the server's login method already names this key, by fingerprint or as the
            // device key. Then there is nothing to save and no notice to show.
            const bool remembered = (method.isKey() && method.fingerprint == key.fingerprint)
                || (method.isDeviceKey() && isDevice);
            if (!remembered && model) {
                try {
                    model->noteWorkingKey(key, serverID);
                } catch (const std::exception &e) {
                    qCWarning(lcConnections, "couldn't remember the key that logged in: %s", e.what());
                }
                showLoginNotice(loginNoticeText(key, isDevice));
            }
        } else {
            m_connection.setLogin(ServerConnection::Login::password());
        }
        clearTryingKeys();
        co_return success->session;
    }

    // With the keyring locked or not running, the keys it holds could not be offered: what the
    // server turned down was only what could be, so the login waits for the keyring instead of
    // reading as a refusal (and offers no keys from other devices).
    const KeyringState::Status keyring = KeyringState::shared().status();
    if (KeyringState::shared().heldBack()
        && (keyring == KeyringState::Status::locked || keyring == KeyringState::Status::absent)) {
        bool refusal = false;
        // Rethrown just to learn its type. A refusal in either form becomes an unavailable
        // keyring, with the key outcome left empty; any other failure falls through to the
        // handling below.
        try {
            std::rethrow_exception(failure);
        } catch (const KeysRefused &) {
            refusal = true;
        } catch (const CoreError &e) {
            refusal = e.kind() == CoreError::Kind::authenticationFailed;
        } catch (...) {
            refusal = false; // not a refusal: reported as it is below
        }
        if (refusal) {
            clearTryingKeys();
            throw VaultError::unavailable();
        }
    }
    // Read after the wait, when the app may be gone; the list is empty then.
    const auto elsewhere = [&]() { return model ? model->keysElsewhere(serverID) : QList<ManagedKey>{}; };
    try {
        std::rethrow_exception(failure);
    } catch (const KeysRefused &refused) {
        KeyLoginOutcome outcome = refused.outcome;
        outcome.elsewhere = elsewhere();
        setKeyOutcome(outcome);
        forgetRefusedKeys(outcome.refused, true);
        clearTryingKeys();
    } catch (const CoreError &e) {
        clearTryingKeys();
        if (e.kind() != CoreError::Kind::authenticationFailed)
            throw;
        // This error carries no details, unlike KeysRefused, so the outcome is put together from
        // what was offered: every key counts as refused, and the password too if there was one.
        KeyLoginOutcome outcome;
        outcome.refused = keys;
        outcome.passwordRefused = password.has_value();
        outcome.elsewhere = elsewhere();
        setKeyOutcome(outcome);
        // If the password could not be read, enclave keys are left out and their fingerprints stay
        // on record.
        forgetRefusedKeys(keys, !readError);
    } catch (...) {
        clearTryingKeys();
        throw;
    }
    // Reached after a refusal, with the outcome already set. The error from reading the password
    // takes precedence over the plain refusal.
    if (readError)
        std::rethrow_exception(readError);
    throw CoreError::authenticationFailed();
}

void ConnectionLogin::setTryingKeys(std::optional<TryingKeys> value)
{
    // The earlier timer has to stop first, or it could move a newer login on to `more` too soon.
    if (tryingTask)
        tryingTask->cancel();
    setTryingKeysValue(value);
    if (value != TryingKeys::first)
        return;
    QPointer<ServerConnection> self(&m_connection);
    tryingTask = startTask("trying keys", [self](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(6), handle);
        } catch (const TaskCancelled &) {
            co_return; // the login ended first, or the connection went
        }
        if (handle.isCancelled() || !self)
            co_return;
        ConnectionLogin &login = self->connectionLogin();
        // Moves on only if the state is still `first`. It uses the plain write because
        // setTryingKeys would cancel the very task that is running here.
        if (login.m_tryingKeys == TryingKeys::first)
            login.setTryingKeysValue(TryingKeys::more);
    });
}

// Called on each way out of the login once the keys were offered, except when the connection is
// already gone.
void ConnectionLogin::clearTryingKeys()
{
    if (tryingTask)
        tryingTask->cancel();
    setTryingKeysValue(std::nullopt);
}

void ConnectionLogin::forgetRefusedKeys(const QList<ManagedKey> &keys, bool includingEnclave)
{
    ConnectionApp *app = m_connection.app;
    const auto record = m_connection.server();
    if (!app || !record)
        return;
    QStringList fingerprints;
    for (const auto &key : keys)
        if (includingEnclave || !key.enclave)
            fingerprints << key.fingerprint;
    // A failure here is logged and goes no further, so it cannot turn a finished login into an
    // error or hide the refusal being reported.
    try {
        app->dropFingerprints(m_connection.serverID, record->user, fingerprints);
    } catch (const std::exception &e) {
        qCWarning(lcConnections, "couldn't update the server's access record: %s", e.what());
    }
}

void ConnectionLogin::showLoginNotice(const QString &text)
{
    setLoginNotice(text);
    // Without this, the timer of an earlier notice would clear the new one before its time was up.
    if (noticeTask)
        noticeTask->cancel();
    QPointer<ServerConnection> self(&m_connection);
    // Copied now, so the task does not have to read a member of an object that may have gone.
    const Duration lasts = noticeLasts;
    noticeTask = startTask("login notice", [self, lasts](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(lasts, handle);
        } catch (const TaskCancelled &) {
            co_return; // a newer notice took its place, or the connection went
        }
        if (handle.isCancelled() || !self)
            co_return;
        self->connectionLogin().setLoginNotice(std::nullopt);
    });
}

QString ConnectionLogin::loginNoticeText(const ManagedKey &key, bool isDeviceKey)
{
    // A key named "work" gives "Logged in with work; saved for next time."; the device's own key
    // is described instead of named.
    return ServerConnection::tr("Logged in with ") + (isDeviceKey ? ServerConnection::tr("this computer's key") : key.name)
        + ServerConnection::tr("; saved for next time.");
}
