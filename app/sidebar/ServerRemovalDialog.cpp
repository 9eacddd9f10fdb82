/*
 * Holds the id of the server being asked about and derives the dialog's visibility and texts from
 * it on every read, looking the server up in the store. Changes of the server list, the sync state
 * or the id all emit changed(), which makes the view read them again. remove() closes the dialog
 * first and then deletes; an exception from the deletion becomes the failure title and text, which
 * stay until dismissFailure() or a later failure.
 */
#include "app/sidebar/ServerRemovalDialog.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "servers/ServerStore.h"

ServerRemovalDialog::ServerRemovalDialog(QObject *parent) : QObject(parent) {}

AppModel *ServerRemovalDialog::app() const
{
    return m_app;
}

void ServerRemovalDialog::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    for (const auto &link : std::as_const(m_watch))
        disconnect(link);
    m_watch.clear();
    m_app = app;
    watch();
    Q_EMIT appChanged();
    Q_EMIT changed();
}

void ServerRemovalDialog::watch()
{
    if (!m_app)
        return;
    // presented() and title() depend on the server list, message() on the sync state, so both are
    // watched.
    m_watch << connect(&m_app->store(), &ServerStore::serversChanged, this, &ServerRemovalDialog::changed);
    m_watch << connect(&m_app->sync(), &SyncService::stateChanged, this, &ServerRemovalDialog::changed);
}

QString ServerRemovalDialog::removing() const
{
    return m_removing ? uuidText(*m_removing) : QString();
}

void ServerRemovalDialog::setRemoving(const QString &serverID)
{
    // An empty string means none. Text that isn't a UUID becomes a null QUuid instead, which
    // presented() then has to find in the store like any other id.
    std::optional<QUuid> id;
    if (!serverID.isEmpty())
        id = QUuid::fromString(serverID);
    if (id == m_removing)
        return;
    m_removing = id;
    Q_EMIT removingChanged();
    Q_EMIT changed();
}

bool ServerRemovalDialog::presented() const
{
    // Looked up afresh each time, so the dialog closes by itself when the server leaves the store,
    // even though m_removing is still set.
    return m_app && m_removing && m_app->store().server(*m_removing).has_value();
}

QString ServerRemovalDialog::title() const
{
    const auto server = m_app && m_removing ? m_app->store().server(*m_removing) : std::nullopt;
    return tr("Remove %1?").arg(server ? server->name : tr("this server"));
}

QString ServerRemovalDialog::message() const
{
    if (m_app && m_app->sync().state() == SyncService::State::signedIn)
        return tr("Vantle forgets this server, and its saved password, on all your devices. Nothing changes on the "
                  "server, and the devices' keys stay installed there.");
    return tr("Vantle forgets this server on this device. Nothing changes on the server, and this device's key "
              "stays installed there.");
}

void ServerRemovalDialog::dismiss()
{
    setRemoving({});
}

void ServerRemovalDialog::remove()
{
    // Copied first, because setRemoving() on the next line resets m_removing.
    const std::optional<QUuid> id = m_removing;
    setRemoving({});
    if (!m_app || !id)
        return;
    const auto server = m_app->store().server(*id);
    // Removed meanwhile (by account sync from another device): nothing left to do here.
    if (!server)
        return;
    try {
        m_app->deleteServer(server->id);
    } catch (const std::exception &error) {
        // The servers file still holds the record, so the server stays in the list; say why.
        qCWarning(lcServers, "a server couldn't be removed: %s", qUtf8Printable(errorText(error)));
        // Both texts are set before the signal, since failureChanged() serves both properties.
        m_failureTitle = tr("%1 Couldn't Be Removed").arg(server->name);
        m_failure = errorText(error);
        Q_EMIT failureChanged();
    }
}

void ServerRemovalDialog::dismissFailure()
{
    if (m_failure.isEmpty() && m_failureTitle.isEmpty())
        return;
    m_failure.clear();
    m_failureTitle.clear();
    Q_EMIT failureChanged();
}
