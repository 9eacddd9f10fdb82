/*
 * Sends an update request down one of two paths, the framework or the links, never both.
 */
#include "app/model/DirectUpdates.h"

DirectUpdates &DirectUpdates::shared()
{
    static DirectUpdates instance;
    return instance;
}

void openUpdateLinks(const QList<QUrl> &links, const std::function<bool(const QUrl &)> &open)
{
    DirectUpdates &updates = DirectUpdates::shared();
    if (updates.hasController()) {
        updates.checkForUpdates();
        return;
    }
    // With no links, or with an empty `open`, the request ends without effect.
    for (const QUrl &link : links)
        if (open && open(link))
            return;
}
