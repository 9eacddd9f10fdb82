/*
 * Builds the set of pointers and callbacks through which a browser route reads the app. The stores
 * are handed over as plain pointers into the model, which must outlive their use. The callbacks
 * hold a QPointer instead, and once the model is gone they answer false or none, or do nothing.
 */
#include "app/model/BrowserRouteSources.h"

#include "app/model/AppModel.h"
#include "app/model/TunnelChoices.h"
#include "core/tunnel/TunnelMessage.h"
#include "servers/ServerStore.h"
#include "tunnel/TunnelController.h"

#include <QPointer>

BrowserRoute::Sources browserRouteSources(AppModel &app)
{
    BrowserRoute::Sources sources{&app.store(), &app.forwardLibrary(), &app.forwardRunner(), &app.browserItems(), {}};
    QPointer<AppModel> weak(&app);
    sources.onlyThroughVPN = [weak](const QUuid &serverID, const QUuid &forwardID) {
        if (!weak)
            return false;
        // False while the VPN is on, since the forward is then reachable. In any other phase it is
        // true only if the tunnel's work lists this forward under the server.
        const TunnelController &tunnel = weak->tunnel();
        if (tunnel.phase() == TunnelController::Phase::on)
            return false;
        const auto *served = tunnel.work().servedEntry(serverID);
        return served && std::any_of(served->forwards.begin(), served->forwards.end(), [&](const TunnelWork::Forward &f) {
                   return f.id == forwardID;
               });
    };
    sources.pageForwardTurnedOff = [weak](const QUuid &serverID, int port) {
        // The model's handler is optional, so it is tested as well as the model.
        if (weak && weak->pageForwardTurnedOff)
            weak->pageForwardTurnedOff(serverID, port);
    };
    sources.vpnNames = [weak](const QUuid &serverID) -> std::optional<BrowserRoute::VPNNames> {
        if (!weak)
            return std::nullopt;
        const auto server = weak->store().server(serverID);
        if (!server)
            return std::nullopt;
        const TunnelChoices &choices = weak->tunnelChoices();
        BrowserRoute::VPNNames names{{}, choices.vpnHostName(*server), choices.serverLabel(*server)};
        // Starts as the name the app would choose now. The helper may still serve the server under
        // an earlier label, and then that label with the suffix replaces it.
        names.reported = names.hostName;
        // The name the helper last reported serving the server under, while it still serves it.
        if (const auto &report = weak->tunnel().report())
            if (const auto *entry = report->work.servedEntry(serverID); entry && report->served.contains(entry->label))
                names.reported = entry->label + u'.' + tunnelNameSuffix();
        return names;
    };
    return sources;
}
