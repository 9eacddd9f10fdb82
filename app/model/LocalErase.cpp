/*
 * Erases this device's hold on servers and synced data in one coroutine whose order matters. The
 * steps that work through the servers' connections come first and are awaited: ending pushes,
 * stopping forwards and the tunnel, withdrawing published links. Then the window's selections are
 * emptied, account sync is signed out and the stores are cleared without further waits. The app
 * model may go during a wait, so a weak pointer to it is checked before the model is used again.
 */
#include "app/model/LocalErase.h"

#include "account/SyncService.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "app/model/NoticeDismissals.h"
#include "app/model/RecentChats.h"
#include "browser/BrowserItemStore.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "tunnel/TunnelController.h"

#include <QPointer>

#include <vector>

LocalErase::LocalErase(AppModel &app) : m_app(app) {}

QCoro::Task<void> LocalErase::eraseLocalData()
{
    QPointer<AppModel> app(&m_app);

    // Every daemon at once: this device takes no more pushes.
    std::vector<QCoro::Task<void>> told;
    for (auto *connection : m_app.connections())
        told.push_back(connection->reregisterDevice());
    // A QCoro task starts running when it is made, so the loop above has already begun telling the
    // daemons side by side, and this one only waits for the ends. Nothing in it uses the app, so
    // one check afterwards is enough.
    for (auto &task : told)
        co_await std::move(task);
    if (!app)
        co_return;

    // Held as a copy, so the walk isn't disturbed if the library's list changes during a wait.
    const QList<SavedForward> forwards = m_app.forwards().forwards();
    for (const auto &forward : forwards) {
        co_await m_app.forwardRunner().stop(forward.id);
        if (!app)
            co_return;
    }
    if (m_app.tunnel().phase() != TunnelController::Phase::off) {
        co_await m_app.tunnel().apply(TunnelWork{});
        if (!app)
            co_return;
    }

    // The links this device published come down from the daemons while the servers are still
    // here; those not reached stay "to clear" for their daemons' next hello.
    m_app.chatConnections().setConnections({});
    m_app.chatConnections().write();
    m_app.relay().forgetAll();
    co_await m_app.relay().clearPublished();
    if (!app)
        co_return;

    // A draft can exist without being on screen, so it is dropped below whether or not it had to
    // be left first.
    if (m_app.showingDraft())
        m_app.leaveDraft();
    m_app.setDraft(nullptr);
    m_app.setShowingDraft(false);

    // These hold ids of servers and items that the steps below remove, so they are cleared while
    // those still exist.
    m_app.setSelection(std::nullopt);
    m_app.setTerminalSelection(std::nullopt);
    m_app.setFilesSelection(std::nullopt);
    m_app.setForwardSelection(std::nullopt);
    m_app.setSelectedServerID(std::nullopt);
    m_app.setEditingForward(std::nullopt);
    m_app.setRequestedSheet(std::nullopt);
    m_app.setSetUpRequest(std::nullopt);
    m_app.setPage(std::nullopt);
    m_app.setTagFilter(std::nullopt);
    m_app.setOpenArchives({});

    // Nothing of the erasing reaches the account or the servers' key lists.
    m_app.sync().signOutHere();
    // Caught and logged here, because an exception leaving the coroutine would skip the rest of
    // the erase.
    try {
        m_app.keys().clearRemovals();
    } catch (const std::exception &error) {
        qCWarning(lcVault, "the API keys' removal records couldn't be cleared: %s", qUtf8Printable(errorText(error)));
    }

    m_app.forgetAllServers();
    // Cleared a second time, so that removal records present once the servers are forgotten go
    // too.
    try {
        m_app.keys().clearRemovals();
    } catch (const std::exception &error) {
        qCWarning(lcVault, "the API keys' removal records couldn't be cleared: %s", qUtf8Printable(errorText(error)));
    }

    const auto saved = m_app.passwords().saved();
    for (const auto &id : saved)
        m_app.passwords().removeStored(id);
    m_app.sshKeys().keepKeysHeldHere();
    m_app.snippets().eraseAll();
    m_app.forwards().setForwards({});
    m_app.forwards().write();
    m_app.chatLooks().setLooks({});
    m_app.chatLooks().save();
    m_app.notices().adoptSynced({});
    m_app.recentChats().eraseAll();
    // Runs after forgetAllServers, because it judges ids by what the store holds at that moment.
    dropUnsavedServersData();
}

void LocalErase::dropUnsavedServersData()
{
    QSet<QUuid> saved;
    for (const auto &server : m_app.store().servers())
        saved.insert(server.id);
    QSet<QUuid> gone;
    for (const auto &view : m_app.fileItems().items())
        if (!saved.contains(view.serverID))
            gone.insert(view.serverID);
    for (const auto &page : m_app.browserItems().items())
        if (!saved.contains(page.serverID))
            gone.insert(page.serverID);
    const auto &panes = m_app.chatOpenings().panes();
    for (auto it = panes.begin(); it != panes.end(); ++it) {
        if (!saved.contains(it.key().serverID))
            gone.insert(it.key().serverID);
        // A tab can belong to another server than its pane's chat: a pane on saved server A with a
        // tab on unsaved server B adds only B.
        for (const auto &tab : it.value().tabs)
            if (!saved.contains(tab.serverID))
                gone.insert(tab.serverID);
    }
    // Removal waits until the ids are gathered, so no store changes while its items are walked.
    for (const auto &id : gone) {
        m_app.fileItems().removeServer(id);
        m_app.browserItems().removeServer(id);
        m_app.chatOpenings().dropServer(id);
    }
}
