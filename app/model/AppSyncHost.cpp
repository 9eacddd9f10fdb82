/*
 * Serves account sync from the app model's SSH key library, the key vault and the relay. It keeps
 * no state besides the model reference, and its two tasks finish only when the model's own work
 * has.
 */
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
    // Importing the text is what yields the fingerprint. Surrounding white space is trimmed first,
    // and text that cannot be imported gives none instead of an exception.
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
