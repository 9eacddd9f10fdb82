#pragma once

// The person's VPN choices turned into the tunnel's work: the route through one server (all
// traffic or its networks), saved local forwards served inside the tunnel, the hop chain to a
// server with how each hop logs in, and the names servers have inside the tunnel. The privacy
// sheet stands before the first route or served forward.

#include "app/model/SidebarSheet.h"
#include "core/tunnel/TunnelWork.h"

#include <QCoro/QCoroTask>

#include <optional>

class AppModel;
struct Server;
struct SavedForward;

class TunnelChoices {
public:
    explicit TunnelChoices(AppModel &app);

    // Turns the route through this server on with a mode, or off (nothing happens when the
    // route runs through another server).
    void setChoice(std::optional<TunnelPlan::Mode> mode, const Server &server);
    // The privacy sheet's Turn On.
    void privacyAccepted(const TunnelNotice &notice, const Server &server);
    // Puts a saved forward through the tunnel or takes it out.
    QCoro::Task<void> serve(SavedForward forward, bool on);
    // The chain from the server reached directly to `server`. Throws the first hop's failure.
    QList<TunnelPlan::Hop> hops(const Server &server) const;
    // One hop; throws when the server has no recorded host key or this device's key fails.
    TunnelPlan::Hop hop(const Server &server) const;
    QString serverLabel(const Server &server) const;
    // "<label>.<suffix>": where the server's served forwards are reached inside the tunnel.
    QString vpnHostName(const Server &server) const;
    // Rebuilds the served entries after the saved forwards changed.
    QCoro::Task<void> refreshServed();
    std::optional<TunnelWork::Served> rebuiltServed(const TunnelWork::Served &entry) const;

    // Whether the tunnel's current work serves this saved forward.
    bool isServed(const SavedForward &forward) const;
    // "<host>:<port>" at which a served forward is reached inside the VPN; none when not served.
    std::optional<QString> servedAddress(const SavedForward &forward) const;
    // Only local forwards can be served: the VPN reaches their target from the server's side.
    static bool canServe(const SavedForward &forward);

    // The notice the privacy sheet was last asked for, for this server; none when none waits.
    std::optional<TunnelNotice> pendingNotice(const QUuid &server) const;
    // The sheet's Turn On for the notice that waits.
    void acceptPending(const Server &server);

    static TunnelWork::Forward tunnelForward(const SavedForward &forward);
    // Whether the privacy sheet was accepted ("tunnel.privacyShown").
    static bool privacyShown();

private:
    void askPrivacy(const Server &server, const TunnelNotice &notice);

    AppModel &m_app;
    std::optional<std::pair<QUuid, TunnelNotice>> m_pending;
};
