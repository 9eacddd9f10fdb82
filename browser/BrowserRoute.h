#pragma once

// How this device reaches a page on a server's own loopback (a development server on
// localhost:5173, say). The browser entry keeps the address as the server sees it; the page loads
// at the local end of a forward: the server's saved local forward to that port, else a page
// forward the runner starts on demand and keeps among its pages. Page forwards are released when
// no entry uses their port any more, unless the default browser was given their address. A saved
// forward that the VPN serves is reached only through the VPN: while it is off, the page is not
// opened and the person is told to turn it on.
//
// Only the forward runner's page forwards are changed here; everything runs on the main thread.

#include "core/Errors.h"
#include "forwards/SavedForward.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class BrowserItemStore;
class ForwardLibrary;
class ForwardRunner;
class ServerStore;
struct BrowserItem;

class BrowserRoute {
public:
    // A server's names inside the VPN: the one its last report gave (the served name, else
    // `hostName`), the one it is served under now (both with the private suffix), and its label.
    struct VPNNames {
        QString reported;
        QString hostName;
        QString label;
    };

    // What routing reads (and, for the runner, changes).
    struct Sources {
        ServerStore *servers = nullptr;
        ForwardLibrary *library = nullptr;
        ForwardRunner *runner = nullptr;
        BrowserItemStore *items = nullptr;
        // Whether the server's saved forward is served inside the VPN while the VPN is off; none
        // (no VPN here) counts as no.
        std::function<bool(const QUuid &serverID, const QUuid &forwardID)> onlyThroughVPN;
        // The page forward to the server's `port` was turned off: the tabs showing it say so.
        std::function<void(const QUuid &serverID, int port)> pageForwardTurnedOff;
        // The names the VPN knows the server by; none where there is no VPN.
        std::function<std::optional<VPNNames>(const QUuid &serverID)> vpnNames;
    };


    // The route of one load: `address` as the server sees it, `loaded` at the forward's local end.
    struct Route {
        QUrl address;
        QUrl loaded;
        QString host; // "localhost"
        quint16 port = 0;
        bool operator==(const Route &) const = default;

        // A loaded address back in the server's terms: an address on this route's host and port
        // (a missing port counts as 0) gets the address's host and port; anything else is unchanged.
        QUrl addressFor(const QUrl &loaded) const;
    };

    // The forward did not run: the runner's own words, or "The forward to port <p> on <server>
    // didn't start."; for another browser "<host:port> couldn't be forwarded.".
    class NotRunning : public UserError {
    public:
        explicit NotRunning(const QString &message) : UserError(message) {}
    };

    // The page is reached only through a forward served inside the VPN, which is off. Its text
    // is for the web tab; `offMessage()` is for a page that was to open in another browser.
    class NeedsVPN : public UserError {
    public:
        NeedsVPN(QString serverName, quint16 port, std::optional<SavedForward> forward);
        QString serverName;
        quint16 port = 0;
        std::optional<SavedForward> forward;
        QString offMessage() const;
    };

    // A forward carrying a page, and whether it is a saved one (the tab bar's forward button).
    struct Carrier {
        QUuid id;
        bool saved = false;
        bool operator==(const Carrier &) const = default;
    };

    // The first saved local forward of the server to `port` on a loopback target (localhost,
    // 127.0.0.1, ::1; not 0.0.0.0), in the library's order.
    static std::optional<SavedForward> servingForward(const ForwardLibrary &library, const QUuid &serverID, quint16 port);
    // The entry is a web entry on a server-local host with that port.
    static bool usesPort(const BrowserItem &item, quint16 port);

    // The route of a server-local address: none for other addresses and unknown servers. A
    // forward that runs and is ready is used as it is; otherwise it is started (a page forward
    // when no saved one serves the port) and the route waits for it, also when another tab's start
    // of it is already under way. Throws NotRunning, or NeedsVPN (starting nothing) when the
    // serving forward is one the VPN serves while it is off.
    static QCoro::Task<std::optional<Route>> route(QUrl address, QUuid serverID, Sources sources);
    // The address to hand the default browser: unchanged unless server-local, else on 127.0.0.1
    // at the forward's local port; a page forward used for it is kept from then on. Throws
    // NotRunning (after releasing a page forward nothing else needs) or NeedsVPN.
    static QCoro::Task<QUrl> systemBrowserAddress(QUrl address, QUuid serverID, Sources sources);
    // The forward that carries a server-local page: a saved serving forward while it is on, else
    // the page forward for the port.
    static std::optional<Carrier> forwardServing(const QUrl &address, const QUuid &serverID, const Sources &sources);
    // Stops the page forward for the server's port unless it is kept for the default browser or
    // an entry (other than `closing`) still uses the port.
    static QCoro::Task<void> releasePageForward(QUuid serverID, quint16 port, Sources sources,
                                                std::optional<QUuid> closing = std::nullopt);
    // The same for an entry that is being closed.
    static QCoro::Task<void> releasePageForward(BrowserItem closing, Sources sources);
    // The person stopped a page forward: it is released whatever its kept mark. True when `id`
    // was one (the live tabs are then told by the caller).
    static QCoro::Task<bool> turnOffPageForward(QUuid id, Sources sources);

    // An address naming the server inside the VPN (one of its names with the private suffix)
    // as the server sees it: on localhost at the target port of the server's saved local forward
    // listening on the address's port (80 when it has none), else at that port. Any other address
    // comes back unchanged.
    static QUrl localAddress(const QUrl &address, const QUuid &serverID, const Sources &sources);

    // A new page forward of the server to `port` for `address`: local, localhost:0 (the system
    // chooses) to localhost:port, named by the address's host and port.
    static SavedForward newPageForward(const QUrl &address, const QUuid &serverID, quint16 port);
};
