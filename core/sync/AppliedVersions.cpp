/*
 * Keeps the highest version seen per item and the write counter in memory, and mirrors them in one
 * JSON file. load() resets the state and refills it through apply(), the path later versions take
 * too, so the counter is never below a version held. next() moves the counter on, and once
 * counterKept() turns false a save() is due before the new version goes out.
 */
#include "core/sync/AppliedVersions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

void AppliedVersions::load(const QString &path, const QString &account)
{
    m_path = path;
    m_account = account;
    // The reset comes before the early returns, so a missing file or one of another account leaves
    // an empty state and nothing of the account loaded before.
    m_clock = 0;
    m_keptClock = 0;
    m_migrated = false;
    m_moved = false;
    m_refused = 0;
    m_versions.clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject o = QJsonDocument::fromJson(file.read(64 * 1024 * 1024)).object();
    if (o.value(QLatin1String("account")).toString() != account)
        return;
    // The stored counter is already a block ahead, so a restart skips numbers and repeats none: a
    // file that holds 74 makes the next write 75.
    m_clock = std::max<qint64>(0, o.value(QLatin1String("clock")).toInteger());
    m_keptClock = m_clock;
    m_migrated = o.value(QLatin1String("migrated")).toBool();
    m_moved = o.value(QLatin1String("moved")).toBool();
    m_refused = std::max<qint64>(0, o.value(QLatin1String("refused")).toInteger());
    for (const QJsonValue &v : o.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = v.toObject();
        const QString kind = item.value(QLatin1String("kind")).toString();
        const QString id = item.value(QLatin1String("id")).toString();
        const ItemVersion version{item.value(QLatin1String("clock")).toInteger(), item.value(QLatin1String("device")).toString()};
        // A damaged entry is dropped on its own; the rest of the file still counts.
        if (kind.isEmpty() || id.isEmpty() || version.clock <= 0)
            continue;
        apply(kind, id, version);
    }
}

bool AppliedVersions::save() const
{
    if (m_path.isEmpty())
        return true;
    QJsonArray items;
    for (auto it = m_versions.cbegin(); it != m_versions.cend(); ++it)
        items.append(QJsonObject{{QLatin1String("kind"), it.key().first},
                                 {QLatin1String("id"), it.key().second},
                                 {QLatin1String("clock"), it.value().clock},
                                 {QLatin1String("device"), it.value().device}});
    // Saved at 10, the file holds 74, so next() can give 11 to 74 before another save is needed.
    const qint64 kept = m_clock + counterBlock;
    const QJsonObject o{{QLatin1String("account"), m_account},   {QLatin1String("clock"), kept},
                        {QLatin1String("migrated"), m_migrated}, {QLatin1String("moved"), m_moved},
                        {QLatin1String("refused"), m_refused},   {QLatin1String("items"), items}};
    // QSaveFile replaces the old file in commit(), so a failed write leaves the former one whole;
    // the kept counter therefore moves only after that.
    QSaveFile file(m_path);
    if (!(file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) >= 0 && file.commit()))
        return false;
    m_keptClock = kept;
    return true;
}

std::optional<ItemVersion> AppliedVersions::applied(const QString &kind, const QString &id) const
{
    const auto found = m_versions.constFind({kind, id});
    if (found == m_versions.cend())
        return std::nullopt;
    return *found;
}

void AppliedVersions::apply(const QString &kind, const QString &id, const ItemVersion &version)
{
    // An item not seen before starts here with the none version, which is below any version with a
    // positive clock. A version that is lower than or equal to the held one changes nothing.
    auto &held = m_versions[{kind, id}];
    if (held < version)
        held = version;
    m_clock = std::max(m_clock, version.clock);
}

ItemVersion AppliedVersions::next(const QString &device)
{
    // Above the version of bodies sealed again from the earlier format, always.
    m_clock = std::max(m_clock, ItemVersion::resealed().clock);
    // With nothing seen yet, the counter is lifted to 1 and the first write gets 2.
    return {++m_clock, device};
}
