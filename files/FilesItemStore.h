#pragma once

// Every files view of every server, in memory (main thread) and in files.json: one JSON array of
// views, read once at start, all or nothing, and written whole after every change.

#include "core/PersistedFile.h"
#include "files/FilesItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class FilesItemStore : public QObject {
    Q_OBJECT
public:
    // Reads the file: missing or not decodable as a whole gives an empty list (an unreadable file
    // is kept aside before the first write).
    explicit FilesItemStore(QString url, QObject *parent = nullptr);

    static QString defaultUrl();

    // In the order views were added; a changed view keeps its place (items, itemsChanged).
    const QList<FilesItem> &items() const { return m_items; }
    std::optional<FilesItem> item(const std::optional<QUuid> &id) const;
    // The server's views, oldest first (stable for equal times).
    QList<FilesItem> items(const QUuid &serverID) const;

    // A new view of the server named "Files", or "Files N" with the first N from 2 on that no view
    // of that server is named; left pane this device, right pane the server. Saved and returned.
    FilesItem add(const QUuid &serverID);
    // Removes every view with the id and writes, also when none had it.
    void remove(const QUuid &id);
    // Removes the server's views; writes only when one went.
    void removeServer(const QUuid &serverID);
    // Gives the old server's views, and their panes that show it, to the new server.
    void moveServer(const QUuid &from, const QUuid &to);
    // Applies `change` to the view with the id; writes only when the view changed.
    void update(const QUuid &id, const std::function<void(FilesItem &)> &change);
    void setFromChat(const QUuid &id, const std::optional<QString> &chatID);
    void setOpeningID(const QUuid &id, const std::optional<QString> &openingID);
    // Writes the whole list; a failure is logged and the list in memory stays.
    void save();

    QString url() const { return m_file.path(); }

Q_SIGNALS:
    void itemsChanged();

private:
    void load();
    void setItems(QList<FilesItem> items);

    PersistedFile m_file;
    QList<FilesItem> m_items;
};
