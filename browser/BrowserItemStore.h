#pragma once

// The browser entries of every server, in memory (main thread) and in browser.json: one JSON
// array, read once at start (an entry that does not read is skipped and the file kept aside), and
// written whole after every change.

#include "browser/BrowserItem.h"
#include "core/ServerItemStore.h"

#include <QList>
#include <QUuid>

#include <optional>

class BrowserItemStore : public ServerItemStore<BrowserItem> {
public:
    // Reads the file: missing or not an array gives an empty list; entries that do not read are
    // skipped. A file that did not read whole is kept aside before the first write.
    explicit BrowserItemStore(QString url, QObject *parent = nullptr);

    static QString defaultUrl();

    // Callers may append or change entries and then save().
    using ServerItemStore::setItems;

    // From a chat: that chat's entry of the server with an equal kind, unchanged. Otherwise a new
    // entry at the end, saved.
    BrowserItem open(const BrowserItem::Kind &kind, const QUuid &serverID, const std::optional<QString> &fromChat);

    // Remove every entry of the server and write, also when none matched.
    void removeServer(const QUuid &serverID);
    // Gives the old server's entries to the new server; writes only when one moved.
    void moveServer(const QUuid &from, const QUuid &to);
    // Set the first entry's chat or daemon opening id; write only when it changed.
    void setFromChat(const std::optional<QString> &chatID, const QUuid &id);
    void setOpeningID(const std::optional<QString> &openingID, const QUuid &id);
};
