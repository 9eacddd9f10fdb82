/*
 * Connects AppModel's stores to the live connections, the forward runner and account sync. Hooks
 * set on the stores turn a local change into work such as reconnecting or publishing links, and
 * the callbacks in SyncStores carry changes from the account the other way, back into the model.
 * Longer work runs in tasks of its own. The hooks have to be in place before the sync steps are
 * installed at the end.
 */
#include "app/model/StoreWiring.h"

#include "core/AppEnvironment.h"

#include "account/SyncService.h"
#include "account/SyncSteps.h"
#include "browser/BrowserAgent.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "app/model/NoticeDismissals.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/looks/ChatLookStore.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/SaveFailures.h"
#include "core/TaskHandle.h"
#include "core/sync/SyncWire.h"
#include "connection/ServerConnection.h"
#include "forwards/ForwardLibrary.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "usage/UsageStore.h"

#include <QJsonArray>
#include <QPointer>

void StoreWiring::wire(AppModel &model)
{
    // Hooks and tasks can run after the model is destroyed. This pointer then reads null, so each
    // of them checks it before use, and tasks check it again when they start.
    QPointer<AppModel> app(&model);

    // A store that could not write its file kept the earlier one; the person is told, and the
    // next change writes the whole store again.
    QObject::connect(&SaveFailures::shared(), &SaveFailures::failed, &model,
                     [app](const QString &fileName, const QString &reason) {
                         // The two-argument arg() fills both places in one pass, so a percent sign
                         // in the file name isn't taken for a placeholder.
                         if (app)
                             app->setSaveProblem(AppModel::tr("Vantle couldn't write %1 (%2), so your latest changes "
                                                              "aren't saved. The earlier version was kept; make room "
                                                              "on the disk and they are saved with the next change.")
                                                     .arg(fileName, reason));
                     });

    model.keys().onServerKeysChanged = [app] {
        if (!app)
            return;
        for (auto *connection : app->connections()) {
            // Only servers with a live link can be sent the keys now; the others are passed over.
            if (!connection->state().is(ServerConnection::State::Kind::connected))
                continue;
            // The id is copied because the connection object may be gone by the time the task
            // runs.
            const QUuid id = connection->serverID;
            startTask("syncing a server's API keys", [app, id](TaskHandle) -> QCoro::Task<void> {
                if (app)
                    co_await app->syncApiKeys(id);
            });
        }
    };
    // Each synced store's changes also go to account sync: its kind's descriptor puts that in front
    // of the hooks set here when the steps are installed below.
    model.passwords().onChange = [app](const PasswordChange &change) {
        if (!app)
            return;
        // Only a newly saved password can make a login succeed that failed before, so other
        // changes reconnect nothing here.
        if (change.kind == PasswordChange::Kind::saved)
            app->reconcileConnections(change.serverID);
    };
    model.sshKeys().onChange = [app](const SshKeyChange &change) {
        if (!app)
            return;
        // A saved key is not tied to one server, so no id is given; a change of access names the
        // server it concerns.
        if (change.kind == SshKeyChange::Kind::saved)
            app->reconcileConnections();
        else if (change.kind == SshKeyChange::Kind::access)
            app->reconcileConnections(change.serverID);
    };
    model.sshKeys().onLoginMethodChange = [app](const QUuid &serverID) {
        if (app)
            app->reconcileConnections(serverID);
    };
    model.chatConnections().onUpdate = [app](const std::optional<ChatConnection> &connection) {
        if (!app || !connection)
            return;
        // The argument is a reference that may not outlive this call, so the task gets its own
        // copy.
        const ChatConnection changed = *connection;
        startTask("publishing a chat connection's links", [app, changed](TaskHandle) -> QCoro::Task<void> {
            if (app)
                co_await app->relay().publishLinks(changed);
        });
    };
    model.notices().onChange = [app] {
        if (!app)
            return;
        // A QMap keeps its keys sorted, so the same dismissals give sync the same table whatever
        // order they were made in.
        QMap<QString, QString> table;
        const auto &dismissed = app->notices().dismissed();
        for (auto it = dismissed.begin(); it != dismissed.end(); ++it)
            table.insert(it.key(), it.value());
        app->sync().changed(SyncedNoticeDismissals::fromTable(table));
    };
    // The price catalogue comes from the service at the address the person set in Settings →
    // Account (with its pin); with none set, the carried catalogue (or the last cached one) is used.
    model.usage().download.source = []() -> std::optional<PriceDownload::Source> {
        // Read on each call, so an address changed in Settings counts from the next download
        // without wiring again.
        const QString text = AppEnvironment::accountServiceAddress();
        if (text.isEmpty())
            return std::nullopt;
        try {
            const ServiceAddress address = ServiceAddress::parse(text);
            return PriceDownload::Source{address.base, address.pin};
        } catch (const CoreError &) {
            // Not an address the service can be reached at: the catalogue stays as it is.
            return std::nullopt;
        }
    };
    // Asked for when needed rather than stored here, so the key library gets the id sync holds at
    // that moment.
    model.sshKeys().thisDeviceID = [app]() -> std::optional<QString> {
        if (!app)
            return std::nullopt;
        return app->sync().thisDeviceID();
    };

    // The steps of a sync run, over the app's stores.
    SyncStores stores;
    stores.give(&model.store());
    stores.give(&model.passwords());
    stores.give(&model.keys());
    stores.give(&model.sshKeys());
    stores.give(&model.snippets());
    stores.give(&model.forwards());
    stores.give(&model.chatLooks());
    stores.give(&model.chatConnections());
    stores.give(&model.usage());
    // Takes in a removal made through the account, so unlike deleteServer it queues none in
    // return. If the record can't be removed, dropServerState throws and the browser, password and
    // key steps are not reached.
    stores.removeServer = [app](const Server &server) {
        if (!app)
            return;
        app->dropServerState(server.id);
        app->browserAgent().forgetServer(server.id);
        app->passwords().removeStored(server.id);
        app->sshKeys().forgetServer(server.id);
    };
    // The same server is saved here under one id and in the account under another; the account's
    // id wins.
    stores.adoptServer = [app](const Server &mine, const Server &adopted) {
        if (app)
            app->replaceServer(mine, adopted);
    };
    stores.applyServer = [app](const Server &server) {
        if (app)
            app->applySyncedServer(server);
    };
    stores.reconnect = [app](const QUuid &serverID) {
        if (app)
            app->reconcileConnections(serverID);
    };
    stores.stopForward = [app](const QUuid &id) {
        startTask("stopping a forward removed on another device", [app, id](TaskHandle) -> QCoro::Task<void> {
            if (app)
                co_await app->forwardRunner().stop(id);
        });
    };
    // A forward that isn't running is left off; only one that is on needs to take up the changed
    // record.
    stores.restartForward = [app](const SavedForward &forward) {
        if (!app || !app->forwardRunner().on().contains(forward.id))
            return;
        startTask("restarting a forward changed on another device", [app, forward](TaskHandle) -> QCoro::Task<void> {
            if (!app)
                co_return;
            // The stop is awaited before the start, so the old run has ended before the new one
            // may want the same listening port. The model is checked again because it can go away
            // during that wait.
            co_await app->forwardRunner().stop(forward.id);
            if (app)
                co_await app->forwardRunner().start(forward);
        });
    };
    // No value means the question can't be answered, which is different from false; that is also
    // the reply once the model is gone.
    stores.lookChatGone = [app](const QString &key) -> std::optional<bool> {
        return app ? app->isStaleLookKey(key) : std::nullopt;
    };
    // Without a model there is nothing to merge with, so the account's table is returned
    // unchanged.
    stores.mergeNotices = [app](const QHash<QString, QString> &account) {
        return app ? app->notices().applySynced(account) : account;
    };
    stores.adoptNotices = [app](const QHash<QString, QString> &table) {
        if (app)
            app->notices().adoptSynced(table);
    };
    // Must stay last: installing wraps the hooks set above, and a hook assigned afterwards would
    // replace the wrapper and cut that store's changes off from sync.
    installSyncSteps(model.sync(), stores);
}
