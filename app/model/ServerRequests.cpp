/*
 * Answers the main window's requests about one saved server. Colour and icon changes read the
 * record, alter it and save it through AppModel, while addDeviceKey opens a separate password
 * session and hands it to the server's ServerConnection to install the key.
 */
#include "app/model/ServerRequests.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/ssh/SshSession.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/PasswordSession.h"
#include "servers/access/ServerPasswords.h"

#include <QCoreApplication>
#include <QPointer>

ServerRequests::ServerRequests(AppModel &app) : m_app(app) {}

// Offers to copy a key when the key library finds a suitable one among the account's devices, and
// asks for a login otherwise.
void ServerRequests::requestLogIn(const Server &server)
{
    const auto key = m_app.sshKeys().keyToCopy(server.id, m_app.sync().devices(), m_app.sync().devicesSeen());
    m_app.setRequestedSheet(key ? SidebarSheet::copyKey(server, *key) : SidebarSheet::logIn(server));
}

QCoro::Task<void> ServerRequests::addDeviceKey(QUuid serverID)
{
    // The model and the connection can be destroyed while this coroutine is suspended, so both are
    // held by guarded pointers and checked again after the waits.
    QPointer<AppModel> app(&m_app);
    const auto key = m_app.sshKeys().deviceKey();
    if (!key)
        throw CoreError::failed(QCoreApplication::translate("AppModel", "This device has no key yet."));
    const auto record = m_app.store().server(serverID);
    if (!record)
        throw CoreError::notConnected();
    // The password goes only to the server whose identity was pinned.
    if (record->hostKey.trimmed().isEmpty())
        throw CoreError::hostKeyChanged(QString(), QString());
    const auto password = m_app.passwords().sshPassword(serverID);
    if (!password || password->isEmpty())
        throw CoreError::authenticationFailed();
    QPointer<ServerConnection> connection(&m_app.connection(serverID));
    std::shared_ptr<SshSession> via;
    // A server behind a relay needs the relay's session first; for a direct one, via stays null.
    if (record->viaID)
        via = co_await m_app.connect(*record->viaID);
    const std::shared_ptr<SshSession> session = co_await openPasswordSession(*password, *record, via);
    std::exception_ptr failure;
    try {
        if (!connection || !app)
            throw CoreError::notConnected();
        co_await connection->useKey(*key, session);
    } catch (...) {
        // The failure is held back because co_await and cleanup can't share the handler: the
        // session's close has to start on success and on failure alike.
        failure = std::current_exception();
    }
    // Closing runs as its own task, so the caller doesn't wait for it; the captured shared pointer
    // keeps the session alive until then.
    startTask("closing a password session", [session](TaskHandle) -> QCoro::Task<void> { co_await session->close(); });
    if (failure)
        std::rethrow_exception(failure);
}

// Choosing the present colour again, or none where none is set, saves nothing. A failed save is
// logged and not thrown, so the window needs no handler.
void ServerRequests::setServerColor(const std::optional<QString> &color, const QUuid &serverID)
{
    auto record = m_app.store().server(serverID);
    if (!record || record->color == color)
        return;
    record->color = color;
    try {
        m_app.saveServer(*record, false);
    } catch (const std::exception &error) {
        qCWarning(lcServers, "the server's colour couldn't be saved: %s", qUtf8Printable(errorText(error)));
    }
}

// Follows the same rules as setServerColor: unchanged values are skipped and save failures only
// logged.
void ServerRequests::setServerIcon(const std::optional<QString> &icon, const QUuid &serverID)
{
    auto record = m_app.store().server(serverID);
    if (!record || record->icon == icon)
        return;
    record->icon = icon;
    try {
        m_app.saveServer(*record, false);
    } catch (const std::exception &error) {
        qCWarning(lcServers, "the server's icon couldn't be saved: %s", qUtf8Printable(errorText(error)));
    }
}
