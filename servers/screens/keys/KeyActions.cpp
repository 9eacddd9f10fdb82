/*
 * Wraps the app model in three callbacks, each of which starts a coroutine. The callbacks hold
 * only a QPointer, so a KeyActions may outlive the model. Each coroutine tests that pointer when
 * it begins: with the model gone, the two key changes throw and the owner's confirmation comes
 * back as false.
 */
#include "servers/screens/keys/KeyActions.h"

#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "servers/access/DeviceOwnerCheck.h"
#include "servers/screens/access/ServerKeyAccess.h"

#include <QPointer>

namespace {
// Free coroutines with their arguments by value: the frames own what they use, whatever becomes
// of the functions that started them.
QCoro::Task<AuthorizedKeyChange> addThrough(QPointer<AppModel> app, QUuid server, QString line)
{
    if (!app)
        throw CoreError::notConnected();
    // Lives in the coroutine's frame, so it stays valid until the awaited change has finished.
    const ServerKeyAccess access(*app, server);
    co_return co_await access.addKeyToServer(std::move(line));
}

QCoro::Task<AuthorizedKeyChange> removeThrough(QPointer<AppModel> app, QUuid server, QString line, bool force)
{
    if (!app)
        throw CoreError::notConnected();
    const ServerKeyAccess access(*app, server);
    co_return co_await access.removeKeyFromServer(std::move(line), force);
}

QCoro::Task<bool> confirmThrough(QPointer<AppModel> app, QString reason)
{
    // A vanished model reads as an owner who did not confirm, so callers need no extra case for
    // it.
    if (!app)
        co_return false;
    co_return co_await app->ownerCheck().authenticate(std::move(reason));
}
} // namespace

KeyActions KeyActions::of(AppModel &app)
{
    QPointer<AppModel> model(&app);
    KeyActions actions;
    actions.addKey = [model](QUuid server, QString line) { return addThrough(model, server, std::move(line)); };
    actions.removeKey = [model](QUuid server, QString line, bool force) {
        return removeThrough(model, server, std::move(line), force);
    };
    actions.confirmOwner = [model](QString reason) { return confirmThrough(model, std::move(reason)); };
    return actions;
}
