#include "account/SyncService.h"

#include "agents/ApiKeyLibrary.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "forwards/SavedForward.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"

#include <QJsonDocument>

void SyncService::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void SyncService::setNeedsUnlock(bool value)
{
    if (value == m_needsUnlock)
        return;
    m_needsUnlock = value;
    Q_EMIT needsUnlockChanged();
}

void SyncService::setRemovedNotice(std::optional<QString> notice)
{
    if (notice == m_removedNotice)
        return;
    m_removedNotice = std::move(notice);
    Q_EMIT removedNoticeChanged();
}

QCoro::Task<void> SyncService::unlock(QString)
{
    throw UserError(tr("This computer isn't signed in to an account."));
    co_return;
}

void SyncService::signOutHere()
{
    setState(State::signedOut);
    setDevices({}, std::nullopt);
}

void SyncService::setDevices(QList<SyncDevice> devices, std::optional<DevicesSeen> seen)
{
    if (devices == m_devices && seen == m_devicesSeen)
        return;
    m_devices = std::move(devices);
    m_devicesSeen = std::move(seen);
    Q_EMIT devicesChanged();
}

std::optional<QString> SyncService::thisDeviceID() const
{
    for (const auto &device : m_devices)
        if (device.isThisDevice)
            return device.id;
    return std::nullopt;
}

QCoro::Task<void> SyncService::refreshDevicesSeen(bool force)
{
    if (!isSignedIn())
        co_return;
    qCDebug(lcSync, "the device list is read with the next sync pass (force %d)", int(force));
    co_return;
}

void SyncService::queue(const QString &kind, const QString &id, const SyncChange &change)
{
    if (!isSignedIn())
        return;
    qCInfo(lcSync, "queued %s %s %s", qUtf8Printable(kind), qUtf8Printable(id), change.isDelete() ? "delete" : "put");
}

void SyncService::apiKeysChanged(const ApiKeyChange &change)
{
    switch (change.kind) {
    case ApiKeyChange::Kind::saved: {
        QJsonObject body;
        json::put(body, "label", change.key.label);
        json::put(body, "envName", change.key.envName);
        json::put(body, "addedAt", change.key.addedAt);
        json::put(body, "movedFrom", change.key.movedFrom);
        queue(QStringLiteral("api_key"), change.key.fingerprint, SyncChange::put(body));
        break;
    }
    case ApiKeyChange::Kind::removed: {
        queue(QStringLiteral("api_key"), change.key.fingerprint, SyncChange::remove());
        QJsonObject body;
        json::put(body, "envName", change.removal.envName);
        json::put(body, "removedAt", change.removal.removedAt);
        queue(QStringLiteral("api_key_removed"), change.key.fingerprint, SyncChange::put(body));
        break;
    }
    case ApiKeyChange::Kind::unremoved:
        queue(QStringLiteral("api_key_removed"), change.fingerprint, SyncChange::remove());
        break;
    case ApiKeyChange::Kind::defaults:
        queue(QStringLiteral("setting"), QStringLiteral("api_key_defaults"), SyncChange::put(QJsonObject()));
        break;
    }
}

void SyncService::passwordsChanged(const PasswordChange &change)
{
    switch (change.kind) {
    case PasswordChange::Kind::saved:
        queue(QStringLiteral("password"), uuidText(change.serverID),
              SyncChange::put(QJsonDocument::fromJson(change.password.toJson()).object()));
        break;
    case PasswordChange::Kind::forgotten:
        queue(QStringLiteral("password"), uuidText(change.serverID), SyncChange::remove());
        break;
    case PasswordChange::Kind::enabled:
        queue(QStringLiteral("setting"), QStringLiteral("server_passwords"),
              SyncChange::put(QJsonObject{{QStringLiteral("enabled"), change.enabled}}));
        break;
    }
}

void SyncService::sshKeysChanged(const SshKeyChange &change)
{
    switch (change.kind) {
    case SshKeyChange::Kind::saved:
        queue(QStringLiteral("ssh_key"), change.key.fingerprint, SyncChange::put(change.key.toJson()));
        break;
    case SshKeyChange::Kind::removed:
        queue(QStringLiteral("ssh_key"), change.key.fingerprint, SyncChange::remove());
        break;
    case SshKeyChange::Kind::access:
        queue(QStringLiteral("server_access"), uuidText(change.serverID), SyncChange::put(change.access.toJson()));
        break;
    }
}

void SyncService::snippetsChanged(const SnippetChange &change)
{
    if (change.kind == SnippetChange::Kind::saved)
        queue(QStringLiteral("snippet"), uuidText(change.snippet.id), SyncChange::put(change.snippet.toJson()));
    else
        queue(QStringLiteral("snippet"), uuidText(change.id), SyncChange::remove());
}

void SyncService::forwardsChanged(const ForwardChange &change)
{
    if (change.kind == ForwardChange::Kind::saved)
        queue(QStringLiteral("forward"), uuidText(change.forward.id), SyncChange::put(change.forward.syncBody()));
    else
        queue(QStringLiteral("forward"), uuidText(change.id), SyncChange::remove());
}

void SyncService::chatConnectionsChanged(const ChatConnectionChange &change)
{
    if (change.kind == ChatConnectionChange::Kind::saved)
        queue(QStringLiteral("chat_connection"), uuidText(change.connection.id), SyncChange::put(change.connection.toJson()));
    else
        queue(QStringLiteral("chat_connection"), uuidText(change.id), SyncChange::remove());
}

QCoro::Task<void> SyncService::syncNow()
{
    co_return;
}

QCoro::Task<bool> SyncService::syncSoon(std::chrono::milliseconds)
{
    co_return false;
}

QCoro::Task<void> SyncService::publishPushTarget()
{
    co_return;
}

QCoro::Task<void> SyncService::resumePendingRemoval()
{
    co_return;
}

QCoro::Task<void> SyncService::awaitRestore()
{
    co_return;
}

void SyncService::startWatching() {}

void SyncService::setShownKeyRequest(std::optional<QString> requestID)
{
    if (requestID == m_shownKeyRequest)
        return;
    m_shownKeyRequest = std::move(requestID);
    Q_EMIT shownKeyRequestChanged();
}

void SyncService::setKeyRequests(QStringList requestIDs)
{
    if (requestIDs == m_keyRequests)
        return;
    m_keyRequests = std::move(requestIDs);
    Q_EMIT keyRequestsChanged();
}
