/*
 * Delays colour saves with one cancellable task per server, held in a hash by server id. A new
 * pick cancels that server's waiting task and starts another, which writes through the app model
 * once its sleep ends.
 */
#include "app/sidebar/ServerColorSaves.h"

#include "app/model/AppModel.h"
#include "core/Clock.h"
#include "servers/SRGB.h"
#include "servers/ServerStore.h"

#include <algorithm>
#include <cmath>

ServerColorSaves::ServerColorSaves(AppModel &app) : QObject(&app), m_app(&app)
{
    setObjectName(QStringLiteral("serverColorSaves"));
}

ServerColorSaves::~ServerColorSaves()
{
    for (const TaskHandle &handle : std::as_const(m_saving))
        handle.cancel();
}

ServerColorSaves &ServerColorSaves::of(AppModel &app)
{
    // Found by object name among direct children, so the constructor's name and parent must both
    // match this search.
    if (auto *saves = app.findChild<ServerColorSaves *>(QStringLiteral("serverColorSaves"), Qt::FindDirectChildrenOnly))
        return *saves;
    return *new ServerColorSaves(app);
}

QString ServerColorSaves::colorText(double red, double green, double blue)
{
    // NaN is handled apart because std::clamp would hand it back unchanged.
    const auto clamp = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return SRGB{clamp(red), clamp(green), clamp(blue)}.hex();
}

void ServerColorSaves::pick(const QUuid &serverID, const QString &color)
{
    // Picks at 0, 0.1 and 0.2 s leave one save, at about 0.5 s.
    if (const auto it = m_saving.constFind(serverID); it != m_saving.constEnd())
        it->cancel();
    QPointer<ServerColorSaves> self(this);
    const QUuid id = serverID;
    const QString text = color;
    const TaskHandle handle = startTask("saving a server colour", [self, id, text](TaskHandle task) -> QCoro::Task<void> {
        co_await sleep(seconds(restSeconds), task);
        if (!self || task.isCancelled())
            co_return;
        // Removes the entry only if it is still this task's, never a later pick's.
        if (self->m_saving.value(id) == task)
            self->m_saving.remove(id);
        AppModel *app = self->m_app;
        if (!app || !app->store().server(id))
            co_return;
        app->setServerColor(text, id);
    });
    m_saving.insert(serverID, handle);
}
