/*
 * Sorts a clicked link by its scheme and says what should become of it, opening nothing itself.
 * The two callbacks may be empty: without them no web address counts as server-local and no other
 * scheme is offered to the desktop.
 */
#include "browser/documents/DocumentLinks.h"

#include "browser/BrowserDocuments.h"

namespace DocumentLinks {

Decision decide(const QUrl &link, const QString &documentPath, bool fromChat, const IsServerLocal &serverLocal,
                const IsOffered &offered)
{
    const QString scheme = link.scheme().toLower();
    if (scheme.isEmpty()) {
        const QString path = link.path(QUrl::FullyDecoded);
        // A link of just a fragment or query, such as "#top", has no path and is discarded.
        if (path.isEmpty())
            return {};
        return {Decision::Kind::open, {}, BrowserItem::Kind::document(BrowserDocuments::resolve(path, documentPath))};
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        if (offered && offered(link))
            return {Decision::Kind::confirmDesktop, link, {}};
        return {};
    }
    if (!fromChat && !(serverLocal && serverLocal(link)))
        return {Decision::Kind::desktop, link, {}};
    return {Decision::Kind::open, {}, BrowserItem::Kind::web(link)};
}

} // namespace DocumentLinks
