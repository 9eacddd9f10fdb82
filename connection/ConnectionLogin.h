#pragma once

// The key login of a server connection: which keys and which password are offered, what is learnt
// from the answer, and the notices shown while and after it runs.

#include "core/Clock.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/KeyLoginOutcome.h"
#include "servers/ManagedKey.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SshSession;

// Holds what views observe of a login through the connection (loginNotice, loginNoticeChanged;
// keyOutcome, keyOutcomeChanged; tryingKeys, tryingKeysChanged) and the login's plain state.
// Owned by its connection; main thread only.
class ConnectionLogin {
public:
    explicit ConnectionLogin(ServerConnection &connection);
    // Cancels the notice and trying-keys timers.
    ~ConnectionLogin();
    ConnectionLogin(const ConnectionLogin &) = delete;
    ConnectionLogin &operator=(const ConnectionLogin &) = delete;

    // ---- Observed through the connection; each setter notifies only on a change ----
    const std::optional<QString> &loginNotice() const { return m_loginNotice; }
    void setLoginNotice(std::optional<QString> value);
    const std::optional<KeyLoginOutcome> &keyOutcome() const { return m_keyOutcome; }
    void setKeyOutcome(std::optional<KeyLoginOutcome> value);
    const std::optional<TryingKeys> &tryingKeys() const { return m_tryingKeys; }
    // `first` becomes `more` after 6 seconds without a result.
    void setTryingKeys(std::optional<TryingKeys> value);
    void clearTryingKeys();

    // Offers the keys to try (or the keys of `keysOverride`, once) and the saved password to
    // `connect`; records how the session logged in, which keys were refused, and remembers a key
    // that worked without being the server's login method. Throws KeysRefused's outcome as
    // keyOutcome plus CoreError::authenticationFailed, the password store's error when nothing
    // else could be offered, or the connect's other errors.
    QCoro::Task<std::shared_ptr<SshSession>> logIn(ServerConnection::ConnectOperation connect);
    // The server no longer takes these keys: the access record forgets them (enclave keys only
    // when `includingEnclave`).
    void forgetRefusedKeys(const QList<ManagedKey> &keys, bool includingEnclave);
    // Shows `text` as the login notice for `noticeLasts`.
    void showLoginNotice(const QString &text);
    static QString loginNoticeText(const ManagedKey &key, bool isDeviceKey);

    // ---- Plain state ----
    Duration noticeLasts = seconds(20);
    // The last login offered a password.
    bool passwordOffered = false;
    // The keys the next login offers instead of the key library's, once.
    std::optional<QList<ManagedKey>> keysOverride;
    std::optional<TaskHandle> noticeTask;
    std::optional<TaskHandle> tryingTask;

private:
    void setTryingKeysValue(std::optional<TryingKeys> value);

    ServerConnection &m_connection;
    std::optional<QString> m_loginNotice;
    std::optional<KeyLoginOutcome> m_keyOutcome;
    std::optional<TryingKeys> m_tryingKeys;
};
