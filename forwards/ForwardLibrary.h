#pragma once

// The saved port forwards of every server, in memory (main thread) and in forwards.json: one JSON
// array, read once at start, all or nothing, and written whole after every change.

#include "core/PersistedFile.h"
#include "forwards/SavedForward.h"

#include <QList>
#include <QObject>

#include <functional>

class ForwardLibrary : public QObject {
    Q_OBJECT
public:
    explicit ForwardLibrary(QString url, QObject *parent = nullptr);

    static QString defaultUrl();

    // All saved forwards (forwards, forwardsChanged). Setting the list reports nothing to account
    // sync and does not write; write() does.
    const QList<SavedForward> &forwards() const { return m_forwards; }
    void setForwards(QList<SavedForward> forwards);
    // The server's forwards, in list order.
    QList<SavedForward> forwards(const QUuid &serverID) const;

    // Adds or replaces a forward, writes and reports it.
    void save(const SavedForward &forward);
    // Removes a forward, writes and reports it; nothing when it is not saved.
    void remove(const QUuid &id);
    // Gives the old server's forwards to the new server, writes and reports each.
    void moveServer(const QUuid &from, const QUuid &to);
    // Writes the whole list; a failure is logged.
    void write();

    // Set by the app model: each local change, for account sync.
    std::function<void(const ForwardChange &)> onChange;

    QString url() const { return m_file.path(); }

Q_SIGNALS:
    void forwardsChanged();

private:
    PersistedFile m_file;
    QList<SavedForward> m_forwards;
};
