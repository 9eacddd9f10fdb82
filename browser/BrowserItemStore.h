#pragma once

// The browser entries of every server, in memory (main thread) and in browser.json: one JSON
// array, read once at start (an entry that does not read is skipped and the file kept aside), and
// written whole after every change.

#include "browser/BrowserItem.h"
#include "core/PersistedFile.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

class BrowserItemStore : public QObject {
    Q_OBJECT
public:
    // Reads the file: missing or not an array gives an empty list; entries that do not read are
    // skipped. A file that did not read whole is kept aside before the first write.
    explicit BrowserItemStore(QString url, QObject *parent = nullptr);

    static QString defaultUrl();

    // In the order the entries were added (items, itemsChanged). Callers may append or change
    // entries and then save().
    const QList<BrowserItem> &items() const { return m_items; }
    void setItems(QList<BrowserItem> items);
    std::optional<BrowserItem> item(const std::optional<QUuid> &id) const;
    // The server's entries, oldest first (stable for equal times).
    QList<BrowserItem> items(const QUuid &serverID) const;

    // From a chat: that chat's entry of the server with an equal kind, unchanged. Otherwise a new
    // entry at the end, saved.
    BrowserItem open(const BrowserItem::Kind &kind, const QUuid &serverID, const std::optional<QString> &fromChat);
    // Edits the first entry with the id; writes only when it changed.
    void update(const QUuid &id, const std::function<void(BrowserItem &)> &edit);

    // Remove every entry with the id (or of the server) and write, also when none matched.
    void remove(const QUuid &id);
    void removeServer(const QUuid &serverID);
    // Gives the old server's entries to the new server; writes only when one moved.
    void moveServer(const QUuid &from, const QUuid &to);
    // Set the first entry's chat or daemon opening id; write only when it changed.
    void setFromChat(const std::optional<QString> &chatID, const QUuid &id);
    void setOpeningID(const std::optional<QString> &openingID, const QUuid &id);
    // Writes the whole list; a failure is logged and the list in memory stays.
    void save();

    QString url() const { return m_file.path(); }

Q_SIGNALS:
    void itemsChanged();

private:
    void load();
    void change(const QUuid &id, const std::function<void(BrowserItem &)> &edit);

    PersistedFile m_file;
    QList<BrowserItem> m_items;
};
