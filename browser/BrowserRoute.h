#pragma once

// How this device reaches a server's web address in another browser. An address that is not
// local to the server is reached as it is. A server-local address (localhost, a loopback address)
// needs a forward of the server's port; until forwards can be started for web pages, such an
// address cannot be routed and says so.

#include "core/Errors.h"

#include <QUrl>

class BrowserRoute {
public:
    // No route to a server-local address: "<host>:<port> couldn't be forwarded."
    class NotRunning : public UserError {
    public:
        explicit NotRunning(const QUrl &url);
    };

    // Whether the address names the server itself (localhost and loopback addresses).
    static bool isServerLocal(const QUrl &url);
    // The address under which this device reaches `url` of the server. Throws NotRunning.
    static QUrl externalAddress(const QUrl &url);
};
