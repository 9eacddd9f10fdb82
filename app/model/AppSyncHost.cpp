#include "app/model/AppSyncHost.h"

#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "chat/connections/ConnectionRelay.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "forwards/ForwardLibrary.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"

LocalSyncData AppSyncHost::localSyncData(bool includePasswords) const
{
    LocalSyncData data;
    data.servers = m_app.store().servers();
    for (const ApiKey &key : m_app.keys().keys())
        data.apiKeys << key.fingerprint;
    if (includePasswords)
        data.passwords = m_app.passwords().saved();
    for (const Snippet &s : m_app.snippets().snippets())
        data.snippets << s.id;
    for (const SavedForward &f : m_app.forwards().forwards())
        data.forwards << f.id;
    // This device's own key stays out of the count: it is not something to carry over.
    const auto &keys = m_app.sshKeys().keys();
    const auto &held = m_app.sshKeys().held();
    const auto own = std::find_if(keys.cbegin(), keys.cend(), [&](const ManagedKey &k) {
        return k.kind == ManagedKey::Kind::device && held.contains(k.fingerprint);
    });
    for (const ManagedKey &k : keys)
        if (own == keys.cend() || k.fingerprint != own->fingerprint)
            data.sshKeys << k.fingerprint;
    return data;
}

QList<ManagedKey> AppSyncHost::sshKeys() const
{
    return m_app.sshKeys().keys();
}

QSet<QString> AppSyncHost::heldKeys() const
{
    return m_app.sshKeys().held();
}

std::optional<QString> AppSyncHost::privateKeyText(const QString &fingerprint) const
{
    return SshKeyVault::software(fingerprint);
}

std::optional<QString> AppSyncHost::fingerprintOf(const QString &privateKeyText) const
{
    try {
        return importSshKey(privateKeyText.trimmed(), std::nullopt).fingerprint;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<void> AppSyncHost::clearSyncedData()
{
    co_await m_app.eraseLocalData();
}

QCoro::Task<void> AppSyncHost::reconcileAfterSync()
{
    co_await m_app.relay().reconcileAfterSync();
}
