/*
 * Carries out what a notification asks of the app, in coroutines that the objects they use may not
 * outlive. They hold guarded pointers across waits and test them before using the app again.
 * Showing a chat tries the lists already loaded first, then connects and refreshes the servers one
 * after another and looks again.
 */
#include "app/model/NotificationOpenings.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/ConnectionUpkeep.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"

#include <QPointer>

#include <chrono>

NotificationOpenings::NotificationOpenings(AppModel &app) : m_app(app) {}

QCoro::Task<void> NotificationOpenings::showKeyRequest(QString requestID)
{
    AppModel &app = m_app;
    QPointer<AppModel> alive(&app);
    if (app.showingDraft())
        app.leaveDraft();
    app.setSelection(std::nullopt);
    app.setTerminalSelection(std::nullopt);
    app.setFilesSelection(std::nullopt);
    app.setForwardSelection(std::nullopt);
    app.setSelectedServerID(std::nullopt);
    if (app.page())
        app.setPage(std::nullopt);
    // Set before the wait, so the request is already marked as shown while the sync runs.
    app.sync().setShownKeyRequest(requestID);
    const bool synced = co_await app.sync().syncSoon(std::chrono::seconds(keyRequestSyncSeconds));
    // The pointer is tested first because the calls to its right need a live app; any status but
    // gone leaves the request shown.
    if (!alive || keyRequestStatus(requestID, synced, app.sync().keyRequests()) != KeyRequestStatus::gone)
        co_return;
    // Answered on another device, or expired.
    if (app.sync().shownKeyRequest() == requestID)
        app.sync().setShownKeyRequest(std::nullopt);
    // Raised even if another request was shown during the wait; only the shown id is left alone
    // then.
    app.setKeyRequestGone(true);
}

bool NotificationOpenings::selectListedChat(const QString &chatID)
{
    for (ServerConnection *connection : m_app.connections()) {
        for (const auto &chat : connection->sessions()) {
            if (chat.id == chatID) {
                m_app.setSelection(SessionSelection{connection->serverID, chatID});
                return true;
            }
        }
    }
    return false;
}

QCoro::Task<void> NotificationOpenings::showSession(QString chatID)
{
    if (selectListedChat(chatID))
        co_return;
    // A new chat, or a server whose list is not loaded: every server is connected and read again.
    QPointer<AppModel> app(&m_app);
    // Guarded copies, since connections can be added or deleted while the loop below waits.
    QList<QPointer<ServerConnection>> links;
    for (ServerConnection *connection : m_app.connections())
        links << connection;
    for (const auto &link : links) {
        if (!link)
            continue;
        co_await link->connect(false);
        if (!link)
            continue;
        try {
            co_await link->refresh();
        } catch (...) {
            // The chat may be on another server; the next one is read.
            qCInfo(lcPush, "reading a server's chats for a notification failed: %s",
                   qUtf8Printable(errorText(std::current_exception())));
        }
    }
    // Reached through the guarded app, not through this object, which may be gone after the waits.
    if (app)
        app->notificationOpenings().selectListedChat(chatID);
}

QCoro::Task<void> NotificationOpenings::wakeForPush(QString chatID)
{
    QPointer<AppModel> app(&m_app);
    for (ServerConnection *connection : m_app.connections()) {
        const auto has = [&chatID](const QList<SessionInfo> &chats) {
            return std::any_of(chats.begin(), chats.end(), [&chatID](const SessionInfo &chat) { return chat.id == chatID; });
        };
        // Returning right after the wait matters: going on would continue a loop over connections
        // that may have changed meanwhile.
        if (has(connection->sessions()) || has(connection->archived())) {
            co_await connection->connect(false);
            co_return;
        }
    }
    // An unlisted chat could be on a server whose connection rests, so those are checked in turn.
    QList<QPointer<ServerConnection>> resting;
    for (ServerConnection *connection : m_app.connections())
        if (connection->resting())
            resting << connection;
    for (const auto &link : resting) {
        if (!app)
            co_return;
        co_await app->upkeep().checkResting(link, true);
    }
}
