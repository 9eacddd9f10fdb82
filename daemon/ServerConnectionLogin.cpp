// The key login: which keys and which password are offered, and what is learnt from the answer.

#include "daemon/ServerConnection.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/ssh/SshSession.h"

// Logs in by offering keys and perhaps a password through the given connect operation, then
// records what the answer teaches. While the attempt runs, setTryingKeys publishes a state that
// changes by itself after six seconds. A success sets the login that was used and drops refused
// keys from the access record; a refusal publishes an outcome and ends in an exception. The timers
// for the trying state and the notice are tasks, and starting either anew cancels the one before.
QCoro::Task<std::shared_ptr<SshSession>> ServerConnection::logIn(ConnectOperation connect)
{
    QPointer<ServerConnection> self(this);
    QPointer<ConnectionApp> model = app;
    if (!model)
        throw CoreError::notConnected();
    const LoginMethod method = model->loginMethodFor(serverID);

    QList<ManagedKey> keys;
    std::optional<QString> password;
    std::exception_ptr readError;
    // An override serves one attempt: it is taken and reset, so the next login uses the stored
    // keys again. No password is offered with it.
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
            // Kept rather than thrown, because the keys may still succeed. It surfaces if there
            // are no keys or the login is refused.
            readError = std::current_exception();
        }
    }
    passwordOffered = password.has_value();
    if (keys.isEmpty() && !password) {
        if (readError)
            std::rethrow_exception(readError);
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
    // With the connection gone, the caller still gets the session or the error, but no state is
    // written.
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return success->session;
    }

    if (success) {
        forgetRefusedKeys(success->refused, true);
        // A position inside the list names the key that worked. With three keys, 0 to 2 mean a
        // key, and -1 or 3 means the password.
        if (success->position >= 0 && success->position < keys.size()) {
            const ManagedKey &key = keys[success->position];
            setLogin(Login::key(key.fingerprint));
            const auto device = model ? model->deviceKey() : std::nullopt;
            const bool isDevice = device && device->fingerprint == key.fingerprint;
            // The saved method may name this key by fingerprint or just say "device key"; either
            // way there is nothing new to remember.
            const bool remembered = (method.isKey() && method.fingerprint == key.fingerprint) || (method.isDeviceKey() && isDevice);
            if (!remembered && model) {
                try {
                    model->noteWorkingKey(key, serverID);
                } catch (const std::exception &e) {
                    qCWarning(lcConnections, "couldn't remember the key that logged in: %s", e.what());
                }
                showLoginNotice(loginNoticeText(key, isDevice));
            }
        } else {
            setLogin(Login::password());
        }
        clearTryingKeys();
        co_return success->session;
    }

    // The app may have gone during the wait, which gives an empty list.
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
        // Errors of another kind, such as a lost connection, say nothing about the keys, so they
        // pass on without an outcome and without dropping any.
        if (e.kind() != CoreError::Kind::authenticationFailed)
            throw;
        KeyLoginOutcome outcome;
        outcome.refused = keys;
        outcome.passwordRefused = password.has_value();
        outcome.elsewhere = elsewhere();
        setKeyOutcome(outcome);
        // Enclave keys are included only if reading the stored password didn't fail.
        forgetRefusedKeys(keys, !readError);
    } catch (...) {
        clearTryingKeys();
        throw;
    }
    // A failed password read is reported ahead of the general refusal.
    if (readError)
        std::rethrow_exception(readError);
    throw CoreError::authenticationFailed();
}

void ServerConnection::setTryingKeys(std::optional<TryingKeys> value)
{
    if (tryingTask)
        tryingTask->cancel();
    setTryingKeysValue(value);
    // Only the first stage needs a timer; other values just end the earlier one.
    if (value != TryingKeys::first)
        return;
    QPointer<ServerConnection> self(this);
    tryingTask = startTask("trying keys", [self](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(6), handle);
        } catch (const TaskCancelled &) {
        }
        // A cancelled sleep also arrives here, since its exception is swallowed above, so the
        // handle decides whether the state may still be touched.
        if (handle.isCancelled() || !self)
            co_return;
        if (self->m_tryingKeys == TryingKeys::first)
            self->setTryingKeysValue(TryingKeys::more);
    });
}

void ServerConnection::clearTryingKeys()
{
    if (tryingTask)
        tryingTask->cancel();
    setTryingKeysValue(std::nullopt);
}

void ServerConnection::forgetRefusedKeys(const QList<ManagedKey> &keys, bool includingEnclave)
{
    const auto record = server();
    if (!app || !record)
        return;
    // With includingEnclave false, an ordinary key A and an enclave key B give only A's
    // fingerprint.
    QStringList fingerprints;
    for (const auto &key : keys)
        if (includingEnclave || !key.enclave)
            fingerprints << key.fingerprint;
    try {
        app->dropFingerprints(serverID, record->user, fingerprints);
    } catch (const std::exception &e) {
        qCWarning(lcConnections, "couldn't update the server's access record: %s", e.what());
    }
}

void ServerConnection::showLoginNotice(const QString &text)
{
    setLoginNotice(text);
    // Without this, the timer of an earlier notice would clear the new text too soon.
    if (noticeTask)
        noticeTask->cancel();
    QPointer<ServerConnection> self(this);
    const Duration lasts = noticeLasts;
    noticeTask = startTask("login notice", [self, lasts](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(lasts, handle);
        } catch (const TaskCancelled &) {
        }
        if (handle.isCancelled() || !self)
            co_return;
        self->setLoginNotice(std::nullopt);
    });
}

QString ServerConnection::loginNoticeText(const ManagedKey &key, bool isDeviceKey)
{
    return tr("Logged in with ") + (isDeviceKey ? tr("this Mac's key") : key.name) + tr("; saved for next time.");
}
