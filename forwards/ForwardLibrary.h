#pragma once

// The saved port forwards of every server, in memory (main thread) and in forwards.json: a JSON
// array of {"id", "data"} entries, read once at start, all or nothing, and written whole after
// every change. The list is kept sorted by name the way file browsers sort names.

#include "core/PersistedFile.h"
#include "forwards/SavedForward.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class ForwardLibrary : public QObject {
    Q_OBJECT
public:
    // Reads the file once (a missing or undecodable file gives an empty list).
    explicit ForwardLibrary(QString url, QObject *parent = nullptr);

    static QString defaultUrl();

    // All saved forwards, sorted by name (forwardsChanged). Setting the list reports nothing to
    // account sync and does not write; write() does.
    const QList<SavedForward> &forwards() const { return m_forwards; }
    void setForwards(QList<SavedForward> forwards);
    // The first forward with the id.
    std::optional<SavedForward> forward(const QUuid &id) const;
    // The server's forwards, in list order.
    QList<SavedForward> forwards(const QUuid &serverID) const;

    // A local save: stamps updatedAt now, stores (replacing the first with its id, or adding),
    // writes, and reports ForwardChange::saved once.
    void put(SavedForward forward);
    // A local delete: removes every forward with the id, writes and reports ForwardChange::removed
    // (also when none had it).
    void remove(const QUuid &id);
    // A forward pulled from the account: stored as it is (its updatedAt kept) unless it equals the
    // stored one; reports nothing.
    void applyRemote(const SavedForward &forward);
    // A forward deleted on another device: removes it and writes; reports nothing.
    void applyRemoteRemoval(const QUuid &id);
    // Gives the old server's forwards to the new server; each is saved as put() saves it.
    void moveServer(const QUuid &from, const QUuid &to);
    // Writes the whole list; a failure is logged and the list in memory keeps the change.
    void write();

    // Set by the app model: each local change, for account sync.
    std::function<void(const ForwardChange &)> onChange;

    QString url() const { return m_file.path(); }

Q_SIGNALS:
    void forwardsChanged();

private:
    void store(const SavedForward &forward);
    void report(const ForwardChange &change);

    PersistedFile m_file;
    QList<SavedForward> m_forwards;
};
