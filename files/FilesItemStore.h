#pragma once

// Every files view of every server, in memory (main thread) and in files.json: one JSON array of
// views, read once at start (a view that does not read is skipped and the file kept aside), and
// written whole after every change.

#include "core/ServerItemStore.h"
#include "files/FilesItem.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class FilesItemStore : public ServerItemStore<FilesItem> {
public:
    // Reads the file: missing or not an array gives an empty list; views that do not read are
    // skipped. A file that did not read whole is kept aside before the first write.
    explicit FilesItemStore(QString url, QObject *parent = nullptr);

    static QString defaultUrl();

    // A new view of the server named "Files", or "Files N" with the first N from 2 on that no view
    // of that server is named; left pane this device, right pane the server. Saved and returned.
    FilesItem add(const QUuid &serverID);
    // Removes the server's views; writes only when one went.
    void removeServer(const QUuid &serverID);
    // Gives the old server's views, and their panes that show it, to the new server.
    void moveServer(const QUuid &from, const QUuid &to);
    void setFromChat(const QUuid &id, const std::optional<QString> &chatID);
    void setOpeningID(const QUuid &id, const std::optional<QString> &openingID);
};
