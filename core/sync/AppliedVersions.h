#pragma once

// What this device has applied of each account item: the highest version per item (a deletion
// included), the Lamport counter it writes with, whether it has sealed the items of the earlier
// format again, whether it knows the account has moved to versioned bodies, and how many bodies
// from the service it refused. Kept in a file of the account's
// data folder, beside the local copy of the items; unlike that copy it survives a change of the
// account key, so a body the service kept from before the change is still known to be old.

#include "core/sync/ItemVersion.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>

class AppliedVersions {
public:
    // Reads `path` when it holds the versions of `account`; otherwise starts empty. An empty path
    // keeps everything in memory.
    void load(const QString &path, const QString &account);
    // Writes the file; false when it could not be written. The counter it keeps runs a block
    // ahead of the one used, so that the writes of a run need not each save before they go.
    bool save() const;

    std::optional<ItemVersion> applied(const QString &kind, const QString &id) const;
    // Records `version` as applied and lets the counter pass it.
    void apply(const QString &kind, const QString &id, const ItemVersion &version);
    // The version of this device's next write: one above every counter seen so far.
    ItemVersion next(const QString &device);
    // The file keeps a counter at or above the last one next() gave (or there is no file): that
    // version can go without the file saved first, and can never be given again, also after a
    // restart.
    bool counterKept() const { return m_path.isEmpty() || m_clock <= m_keptClock; }
    // How far ahead of the counter a save keeps it.
    static constexpr qint64 counterBlock = 64;

    bool migrated() const { return m_migrated; }
    void setMigrated() { m_migrated = true; }
    // The account has moved to versioned bodies (this device sealed its earlier ones again, or
    // saw that another device did): a body of the earlier format is then only the service's word.
    bool moved() const { return m_moved || m_migrated; }
    void setMoved() { m_moved = true; }

    qint64 refused() const { return m_refused; }
    void countRefusal() { ++m_refused; }

private:
    QString m_path;
    QString m_account;
    qint64 m_clock = 0;
    mutable qint64 m_keptClock = 0; // what the file holds
    bool m_migrated = false;
    bool m_moved = false;
    qint64 m_refused = 0;
    QHash<std::pair<QString, QString>, ItemVersion> m_versions;
};
