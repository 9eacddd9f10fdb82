#pragma once

#include "servers/Server.h"

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// The one owner of the saved servers: the list in memory (main thread) and servers.json on disk,
// a compact JSON array of records written whole and atomically.
class ServerStore : public QObject {
    Q_OBJECT

public:
    // Loads the file. A missing, unreadable or undecodable file gives an empty list; one that
    // exists but cannot be read is moved aside before the first write replaces it.
    explicit ServerStore(QString url = defaultUrl(), QObject *parent = nullptr);
    ~ServerStore() override;

    static QString defaultUrl();

    const QList<Server> &servers() const { return m_servers; }
    // Replaces the list in memory only; tells observers only when it differs.
    void setServers(const QList<Server> &servers);
    // The first record with that id; none for an absent id.
    std::optional<Server> server(const std::optional<QUuid> &id) const;

    // Appends and writes at once; a record whose id is saved already is refused (logged only).
    void add(const Server &server);
    // Put in place of the saved record with the same id (none: nothing happens), then a deferred save.
    void update(const Server &server);
    // Put in place of the saved record with the same id (none: nothing happens), then writes at once.
    void replace(const Server &server);
    // Adds the record, or puts it in place of a different saved one; a deferred save when the list
    // changed. Returns whether it changed.
    bool merge(const Server &server);
    // Removes every record with the id and writes at once, also when none had it.
    void remove(const QUuid &id);
    // Drops the pending deferred save and writes when there are unsaved changes; a failure is logged.
    void saveNow();
    // Writes the whole list; throws UserError on failure.
    void write();
    // Marks the list unsaved and starts the deferred save unless one is pending. The save runs once
    // the main thread has finished its current work, so a burst of changes gives one write.
    void scheduleSave();

    // Keeps the first record of each id; each dropped one is logged when a category is given.
    static QList<Server> dedupe(const QList<Server> &servers, const QLoggingCategory *logger);

    QString url() const { return m_url; }
    bool unsaved() const { return m_unsaved; }
    bool savePending() const { return m_saving; }
    qint64 writes() const { return m_writes; }

Q_SIGNALS:
    void serversChanged();

private:
    void load();
    qsizetype indexOf(const QUuid &id) const;
    // Puts the record in place of the first one with its id; false when there is none.
    bool putInPlace(const Server &server);

    QList<Server> m_servers;
    QString m_url;
    bool m_unsaved = false;
    bool m_saving = false;
    quint64 m_saveTicket = 0;
    qint64 m_writes = 0;
    // The file exists but could not be read or decoded: keep it aside before replacing it.
    bool m_keepAside = false;
};
