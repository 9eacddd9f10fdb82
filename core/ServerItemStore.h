#pragma once

// A list of entries of every server kept in memory (main thread) and in one JSON file: an array
// read once at start, where an entry that does not read is skipped and the others kept (the file
// is then kept aside before the first write), and written whole after every change. `Item` has an
// `id`, a `serverID`, a `createdAt`, `fromJson` (throwing DecodeError) and `toJson`.

#include "core/ItemStoreBase.h"
#include "core/Json.h"

#include <QList>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <optional>

template <typename Item>
class ServerItemStore : public ItemStoreBase {
public:
    // In the order entries were added; a changed entry keeps its place (items, itemsChanged).
    const QList<Item> &items() const { return m_items; }
    std::optional<Item> item(const std::optional<QUuid> &id) const
    {
        if (!id)
            return std::nullopt;
        for (const auto &entry : m_items)
            if (entry.id == *id)
                return entry;
        return std::nullopt;
    }
    // The server's entries, oldest first (stable for equal times).
    QList<Item> items(const QUuid &serverID) const
    {
        QList<Item> out;
        for (const auto &entry : m_items)
            if (entry.serverID == serverID)
                out << entry;
        std::stable_sort(out.begin(), out.end(), [](const Item &a, const Item &b) { return a.createdAt < b.createdAt; });
        return out;
    }

    // Applies `edit` to the first entry with the id; writes only when the entry changed.
    void update(const QUuid &id, const std::function<void(Item &)> &edit)
    {
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).id != id)
                continue;
            Item changed = m_items.at(i);
            edit(changed);
            if (changed == m_items.at(i))
                return;
            auto items = m_items;
            items[i] = std::move(changed);
            setItems(std::move(items));
            save();
            return;
        }
    }
    // Removes every entry with the id and writes, also when none had it.
    void remove(const QUuid &id)
    {
        removeWhere([&](const Item &entry) { return entry.id == id; });
        save();
    }
    // Writes the whole list; a failure is logged and the list in memory stays.
    void save() { writeEntries(json::writeList(m_items)); }

protected:
    ServerItemStore(QString url, const char *what, const QLoggingCategory &category, QObject *parent)
        : ItemStoreBase(std::move(url), what, category, parent)
    {
        readEntries([this](const QJsonValue &value) { m_items << Item::fromJson(value); });
    }

    void setItems(QList<Item> items)
    {
        if (items == m_items)
            return;
        m_items = std::move(items);
        Q_EMIT itemsChanged();
    }
    // Removes the entries `match` picks, without writing; how many went.
    qsizetype removeWhere(const std::function<bool(const Item &)> &match)
    {
        auto items = m_items;
        const qsizetype removed = items.removeIf(match);
        setItems(std::move(items));
        return removed;
    }

private:
    QList<Item> m_items;
};
