#include "app/model/OpeningsSync.h"

#include "app/model/AppModel.h"
#include "browser/BrowserItemStore.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "daemon/ConnectionServices.h"
#include "daemon/ServerConnection.h"
#include "daemon/wire/Opening.h"
#include "files/FilesItemStore.h"

OpeningsSync::OpeningsSync(AppModel &app) : m_app(app) {}

QCoro::Task<void> OpeningsSync::listOpenings(QUuid serverID)
{
    QPointer<AppModel> app(&m_app);
    QPointer<ServerConnection> connection(&m_app.connection(serverID));
    if (connection->openingsSupported() == false)
        co_return;
    try {
        const OpeningList list = co_await connection->openingsRequest<OpeningList>(QStringLiteral("openings.list"), OpeningParams::All{});
        if (app)
            app->openingsSync().refresh(list, std::nullopt, serverID);
    } catch (const std::exception &error) {
        qCInfo(lcOpenings, "openings.list on %s failed: %s", qUtf8Printable(uuidText(serverID)), qUtf8Printable(errorText(error)));
    }
}

void OpeningsSync::refresh(const OpeningList &list, const std::optional<QString> &chatID, const QUuid &serverID)
{
    qCInfo(lcOpenings, "openings of %s%s: %lld listed, %d skipped", qUtf8Printable(uuidText(serverID)),
           qUtf8Printable(chatID ? QStringLiteral(" (chat %1)").arg(*chatID) : QString()), qlonglong(list.openings.size()),
           list.skipped);
}

QCoro::Task<void> OpeningsSync::publishFilesView(QUuid itemID)
{
    QPointer<AppModel> app(&m_app);
    const auto view = m_app.fileItems().item(itemID);
    if (!view || view->openingID || !view->fromChat || !view->right.path)
        co_return;
    QPointer<ServerConnection> connection(&m_app.connection(view->serverID));
    if (connection->openingsSupported() == false)
        co_return;
    OpeningParams::Add params;
    params.sessionId = view->fromChat;
    params.kind = Opening::Kind::files;
    params.path = view->right.path;
    try {
        const OpeningReply reply = co_await connection->openingsRequest<OpeningReply>(QStringLiteral("openings.add"), params);
        if (app)
            app->fileItems().setOpeningID(itemID, reply.opening.id);
    } catch (const std::exception &error) {
        qCInfo(lcOpenings, "openings.add failed: %s", qUtf8Printable(errorText(error)));
    }
}

void OpeningsSync::moveToServer(QPointer<ServerConnection> connection, const QString &chatID, const QString &openingID,
                                const QUuid &itemID, bool isPage)
{
    QPointer<AppModel> app(&m_app);
    const OpeningParams::ID params{chatID, openingID};
    startTask("moving an opening to its server", [app, connection, params, itemID, isPage](TaskHandle) -> QCoro::Task<void> {
        if (!connection)
            co_return;
        try {
            const OpeningReply reply =
                co_await connection->openingsRequest<OpeningReply>(QStringLiteral("openings.move_to_server"), params);
            if (!app)
                co_return;
            if (isPage)
                app->browserItems().setOpeningID(reply.opening.id, itemID);
            else
                app->fileItems().setOpeningID(itemID, reply.opening.id);
        } catch (const std::exception &error) {
            qCInfo(lcOpenings, "openings.move_to_server failed: %s", qUtf8Printable(errorText(error)));
        }
    });
}

void OpeningsSync::removeFromServer(const std::optional<QString> &openingID, const std::optional<QString> &chatID,
                                    const QUuid &serverID)
{
    if (!openingID || !chatID)
        return;
    QPointer<ServerConnection> connection(&m_app.connection(serverID));
    if (connection->openingsSupported() != true)
        return;
    const OpeningParams::ID params{chatID, *openingID};
    startTask("removing an opening from its server", [connection, params](TaskHandle) -> QCoro::Task<void> {
        if (!connection)
            co_return;
        try {
            co_await connection->openingsRequest<AnyReply>(QStringLiteral("openings.remove"), params);
        } catch (const std::exception &error) {
            qCInfo(lcOpenings, "openings.remove failed: %s", qUtf8Printable(errorText(error)));
        }
    });
}
