#include "app/model/BrowserRouteSources.h"

#include "app/model/AppModel.h"
#include "tunnel/TunnelController.h"

#include <QPointer>

BrowserRoute::Sources browserRouteSources(AppModel &app)
{
    BrowserRoute::Sources sources{&app.store(), &app.forwardLibrary(), &app.forwardRunner(), &app.browserItems(), {}};
    QPointer<AppModel> weak(&app);
    sources.onlyThroughVPN = [weak](const QUuid &serverID, const QUuid &forwardID) {
        if (!weak)
            return false;
        const TunnelController &tunnel = weak->tunnel();
        if (tunnel.phase() == TunnelController::Phase::on)
            return false;
        const auto *served = tunnel.work().servedEntry(serverID);
        return served && std::any_of(served->forwards.begin(), served->forwards.end(),
                                     [&](const TunnelWork::Forward &f) { return f.id == forwardID; });
    };
    sources.pageForwardTurnedOff = [weak](const QUuid &serverID, int port) {
        if (weak && weak->pageForwardTurnedOff)
            weak->pageForwardTurnedOff(serverID, port);
    };
    return sources;
}
