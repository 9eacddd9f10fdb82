#pragma once

// Where a link clicked in a document goes. Web links open in the app's browser beside the chat
// the document was opened from; in the main browser only server-local addresses do, and outside
// sites go to the desktop's browser. Other schemes (mail, phone) go to the desktop only after the
// person confirms, and "file:" and this app's own schemes never do. A link without a scheme is a
// path on the same server, taken from the document's folder when relative.

#include "browser/BrowserItem.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace DocumentLinks {

struct Decision {
    enum class Kind {
        discarded,      // nothing happens
        desktop,        // the desktop's default browser opens the web address
        confirmDesktop, // asked first, then the desktop's application opens it
        open,           // `entry` opens in the app's browser
    };
    Kind kind = Kind::discarded;
    QUrl url;                // desktop, confirmDesktop
    BrowserItem::Kind entry; // open
    bool operator==(const Decision &) const = default;
};

// Whether an address is one of the server's own (a loopback host and its port).
using IsServerLocal = std::function<bool(const QUrl &)>;
// Whether some application of this computer opens the address (not a web, file or app scheme).
using IsOffered = std::function<bool(const QUrl &)>;

Decision decide(const QUrl &link, const QString &documentPath, bool fromChat, const IsServerLocal &serverLocal,
                const IsOffered &offered);

} // namespace DocumentLinks
