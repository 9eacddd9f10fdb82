/*
 * Keeps a hash table with linear probing from item ids to places, with the rows and seqs in a list
 * beside it. The table stores no ids: locate compares against the caller's item list, so that list
 * must match the stored indices whenever a lookup is made. Lookups, inserts, row changes and
 * removals all start with locate.
 */
#include "chat/session/ItemPlaces.h"

#include <QHashFunctions>

#include <algorithm>

quint32 ItemPlaces::hashOf(const QString &id)
{
    const size_t full = qHash(id);
    // Folds the upper half of the hash into the lower, so that both affect the slot chosen.
    return quint32(full ^ (full >> 32));
}

ItemPlaces::Place ItemPlaces::placeOf(const Slot &slot) const
{
    Place place;
    place.index = slot.index - m_indexOrigin;
    const Spot &spot = m_spots.at(place.index);
    place.row = spot.row - m_rowOrigin;
    if (spot.slot >= 0)
        place.slot = spot.slot;
    place.seq = spot.seq;
    return place;
}

ItemPlaces::Spot &ItemPlaces::spotOf(qint32 storedIndex)
{
    const auto index = qsizetype(storedIndex) - m_indexOrigin;
    Q_ASSERT(index >= 0);
    // An item past the end of the list extends it, and the indices skipped get blank spots.
    if (index >= m_spots.size())
        m_spots.resize(index + 1);
    return m_spots[index];
}

void ItemPlaces::shiftItems(int by)
{
    // An item stored as 5 with origin 0 reads as index 8 after a shift by 3, because the origin
    // becomes -3 and 5 + 3 is 8. The spots are found by real index, so they must move in the same
    // step.
    m_indexOrigin -= by;
    if (by > 0)
        m_spots.insert(0, by, Spot{});
    else
        m_spots.remove(0, std::min(qsizetype(-by), m_spots.size()));
}

qsizetype ItemPlaces::locate(const QString &id, quint32 hash, const Items &items) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    // The table size is a power of two, so the mask wraps the walk: with 16 slots, hash 0x25
    // starts at slot 5 and goes on to 6 and 7. It ends because insert keeps a share of the slots
    // empty. The stored hash is compared first, which spares most string comparisons.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = m_slots[i];
        if (slot.index == empty)
            return -1;
        if (slot.hash != hash)
            continue;
        const qsizetype index = qsizetype(slot.index) - m_indexOrigin;
        if (index >= 0 && index < items.size() && items.at(index).id() == id)
            return qsizetype(i);
    }
}

std::optional<ItemPlaces::Place> ItemPlaces::find(const QString &id, const Items &items) const
{
    const qsizetype at = locate(id, hashOf(id), items);
    if (at < 0)
        return std::nullopt;
    return placeOf(m_slots[size_t(at)]);
}

void ItemPlaces::grow()
{
    std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
    // The new, larger table is built in old and then swapped in, so from here on old holds the
    // former slots.
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.index == empty)
            continue;
        size_t i = slot.hash & mask;
        while (m_slots[i].index != empty)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void ItemPlaces::insert(const QString &id, const Place &place, const Items &items)
{
    const quint32 hash = hashOf(id);
    qsizetype at = locate(id, hash, items);
    // A known id keeps its slot and the count stays. For a new one, 16 slots take 12 ids, as 12 *
    // 4 is not above 48, and the 13th doubles the table. An empty table grows to 16 first.
    if (at < 0) {
        // At most three quarters full.
        if ((m_count + 1) * 4 > qsizetype(m_slots.size()) * 3)
            grow();
        // Growing changes the mask and moves slots, so the free slot is sought only after it.
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i].index != empty)
            i = (i + 1) & mask;
        at = qsizetype(i);
        ++m_count;
    }
    Slot &slot = m_slots[size_t(at)];
    slot.hash = hash;
    slot.index = qint32(place.index + m_indexOrigin);
    Spot &spot = spotOf(slot.index);
    spot.row = qint32(place.row + m_rowOrigin);
    spot.slot = place.slot ? qint32(*place.slot) : -1;
    spot.seq = place.seq;
}

void ItemPlaces::setRow(const QString &id, int row, std::optional<int> slot, const Items &items)
{
    const qsizetype at = locate(id, hashOf(id), items);
    if (at < 0)
        return;
    // Only the row and its slot change; the item index and the seq stay.
    Spot &spot = spotOf(m_slots[size_t(at)].index);
    spot.row = qint32(row + m_rowOrigin);
    spot.slot = slot ? qint32(*slot) : -1;
}

void ItemPlaces::remove(const QString &id, const Items &items)
{
    // The item must still be in the list, since locate reads its id there.
    qsizetype at = locate(id, hashOf(id), items);
    if (at < 0)
        return;
    // Linear probing: the slots after the emptied one move up when their home lies at or before it.
    const size_t mask = m_slots.size() - 1;
    size_t hole = size_t(at);
    m_slots[hole] = Slot{};
    --m_count;
    for (size_t next = (hole + 1) & mask; m_slots[next].index != empty; next = (next + 1) & mask) {
        const size_t home = m_slots[next].hash & mask;
        // A slot stays when its home lies after the hole, up to itself. With the hole at 5 and
        // next at 7, home 6 stays and home 5 moves. Across the wrap, with the hole at 15 and next
        // at 1, home 0 stays and home 15 moves. Leaving a hole in the way would make locate stop
        // too early.
        const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (stays)
            continue;
        m_slots[hole] = m_slots[next];
        m_slots[next] = Slot{};
        hole = next;
    }
}
